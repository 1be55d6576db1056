#include "Rtt_HostNativeLayer.h"

#include "Core/Rtt_Teardown.h"
#include "Log/Rtt_Log.h"

#include "platform/host/modules/Rtt_HostTextModule.h"
#include "platform/host/gl/Rtt_HostGLProgram.h"
#include "platform/host/modules/Rtt_HostText.h"
#include "renderer/Rtt_GLEntryPoints.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace Rtt
{

namespace
{

const char kVertexShader[] =
	"attribute vec2 aPosition;\n"
	"attribute vec2 aTexCoord;\n"
	"uniform vec2 uSurface;\n"
	"varying vec2 vTexCoord;\n"
	"void main()\n"
	"{\n"
	"	vTexCoord = aTexCoord;\n"
	"	gl_Position = vec4( aPosition.x / uSurface.x * 2.0 - 1.0, 1.0 - aPosition.y / uSurface.y * 2.0, 0.0, 1.0 );\n"
	"}\n";

const char kFragmentShader[] =
	"precision mediump float;\n"
	"uniform sampler2D uImage;\n"
	"uniform vec4 uColor;\n"
	"varying vec2 vTexCoord;\n"
	"void main() { gl_FragColor = texture2D( uImage, vTexCoord ) * uColor; }\n";

// The vertex array calls the layer uses, looked up once by whichever thread draws first
// (the preparing thread may run before the renderer has loaded its own extension table).
struct VertexArrayCalls
{
	PFNGLBINDVERTEXARRAYOESPROC bind = nullptr;
	PFNGLDELETEVERTEXARRAYSOESPROC remove = nullptr;
	PFNGLGENVERTEXARRAYSOESPROC make = nullptr;
	bool Usable() const { return bind && remove && make; }
};

// Call with a context current.
const VertexArrayCalls&
VertexArrays()
{
	static const VertexArrayCalls sCalls = []()
	{
		VertexArrayCalls calls;
		if ( GLEntryPoints::HasExtension( "GL_OES_vertex_array_object" ) )
		{
			calls.bind = reinterpret_cast< PFNGLBINDVERTEXARRAYOESPROC >( eglGetProcAddress( "glBindVertexArrayOES" ) );
			calls.remove = reinterpret_cast< PFNGLDELETEVERTEXARRAYSOESPROC >( eglGetProcAddress( "glDeleteVertexArraysOES" ) );
			calls.make = reinterpret_cast< PFNGLGENVERTEXARRAYSOESPROC >( eglGetProcAddress( "glGenVertexArraysOES" ) );
		}
		return calls;
	}();
	return sCalls;
}

void
SetLinearClamp()
{
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
}

// The layer's own vertex array while it draws (see BeginDrawing), or 0: its quads come from
// client memory through the default vertex array. Per thread: the preparing thread draws in
// its own context.
thread_local GLuint tQuadArray = 0;

// Points attributes 0 (position) and 1 (texture coordinates) at interleaved quad vertices:
// client memory, or offsets into the bound buffer.
void
PointAtQuad( const GLfloat* vertices )
{
	glVertexAttribPointer( 0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof( GLfloat ), vertices );
	glVertexAttribPointer( 1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof( GLfloat ), vertices + 2 );
}

// Draws a quad whose corners are top-left, top-right, bottom-left, bottom-right.
void
DrawQuad( const float corners[8], float u0, float v0, float u1, float v1 )
{
	const GLfloat vertices[] = {
		corners[0], corners[1], u0, v0,
		corners[2], corners[3], u1, v0,
		corners[4], corners[5], u0, v1,
		corners[6], corners[7], u1, v1 };
	if ( tQuadArray ) { glBufferData( GL_ARRAY_BUFFER, sizeof( vertices ), vertices, GL_STREAM_DRAW ); }
	else { PointAtQuad( vertices ); }
	glDrawArrays( GL_TRIANGLE_STRIP, 0, 4 );
}

// Sets the state the layer draws with: program over the default frame buffer of width x
// height pixels, its vertices from the layer's own vertex array and buffer (quadArray and
// quadBuffer) or, without them, from client memory. Answers the location of its colour.
GLint
BeginDrawing( GLuint program, int width, int height, GLuint quadArray, GLuint quadBuffer )
{
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glViewport( 0, 0, width, height );
	glDisable( GL_SCISSOR_TEST );
	glDisable( GL_DEPTH_TEST );
	glDisable( GL_STENCIL_TEST );
	glDisable( GL_CULL_FACE );
	glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glUseProgram( program );
	tQuadArray = quadArray;
	if ( quadArray )
	{
		VertexArrays().bind( quadArray );
		glBindBuffer( GL_ARRAY_BUFFER, quadBuffer );
	}
	else
	{
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		glEnableVertexAttribArray( 0 );
		glEnableVertexAttribArray( 1 );
	}
	glUniform1i( glGetUniformLocation( program, "uImage" ), 0 );
	glUniform2f( glGetUniformLocation( program, "uSurface" ), (float)width, (float)height );
	return glGetUniformLocation( program, "uColor" );
}

void
UseBlending()
{
	glEnable( GL_BLEND );
	glBlendFuncSeparate( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA );
}

// Frees a vertex array and buffer MakeQuadArrayIn made (in the current context).
void
ReleaseQuadArrayIn( GLuint& array, GLuint& buffer )
{
	if ( array && VertexArrays().remove ) { VertexArrays().remove( 1, &array ); }
	if ( buffer ) { glDeleteBuffers( 1, &buffer ); }
	array = buffer = 0;
}

// Makes, in the current context, a vertex array whose attributes point into a buffer of
// quads (none without vertex array objects: the quads then come from client memory). The
// layer draws from an array of its own because the driver keys the code it compiles for a
// draw on how the vertices are laid out, and the default vertex array, which the scene's
// draws keep changing, is laid out anew once it has changed often enough (Mesa then takes
// it for a dynamic one): drawn from there, the first native view after that change
// compiled its drawing again, on the frame path. Its own array also leaves the scene's
// attribute pointers alone.
void
MakeQuadArrayIn( GLuint& array, GLuint& buffer )
{
	const VertexArrayCalls& calls = VertexArrays();
	if ( ! calls.Usable() ) { return; }
	calls.make( 1, &array );
	glGenBuffers( 1, &buffer );
	if ( ! array || ! buffer )
	{
		ReleaseQuadArrayIn( array, buffer );
		return;
	}
	GLint previous = 0;
	glGetIntegerv( GL_VERTEX_ARRAY_BINDING_OES, &previous );
	calls.bind( array );
	glBindBuffer( GL_ARRAY_BUFFER, buffer );
	glEnableVertexAttribArray( 0 );
	glEnableVertexAttribArray( 1 );
	PointAtQuad( nullptr );
	calls.bind( (GLuint)previous );
}

// Draws a quad at corners each way the layer draws one: blended from an RGBA texture (a
// colour, a picture, a video frame or text) and opaque from an RGB one (the displaced
// frame's copy), each with every mix of power-of-two and other widths and heights (a
// video frame's size is any). The driver compiles its drawing for each texture format and
// each such mix the first time; degenerate corners have it compile without changing a pixel.
void
DrawEachKind( GLint color, const float corners[8] )
{
	const U8 pixels[3 * 3 * 4] = {};
	const int sizes[4][2] = { { 1, 1 }, { 3, 3 }, { 1, 3 }, { 3, 1 } };
	GLuint textures[8] = {};
	glGenTextures( 8, textures );
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	for ( int i = 0; i < 8; ++i )
	{
		const GLenum format = i < 4 ? GL_RGBA : GL_RGB;
		glBindTexture( GL_TEXTURE_2D, textures[i] );
		glTexImage2D( GL_TEXTURE_2D, 0, format, sizes[i % 4][0], sizes[i % 4][1], 0, format, GL_UNSIGNED_BYTE, pixels );
		SetLinearClamp();
	}
	glUniform4f( color, 1.0f, 1.0f, 1.0f, 1.0f );
	UseBlending();
	for ( int i = 0; i < 8; ++i )
	{
		if ( 4 == i ) { glDisable( GL_BLEND ); }
		glBindTexture( GL_TEXTURE_2D, textures[i] );
		DrawQuad( corners, 0.0f, 0.0f, 1.0f, 1.0f );
	}
	// The displaced frame's copy is read from the frame buffer into an RGB texture.
	glBindTexture( GL_TEXTURE_2D, textures[4] );
	glCopyTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1 );
	glDeleteTextures( 8, textures );
}

// The GL state the layer changes, saved on construction and put back on destruction.
class SavedState
{
	public:
		SavedState()
		{
			glGetIntegerv( GL_CURRENT_PROGRAM, &fProgram );
			glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &fArrayBuffer );
			if ( VertexArrays().bind ) { glGetIntegerv( GL_VERTEX_ARRAY_BINDING_OES, &fVertexArray ); }
			glGetIntegerv( GL_FRAMEBUFFER_BINDING, &fFramebuffer );
			glGetIntegerv( GL_ACTIVE_TEXTURE, &fActiveTexture );
			glGetIntegerv( GL_VIEWPORT, fViewport );
			glGetIntegerv( GL_UNPACK_ALIGNMENT, &fAlignment );
			glGetIntegerv( GL_BLEND_SRC_RGB, &fBlend[0] );
			glGetIntegerv( GL_BLEND_DST_RGB, &fBlend[1] );
			glGetIntegerv( GL_BLEND_SRC_ALPHA, &fBlend[2] );
			glGetIntegerv( GL_BLEND_DST_ALPHA, &fBlend[3] );
			glGetFloatv( GL_COLOR_CLEAR_VALUE, fClear );
			glGetBooleanv( GL_COLOR_WRITEMASK, fColorMask );
			fEnabled[0] = glIsEnabled( GL_BLEND );
			fEnabled[1] = glIsEnabled( GL_SCISSOR_TEST );
			fEnabled[2] = glIsEnabled( GL_DEPTH_TEST );
			fEnabled[3] = glIsEnabled( GL_STENCIL_TEST );
			fEnabled[4] = glIsEnabled( GL_CULL_FACE );
			for ( GLuint i = 0; i < 2; i++ ) { glGetVertexAttribiv( i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &fAttrib[i] ); }
			glActiveTexture( GL_TEXTURE0 );
			glGetIntegerv( GL_TEXTURE_BINDING_2D, &fTexture );
		}

		~SavedState()
		{
			if ( VertexArrays().bind ) { VertexArrays().bind( (GLuint)fVertexArray ); }
			for ( GLuint i = 0; i < 2; i++ )
			{
				if ( ! fAttrib[i] ) { glDisableVertexAttribArray( i ); }
			}
			glBindTexture( GL_TEXTURE_2D, (GLuint)fTexture );
			glActiveTexture( (GLenum)fActiveTexture );
			glBindBuffer( GL_ARRAY_BUFFER, (GLuint)fArrayBuffer );
			glUseProgram( (GLuint)fProgram );
			glPixelStorei( GL_UNPACK_ALIGNMENT, fAlignment );
			glBlendFuncSeparate( (GLenum)fBlend[0], (GLenum)fBlend[1], (GLenum)fBlend[2], (GLenum)fBlend[3] );
			glColorMask( fColorMask[0], fColorMask[1], fColorMask[2], fColorMask[3] );
			glClearColor( fClear[0], fClear[1], fClear[2], fClear[3] );
			glViewport( fViewport[0], fViewport[1], fViewport[2], fViewport[3] );
			glBindFramebuffer( GL_FRAMEBUFFER, (GLuint)fFramebuffer );
			const GLenum caps[] = { GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE };
			for ( int i = 0; i < 5; i++ )
			{
				if ( fEnabled[i] ) { glEnable( caps[i] ); } else { glDisable( caps[i] ); }
			}
		}

	private:
		GLint fProgram = 0, fArrayBuffer = 0, fVertexArray = 0, fFramebuffer = 0, fActiveTexture = GL_TEXTURE0, fTexture = 0, fAlignment = 4;
		GLint fViewport[4] = {};
		GLint fBlend[4] = {};
		GLint fAttrib[2] = {};
		GLfloat fClear[4] = {};
		GLboolean fColorMask[4] = {};
		GLboolean fEnabled[5] = {};
};

} // namespace

// ----------------------------------------------------------------------------

HostNativePanel::HostNativePanel()
:	fX( 0.0f ), fY( 0.0f ), fWidth( 0.0f ), fHeight( 0.0f ),
	fA( 1.0f ), fB( 0.0f ), fC( 0.0f ), fD( 1.0f ),
	fHidden( false ),
	fAlpha( 1.0f ),
	fBackground{ 0.0f, 0.0f, 0.0f, 0.0f },
	fBorder{ 0.0f, 0.0f, 0.0f, 0.0f },
	fBorderWidth( 0.0f ),
	fImage(),
	fImageWidth( 0 ),
	fImageHeight( 0 ),
	fImageDirty( false ),
	fImageFit( kImageStretch ),
	fTexture( 0 ),
	fTextureWidth( 0 ),
	fTextureHeight( 0 ),
	fText(),
	fTextSize( 14.0f ),
	fTextColor{ 0.0f, 0.0f, 0.0f, 1.0f },
	fTextImage(),
	fTextWidth( 0 ),
	fTextHeight( 0 ),
	fTextDirty( false ),
	fTextTexture( 0 ),
	fTouch(),
	fScroll(),
	fKey(),
	fModal( false ),
	fWillDraw(),
	fRefresh()
{
	HostNativeLayer::Shared().Add( this );
}

HostNativePanel::~HostNativePanel()
{
	HostNativeLayer::Shared().Remove( this );
}

void
HostNativePanel::SetFrame( float x, float y, float width, float height )
{
	width = std::max( 0.0f, width );
	height = std::max( 0.0f, height );
	if ( x == fX && y == fY && width == fWidth && height == fHeight ) { return; }
	HostNativeLayer::Shared().MarkChanged();
	fX = x;
	fY = y;
	fWidth = std::max( 0.0f, width );
	fHeight = std::max( 0.0f, height );
}

void
HostNativePanel::SetTransform( float a, float b, float c, float d )
{
	if ( a == fA && b == fB && c == fC && d == fD ) { return; }
	HostNativeLayer::Shared().MarkChanged();
	fA = a;
	fB = b;
	fC = c;
	fD = d;
}

void
HostNativePanel::SetHidden( bool hidden )
{
	if ( hidden != fHidden ) { HostNativeLayer::Shared().MarkChanged(); }
	fHidden = hidden;
}

void
HostNativePanel::SetAlpha( float alpha )
{
	alpha = std::isfinite( alpha ) ? std::min( 1.0f, std::max( 0.0f, alpha ) ) : 1.0f;
	if ( alpha == fAlpha ) { return; }
	HostNativeLayer::Shared().MarkChanged();
	fAlpha = alpha;
}

void
HostNativePanel::SetBackground( float r, float g, float b, float a )
{
	HostNativeLayer::Shared().MarkChanged();
	fBackground[0] = r;
	fBackground[1] = g;
	fBackground[2] = b;
	fBackground[3] = a;
}

void
HostNativePanel::SetBorder( float r, float g, float b, float a, float width )
{
	HostNativeLayer::Shared().MarkChanged();
	fBorder[0] = r;
	fBorder[1] = g;
	fBorder[2] = b;
	fBorder[3] = a;
	fBorderWidth = std::max( 0.0f, width );
}

void
HostNativePanel::SetImage( const U8* rgba, int width, int height )
{
	if ( ! rgba || width <= 0 || height <= 0 )
	{
		ClearImage();
		return;
	}
	fImage.assign( rgba, rgba + (size_t)width * (size_t)height * 4 );
	fImageWidth = width;
	fImageHeight = height;
	fImageDirty = true;
	HostNativeLayer::Shared().MarkChanged();
}

void
HostNativePanel::SetImageFit( ImageFit fit )
{
	if ( fit == fImageFit ) { return; }
	fImageFit = fit;
	HostNativeLayer::Shared().MarkChanged();
}

void
HostNativePanel::ClearImage()
{
	HostNativeLayer::Shared().MarkChanged();
	fImage.clear();
	fImageWidth = 0;
	fImageHeight = 0;
	fImageDirty = true;
}

void
HostNativePanel::SetText( const std::string& text, float size, float r, float g, float b, float a )
{
	HostNativeLayer::Shared().MarkChanged();
	fText = HostTextModule::ValidUtf8( text );
	fTextSize = MHostText::Font::ClampSize( size );
	fTextColor[0] = r;
	fTextColor[1] = g;
	fTextColor[2] = b;
	fTextColor[3] = a;
	fTextDirty = true;
}

float
HostNativePanel::TextInset() const
{
	return ( fBorder[3] > 0.0f ? fBorderWidth : 0.0f ) + kTextMargin;
}

void
HostNativePanel::RenderText( int width, int height )
{
	fTextWidth = width;
	fTextHeight = height;
	fTextImage.assign( (size_t)width * height * 4, 0 );
	MHostText* text = HostTextModule::Get();
	if ( ! text ) { return; }
	const MHostText::FontRef font = text->SystemFont( false, fTextSize );
	if ( ! font ) { return; }
	// Wrapped at the width; centred in the height when it fits, else from the top and cut
	// at the bottom (the mask is the area: nothing is drawn outside it).
	const std::unique_ptr< MHostText::Layout > layout = text->NewLayout( *font, fText.c_str(), (float)width );
	const int top = std::max( 0, (int)std::floor( 0.5f * ( (float)height - layout->GetHeight() ) ) );
	std::vector< U8 > mask( (size_t)width * ( height - top ), 0 );
	layout->Draw( mask.data(), width, height - top, MHostText::Layout::kCenter );
	for ( size_t i = 0; i < mask.size(); i++ )
	{
		if ( ! mask[i] ) { continue; }
		U8* p = &fTextImage[( (size_t)top * width + i ) * 4];
		for ( int c = 0; c < 3; c++ ) { p[c] = (U8)std::lround( std::min( 1.0f, std::max( 0.0f, fTextColor[c] ) ) * 255.0f ); }
		p[3] = (U8)std::lround( mask[i] * std::min( 1.0f, std::max( 0.0f, fTextColor[3] ) ) );
	}
}

void
HostNativePanel::CoverView()
{
	fWillDraw = [this]()
	{
		const HostNativeLayer& layer = HostNativeLayer::Shared();
		SetFrame( 0.0f, 0.0f, (float)layer.GetSurfaceWidth(), (float)layer.GetSurfaceHeight() );
	};
}

void
HostNativePanel::BringToFront()
{
	HostNativeLayer::Shared().Raise( this );
}

void
HostNativePanel::Corners( float out[8], float insetX, float insetY ) const
{
	float cx = fX + fWidth * 0.5f, cy = fY + fHeight * 0.5f;
	float hw = std::max( 0.0f, fWidth * 0.5f - insetX ), hh = std::max( 0.0f, fHeight * 0.5f - insetY );
	const float local[8] = { -hw, -hh, hw, -hh, -hw, hh, hw, hh };
	for ( int i = 0; i < 4; i++ )
	{
		float x = local[2 * i], y = local[2 * i + 1];
		out[2 * i] = cx + fA * x + fC * y;
		out[2 * i + 1] = cy + fB * x + fD * y;
	}
}

bool
HostNativePanel::ToLocal( float x, float y, float& localX, float& localY ) const
{
	// Back through the inverse of the linear map, about the centre: the map Corners draws with.
	const float det = fA * fD - fB * fC;
	const float dx = x - ( fX + fWidth * 0.5f ), dy = y - ( fY + fHeight * 0.5f );
	if ( 0.0f == det || ! std::isfinite( det ) )
	{
		// Drawn as a line or a point: nothing is under the pointer.
		localX = dx + fWidth * 0.5f;
		localY = dy + fHeight * 0.5f;
		return false;
	}
	localX = ( fD * dx - fC * dy ) / det + fWidth * 0.5f;
	localY = ( -fB * dx + fA * dy ) / det + fHeight * 0.5f;
	return true;
}

bool
HostNativePanel::Contains( float x, float y ) const
{
	float lx = 0.0f, ly = 0.0f;
	if ( ! ToLocal( x, y, lx, ly ) || fWidth <= 0.0f || fHeight <= 0.0f ) { return false; }
	return lx >= 0.0f && lx <= fWidth && ly >= 0.0f && ly <= fHeight;
}

// ----------------------------------------------------------------------------

HostNativeLayer&
HostNativeLayer::Shared()
{
	static HostNativeLayer sLayer;
	return sLayer;
}

HostNativeLayer::HostNativeLayer()
:	fPanels(),
	fCaptured( nullptr ),
	fHeld( false ),
	fTextTarget( nullptr ),
	fModalTargets(),
	fDisplacement( 0.0f ),
	fChangeListener(),
	fSurfaceWidth( 0 ),
	fSurfaceHeight( 0 ),
	fProgram( 0 ),
	fPreparing(),
	fProgramMade( 0 ),
	fPrepared( false ),
	fWhite( 0 ),
	fCopy( 0 ),
	fCopyWidth( 0 ),
	fCopyHeight( 0 ),
	fQuadArray( 0 ),
	fQuadBuffer( 0 ),
	fQuadArrayMade( 0 ),
	fQuadBufferMade( 0 ),
	fEnter(),
	fLeave(),
	fInOwnContext( false ),
	fStaleTextures()
{
	fPanels.reserve( 16 );
}

HostNativeLayer::~HostNativeLayer()
{
	JoinPreparing();
}

void
HostNativeLayer::JoinPreparing()
{
	if ( fPreparing.joinable() ) { fPreparing.join(); }
}

void
HostNativeLayer::Prepare( std::function< bool() > bind, std::function< void() > unbind,
	std::function< bool() > enter, std::function< void() > leave )
{
	FinishPreparing();
	if ( fProgram ) { return; }
	fEnter = std::move( enter );
	fLeave = std::move( leave );
	// The run's ending waits for a compile in progress before the screen closes the driver.
	static bool sAtEnd = false;
	if ( ! sAtEnd )
	{
		sAtEnd = true;
		Teardown::Add( Teardown::kNativeLayer, []( int& ) { HostNativeLayer::Shared().JoinPreparing(); } );
	}
	try
	{
		const bool keep = static_cast< bool >( fEnter );
		fPreparing = std::thread( [this, bind, unbind, keep]()
		{
			if ( bind() )
			{
				fProgramMade = HostGLProgram::Make( kVertexShader, kFragmentShader );
				// The program drawn with each way the layer draws, into this context's
				// hidden window (made with the window's own attributes), from a vertex array
				// laid out as the layer's own: the driver compiles the code of these draws
				// here, off the frame path. The driver keeps what it compiles for each
				// context, so the layer goes on drawing in this context (see Draw), its
				// vertex array kept; without that, the code also goes to the driver's disk
				// cache, which the other context loads from at its first panel. (A program
				// linked here and never drawn with would also leave the driver holding about
				// 1 MB it no longer points to at exit.)
				if ( fProgramMade )
				{
					GLuint array = 0, buffer = 0;
					MakeQuadArrayIn( array, buffer );
					const GLint color = BeginDrawing( fProgramMade, 1, 1, array, buffer );
					const float corners[8] = {};
					DrawEachKind( color, corners );
					if ( array ) { VertexArrays().bind( 0 ); }
					glBindBuffer( GL_ARRAY_BUFFER, 0 );
					glUseProgram( 0 );
					if ( keep )
					{
						fQuadArrayMade = array;
						fQuadBufferMade = buffer;
					}
					else { ReleaseQuadArrayIn( array, buffer ); }
					tQuadArray = 0;
				}
				glFinish(); // the program and its code are whole before another context uses them
			}
			unbind();
			fPrepared.store( true, std::memory_order_release );
		} );
	}
	catch ( const std::system_error& )
	{
		// No thread to be had: the first draw that needs the program makes it.
	}
}

void
HostNativeLayer::PollPreparing()
{
	if ( fPreparing.joinable() && fPrepared.load( std::memory_order_acquire ) ) { MarkChanged(); }
}

void
HostNativeLayer::FinishPreparing()
{
	if ( ! fPreparing.joinable() ) { return; }
	fPreparing.join();
	// Drawn in the preparing context from now on when the thread made the program there (a
	// context it could not bind has no drawing prepared); its vertex array belongs to it.
	fInOwnContext = ! fProgram && fProgramMade && fEnter;
	if ( fInOwnContext )
	{
		fProgram = fProgramMade;
		fQuadArray = fQuadArrayMade;
		fQuadBuffer = fQuadBufferMade;
	}
	else
	{
		fEnter = nullptr;
		fLeave = nullptr;
		if ( ! fProgram ) { fProgram = fProgramMade; }
		else if ( fProgramMade ) { glDeleteProgram( fProgramMade ); }
	}
	fProgramMade = fQuadArrayMade = fQuadBufferMade = 0;
	fPrepared.store( false, std::memory_order_relaxed );
}

HostTextInputTarget::~HostTextInputTarget()
{
	HostNativeLayer::Shared().RemoveTextTarget( this );
}

void
HostNativeLayer::SetTextTarget( HostTextInputTarget* target )
{
	HostTextInputTarget* old = fTextTarget;
	fTextTarget = target;
	if ( old && old != target ) { old->KeyboardTaken(); }
}

void
HostNativeLayer::PushModalTextTarget( HostTextInputTarget* target )
{
	RemoveTextTarget( target );
	if ( target ) { fModalTargets.push_back( target ); }
}

void
HostNativeLayer::RemoveTextTarget( HostTextInputTarget* target )
{
	if ( fTextTarget == target ) { fTextTarget = nullptr; }
	fModalTargets.erase( std::remove( fModalTargets.begin(), fModalTargets.end(), target ), fModalTargets.end() );
}

void
HostNativeLayer::SetDisplacement( float pixels )
{
	if ( pixels != fDisplacement ) { MarkChanged(); }
	fDisplacement = pixels;
}

void
HostNativeLayer::MarkChanged()
{
	if ( fChangeListener ) { fChangeListener(); }
}

void
HostNativeLayer::Add( HostNativePanel* panel )
{
	MarkChanged();
	fPanels.push_back( panel );
}

void
HostNativeLayer::Remove( HostNativePanel* panel )
{
	MarkChanged();
	fPanels.erase( std::remove( fPanels.begin(), fPanels.end(), panel ), fPanels.end() );
	if ( fCaptured == panel )
	{
		// The rest of its gesture is nobody's panel's.
		fCaptured = nullptr;
		fHeld = false;
	}
	// Its textures belong to the context; they go on the next draw or release.
	if ( panel->fTexture ) { fStaleTextures.push_back( panel->fTexture ); }
	if ( panel->fTextTexture ) { fStaleTextures.push_back( panel->fTextTexture ); }
}

void
HostNativeLayer::Raise( HostNativePanel* panel )
{
	MarkChanged();
	auto it = std::find( fPanels.begin(), fPanels.end(), panel );
	if ( it == fPanels.end() ) { return; }
	fPanels.erase( it );
	fPanels.push_back( panel );
}

HostNativePanel*
HostNativeLayer::PanelAt( float x, float y ) const
{
	for ( auto it = fPanels.rbegin(); it != fPanels.rend(); ++it )
	{
		HostNativePanel* panel = *it;
		if ( panel->fHidden ) { continue; }
		// A fully transparent panel lets the input through, as a hidden one does; a modal
		// one still holds back what is below it.
		if ( panel->fAlpha > 0.0f && panel->fTouch && panel->Contains( x, y + fDisplacement ) ) { return panel; }
		if ( panel->fModal ) { break; }
	}
	return nullptr;
}

bool
HostNativeLayer::HasModal() const
{
	for ( const HostNativePanel* panel : fPanels )
	{
		if ( panel->fModal && ! panel->fHidden ) { return true; }
	}
	return false;
}

bool
HostNativeLayer::RefusesModal( const char* name ) const
{
	if ( ! HasModal() ) { return false; }
	Rtt_Log( "ERROR: There is already a native modal interface being displayed. The '%s' popup will not be shown.\n", name );
	return true;
}

bool
HostNativeLayer::Key( int code, bool down )
{
	for ( auto it = fPanels.rbegin(); it != fPanels.rend(); ++it )
	{
		HostNativePanel* panel = *it;
		if ( ! panel->fModal || panel->fHidden ) { continue; }
		// The handler may destroy panels (its own included): copy it first.
		HostNativePanel::KeyHandler handler = panel->fKey;
		if ( down && handler ) { handler( code ); }
		return true;
	}
	return false;
}

bool
HostNativeLayer::Touch( int phase, float x, float y )
{
	HostNativePanel* panel = nullptr;
	bool held = false;
	if ( HostNativePanel::kBegan == phase )
	{
		panel = PanelAt( x, y );
		fCaptured = panel;
		fHeld = held = panel || HasModal();
	}
	else
	{
		panel = fCaptured;
		held = fHeld;
		if ( HostNativePanel::kEnded == phase || HostNativePanel::kCancelled == phase )
		{
			fCaptured = nullptr;
			fHeld = false;
		}
	}
	// The first responder hears where a press begins (a click elsewhere may take the keyboard
	// back from it), unless a modal panel shows: that panel has the pointer first.
	if ( HostNativePanel::kBegan == phase && fTextTarget && ! HasModal() ) { fTextTarget->PointerBegan( panel ); }
	if ( ! held ) { return false; }
	if ( ! panel ) { return true; }
	// The handler may destroy panels (itself included): copy it first.
	HostNativePanel::TouchHandler handler = panel->fTouch;
	float lx = 0.0f, ly = 0.0f;
	panel->ToLocal( x, y + fDisplacement, lx, ly );
	handler( phase, lx, ly );
	return true;
}

bool
HostNativeLayer::Scroll( float x, float y, float scrollX, float scrollY )
{
	HostNativePanel* panel = PanelAt( x, y );
	if ( ! panel || ! panel->fScroll ) { return false; }
	HostNativePanel::ScrollHandler handler = panel->fScroll;
	float lx = 0.0f, ly = 0.0f;
	panel->ToLocal( x, y + fDisplacement, lx, ly );
	return handler( lx, ly, scrollX, scrollY );
}

void
HostNativeLayer::DrawText( HostNativePanel& panel, float shift, float alpha, int color )
{
	const float inset = panel.TextInset();
	const int width = (int)std::floor( panel.fWidth - 2.0f * inset ), height = (int)std::floor( panel.fHeight - 2.0f * inset );
	if ( width <= 0 || height <= 0 || width > 8192 || height > 8192 ) { return; }
	if ( panel.fTextDirty || width != panel.fTextWidth || height != panel.fTextHeight || ! panel.fTextTexture )
	{
		panel.fTextDirty = false;
		panel.RenderText( width, height );
		if ( ! panel.fTextTexture ) { glGenTextures( 1, &panel.fTextTexture ); }
		glBindTexture( GL_TEXTURE_2D, panel.fTextTexture );
		glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
		glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, panel.fTextImage.data() );
		SetLinearClamp();
	}
	// The area is a whole number of pixels, centred in the frame.
	float corners[8];
	panel.Corners( corners, 0.5f * ( panel.fWidth - (float)width ), 0.5f * ( panel.fHeight - (float)height ) );
	for ( int i = 1; i < 8; i += 2 ) { corners[i] -= shift; }
	glBindTexture( GL_TEXTURE_2D, panel.fTextTexture );
	glUniform4f( color, 1.0f, 1.0f, 1.0f, alpha );
	DrawQuad( corners, 0.0f, 0.0f, 1.0f, 1.0f );
}

void
HostNativeLayer::UploadImage( HostNativePanel& panel )
{
	if ( ! panel.fTexture )
	{
		glGenTextures( 1, &panel.fTexture );
		panel.fTextureWidth = 0;
		panel.fTextureHeight = 0;
	}
	glBindTexture( GL_TEXTURE_2D, panel.fTexture );
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	// A video's frames keep their size: they reuse the storage instead of having the
	// driver allocate (and first touch) a new one for each.
	if ( panel.fImageWidth == panel.fTextureWidth && panel.fImageHeight == panel.fTextureHeight )
	{
		glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, panel.fImageWidth, panel.fImageHeight, GL_RGBA, GL_UNSIGNED_BYTE,
			panel.fImage.data() );
		return;
	}
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, panel.fImageWidth, panel.fImageHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
		panel.fImage.data() );
	SetLinearClamp();
	panel.fTextureWidth = panel.fImageWidth;
	panel.fTextureHeight = panel.fImageHeight;
}

void
HostNativeLayer::DrawImage( const HostNativePanel& panel, const float corners[8], float alpha, int color ) const
{
	float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
	float area[8];
	std::copy( corners, corners + 8, area );
	// The area's own size (before the transform) against the picture's.
	const float w = std::hypot( corners[2] - corners[0], corners[3] - corners[1] );
	const float h = std::hypot( corners[4] - corners[0], corners[5] - corners[1] );
	if ( HostNativePanel::kImageStretch != panel.fImageFit && w > 0.0f && h > 0.0f )
	{
		const float aspect = w / h, picture = (float)panel.fImageWidth / (float)panel.fImageHeight;
		// The share of the area (fit) or of the picture (fill) along the longer side.
		const bool wider = picture > aspect;
		const float share = wider ? aspect / picture : picture / aspect;
		const float from = 0.5f * ( 1.0f - share ), to = 0.5f * ( 1.0f + share );
		if ( HostNativePanel::kImageFit == panel.fImageFit )
		{
			glBindTexture( GL_TEXTURE_2D, fWhite );
			glUniform4f( color, 0.0f, 0.0f, 0.0f, alpha );
			DrawQuad( corners, 0.0f, 0.0f, 1.0f, 1.0f );
			// Corners of the sub-rectangle: the map is affine, so along the area's edges.
			float s0 = wider ? 0.0f : from, s1 = wider ? 1.0f : to, t0 = wider ? from : 0.0f, t1 = wider ? to : 1.0f;
			const float ss[4] = { s0, s1, s0, s1 }, ts[4] = { t0, t0, t1, t1 };
			for ( int i = 0; i < 4; i++ )
			{
				for ( int k = 0; k < 2; k++ )
				{
					area[2 * i + k] = corners[k] + ss[i] * ( corners[2 + k] - corners[k] ) + ts[i] * ( corners[4 + k] - corners[k] );
				}
			}
		}
		else if ( wider ) { u0 = from; u1 = to; }
		else { v0 = from; v1 = to; }
	}
	glBindTexture( GL_TEXTURE_2D, panel.fTexture );
	glUniform4f( color, 1.0f, 1.0f, 1.0f, alpha );
	DrawQuad( area, u0, v0, u1, v1 );
}

void
HostNativeLayer::MakeQuadArray()
{
	if ( ! fQuadArray ) { MakeQuadArrayIn( fQuadArray, fQuadBuffer ); }
}

void
HostNativeLayer::ReleaseQuadArray()
{
	ReleaseQuadArrayIn( fQuadArray, fQuadBuffer );
}

bool
HostNativeLayer::MakeProgram()
{
	if ( fProgram && fWhite ) { return true; }
	FinishPreparing();
	if ( ! fProgram ) { fProgram = HostGLProgram::Make( kVertexShader, kFragmentShader ); }
	if ( ! fProgram )
	{
		fprintf( stderr, "lumora: cannot make the native layer's shader\n" );
		return false;
	}
	if ( fWhite ) { return true; }
	MakeQuadArray();
	const U8 white[4] = { 255, 255, 255, 255 };
	glGenTextures( 1, &fWhite );
	glBindTexture( GL_TEXTURE_2D, fWhite );
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white );
	SetLinearClamp();
	return true;
}

void
HostNativeLayer::ReleaseGL()
{
	for ( HostNativePanel* panel : fPanels )
	{
		if ( panel->fTexture ) { fStaleTextures.push_back( panel->fTexture ); }
		if ( panel->fTextTexture ) { fStaleTextures.push_back( panel->fTextTexture ); }
		panel->fTexture = 0;
		panel->fTextureWidth = 0;
		panel->fTextureHeight = 0;
		panel->fTextTexture = 0;
		panel->fImageDirty = panel->fImageWidth > 0;
		panel->fTextDirty = ! panel->fText.empty();
	}
	if ( ! fStaleTextures.empty() ) { glDeleteTextures( (GLsizei)fStaleTextures.size(), fStaleTextures.data() ); }
	fStaleTextures.clear();
	if ( fWhite ) { glDeleteTextures( 1, &fWhite ); }
	if ( fCopy ) { glDeleteTextures( 1, &fCopy ); }
	if ( fProgram ) { glDeleteProgram( fProgram ); }
	// Textures, buffers and programs are shared by the two contexts, a vertex array is not:
	// the layer's own context frees it (or it goes with that context).
	if ( ! fInOwnContext ) { ReleaseQuadArray(); }
	else if ( fEnter() )
	{
		ReleaseQuadArray();
		fLeave();
	}
	fWhite = fCopy = fProgram = fQuadArray = fQuadBuffer = 0;
	fCopyWidth = fCopyHeight = 0;
	// What Draw makes again, it makes in the window's context.
	fInOwnContext = false;
	fEnter = nullptr;
	fLeave = nullptr;
}

void
HostNativeLayer::Draw( int width, int height )
{
	if ( width <= 0 || height <= 0 ) { return; }
	fSurfaceWidth = width;
	fSurfaceHeight = height;
	if ( fPreparing.joinable() && fPrepared.load( std::memory_order_acquire ) ) { FinishPreparing(); }
	for ( HostNativePanel* panel : fPanels )
	{
		if ( panel->fWillDraw ) { panel->fWillDraw(); }
	}
	for ( HostNativePanel* panel : fPanels )
	{
		if ( panel->fRefresh ) { panel->fRefresh(); }
	}
	bool anyShown = false;
	for ( const HostNativePanel* panel : fPanels ) { anyShown = anyShown || ! panel->fHidden; }
	const float shift = std::round( fDisplacement );
	if ( ! anyShown && 0.0f == shift && fStaleTextures.empty() ) { return; }

	// A panel shown before the preparing thread is done waits for it.
	FinishPreparing();
	if ( fInOwnContext )
	{
		// The layer draws in the context that prepared its drawing, bound to the window's
		// drawable over the frame the scene drew: the driver compiled its code for that
		// context, and compiles nothing here. The scene's context keeps its state.
		if ( ! fEnter() )
		{
			fprintf( stderr, "lumora: cannot draw the native layer's views\n" );
			fLeave();
			return;
		}
		DrawPanels( width, height, shift, anyShown );
		// Whole before the scene's context presents or reads the frame.
		glFinish();
		fLeave();
		return;
	}
	SavedState saved;
	DrawPanels( width, height, shift, anyShown );
}

void
HostNativeLayer::DrawPanels( int width, int height, float shift, bool anyShown )
{
	if ( ! fStaleTextures.empty() )
	{
		glDeleteTextures( (GLsizei)fStaleTextures.size(), fStaleTextures.data() );
		fStaleTextures.clear();
	}
	if ( ! anyShown && 0.0f == shift ) { return; }
	if ( ! MakeProgram() ) { return; }
	GLint color = BeginDrawing( fProgram, width, height, fQuadArray, fQuadBuffer );

	if ( 0.0f != shift )
	{
		// The scene's frame is copied and drawn again, moved up; the band it leaves is black.
		if ( ! fCopy ) { glGenTextures( 1, &fCopy ); }
		glBindTexture( GL_TEXTURE_2D, fCopy );
		if ( fCopyWidth != width || fCopyHeight != height )
		{
			glTexImage2D( GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr );
			SetLinearClamp();
			fCopyWidth = width;
			fCopyHeight = height;
		}
		glCopyTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height );
		glDisable( GL_BLEND );
		glClearColor( 0.0f, 0.0f, 0.0f, 1.0f );
		glClear( GL_COLOR_BUFFER_BIT );
		float w = (float)width, h = (float)height;
		const float corners[8] = { 0.0f, -shift, w, -shift, 0.0f, h - shift, w, h - shift };
		glUniform4f( color, 1.0f, 1.0f, 1.0f, 1.0f );
		DrawQuad( corners, 0.0f, 1.0f, 1.0f, 0.0f ); // GL rows start at the bottom
	}

	UseBlending();
	float corners[8];
	for ( HostNativePanel* panel : fPanels )
	{
		if ( panel->fHidden || panel->fAlpha <= 0.0f || panel->fWidth <= 0.0f || panel->fHeight <= 0.0f ) { continue; }
		float alpha = panel->fAlpha;
		if ( panel->fBorderWidth > 0.0f && panel->fBorder[3] > 0.0f )
		{
			panel->Corners( corners, 0.0f );
			for ( int i = 1; i < 8; i += 2 ) { corners[i] -= shift; }
			glBindTexture( GL_TEXTURE_2D, fWhite );
			glUniform4f( color, panel->fBorder[0], panel->fBorder[1], panel->fBorder[2], panel->fBorder[3] * alpha );
			DrawQuad( corners, 0.0f, 0.0f, 1.0f, 1.0f );
		}
		panel->Corners( corners, panel->fBorder[3] > 0.0f ? panel->fBorderWidth : 0.0f );
		for ( int i = 1; i < 8; i += 2 ) { corners[i] -= shift; }
		if ( panel->fBackground[3] > 0.0f )
		{
			glBindTexture( GL_TEXTURE_2D, fWhite );
			glUniform4f( color, panel->fBackground[0], panel->fBackground[1], panel->fBackground[2], panel->fBackground[3] * alpha );
			DrawQuad( corners, 0.0f, 0.0f, 1.0f, 1.0f );
		}
		if ( panel->fImageDirty )
		{
			panel->fImageDirty = false;
			if ( panel->fImageWidth > 0 ) { UploadImage( *panel ); }
		}
		if ( panel->fImageWidth > 0 && panel->fTexture ) { DrawImage( *panel, corners, alpha, color ); }
		if ( ! panel->fText.empty() ) { DrawText( *panel, shift, alpha, color ); }
	}
}

} // namespace Rtt
