/*
 * Decodes an image file into an OpenGL ES texture and draws it centred on a black surface at a
 * given opacity. Load has to succeed before Draw shows anything: it decodes the file, makes the
 * shader program, then uploads the pixels and notes their size, which Draw uses to work out the
 * box. Both methods run amid other GL code in the same context, so they read the state they are
 * about to change and set it back. The context must be current for Load, Draw and the destructor
 * alike.
 */
#include "Rtt_SplashOverlay.h"

#include "platform/host/gl/Rtt_HostGLProgram.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace Rtt
{

namespace
{

const char kVertexShader[] =
	"attribute vec2 aPosition;\n"
	"attribute vec2 aTexCoord;\n"
	"varying vec2 vTexCoord;\n"
	"void main() { vTexCoord = aTexCoord; gl_Position = vec4( aPosition, 0.0, 1.0 ); }\n";

// Blending is off when this runs, so the shader itself mixes the image with black: colour times
// its own alpha times uAlpha, written out opaque.
const char kFragmentShader[] =
	"precision mediump float;\n"
	"uniform sampler2D uImage;\n"
	"uniform float uAlpha;\n"
	"varying vec2 vTexCoord;\n"
	"void main() { vec4 c = texture2D( uImage, vTexCoord ); gl_FragColor = vec4( c.rgb * c.a * uAlpha, 1.0 ); }\n";

} // namespace

SplashOverlay::SplashOverlay() : fTexture( 0 ), fProgram( 0 ), fImageWidth( 0 ), fImageHeight( 0 ) {}

SplashOverlay::~SplashOverlay()
{
	// Zero marks an object that was never made, as after a Load that failed early.
	if ( fTexture ) { glDeleteTextures( 1, &fTexture ); }
	if ( fProgram ) { glDeleteProgram( fProgram ); }
}

bool
SplashOverlay::Load( const std::string& path )
{
	// Read with the engine's decoder (the image module): any PNG or JPEG, up to a side of 16384.
	std::ifstream in( path, std::ios::binary );
	std::vector< char > bytes( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() );
	HostImage::Pixels image;
	// A non-empty error doubles as the failure flag, so a file that did not open skips the decoder
	// and keeps its own message.
	std::string error = in.is_open() ? std::string() : "cannot open the file";
	const U32 kMaxSide = 16384;
	bool ok = error.empty() && HostImage::Decode( bytes.data(), bytes.size(), 0, 0, image, error, (U64)kMaxSide * kMaxSide );
	// A limit on the product does not bound a side: 32768 x 8192 equals 16384 x 16384, so each
	// side is checked too.
	if ( ok && ( image.width > kMaxSide || image.height > kMaxSide ) )
	{
		error = "image is too large";
		ok = false;
	}
	if ( ! ok )
	{
		fprintf( stderr, "lumora: cannot read the splash image '%s': %s\n", path.c_str(), error.c_str() );
		return false;
	}

	fProgram = HostGLProgram::Make( kVertexShader, kFragmentShader );
	if ( ! fProgram )
	{
		fprintf( stderr, "lumora: cannot make the splash overlay's shader\n" );
		return false;
	}

	GLint boundTexture = 0, alignment = 4, activeTexture = GL_TEXTURE0;
	// The active unit is read before switching to unit 0, and the binding after, because the
	// binding query answers for the active unit.
	glGetIntegerv( GL_ACTIVE_TEXTURE, &activeTexture );
	glActiveTexture( GL_TEXTURE0 );
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &boundTexture );
	glGetIntegerv( GL_UNPACK_ALIGNMENT, &alignment );
	glGenTextures( 1, &fTexture );
	glBindTexture( GL_TEXTURE_2D, fTexture );
	// Rows are packed without padding. An RGB image 5 pixels wide has rows of 15 bytes; with an
	// alignment of 4, GL would step 16 and skew the picture.
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	// Grey and RGB rows go up as they are: the texture answers them with an alpha of 1.
	const GLenum format = 1 == image.channels ? GL_LUMINANCE : ( 3 == image.channels ? GL_RGB : GL_RGBA );
	glTexImage2D( GL_TEXTURE_2D, 0, (GLint)format, (GLsizei)image.width, (GLsizei)image.height, 0, format,
		GL_UNSIGNED_BYTE, image.data.get() );
	// There is only level 0, and the default minifying filter wants mipmaps. Clamping is likewise
	// needed in OpenGL ES 2.0 for sizes that are not powers of two.
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
	glPixelStorei( GL_UNPACK_ALIGNMENT, alignment );
	glBindTexture( GL_TEXTURE_2D, (GLuint)boundTexture );
	glActiveTexture( (GLenum)activeTexture );
	fImageWidth = (int)image.width;
	fImageHeight = (int)image.height;
	return true;
}

void
SplashOverlay::Draw( int width, int height, float alpha )
{
	if ( ! IsLoaded() || width <= 0 || height <= 0 ) { return; }

	// The image's box: its own size when smaller than the surface both ways, else the
	// surface, with the image fitted into it keeping its aspect; centred.
	double w = fImageWidth, h = fImageHeight;
	// On a 320 x 480 surface, a 200 x 100 image keeps its size, while a 640 x 480 one is scaled by
	// min( 0.5, 1 ) to 320 x 240.
	if ( ! ( fImageWidth < width && fImageHeight < height ) )
	{
		double scale = std::min( (double)width / fImageWidth, (double)height / fImageHeight );
		w = fImageWidth * scale;
		h = fImageHeight * scale;
	}
	// Clip space runs from -1 to 1, so the share of the surface covered is also the half extent:
	// 320 x 240 on 320 x 480 gives x1 = 1, y1 = 0.5.
	float x1 = (float)( w / width ), y1 = (float)( h / height );
	// Image rows come top first: the top row goes to the top of the surface.
	const GLfloat vertices[] = {
		-x1, -y1, 0.0f, 1.0f,
		x1, -y1, 1.0f, 1.0f,
		-x1, y1, 0.0f, 0.0f,
		x1, y1, 1.0f, 0.0f };

	// What is touched is put back afterwards.
	GLint program = 0, arrayBuffer = 0, framebuffer = 0, activeTexture = GL_TEXTURE0, texture = 0;
	GLint viewport[4] = {};
	GLfloat clear[4] = {};
	GLint attribEnabled[2] = {};
	glGetIntegerv( GL_CURRENT_PROGRAM, &program );
	glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &arrayBuffer );
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &framebuffer );
	glGetIntegerv( GL_ACTIVE_TEXTURE, &activeTexture );
	glGetIntegerv( GL_VIEWPORT, viewport );
	glGetFloatv( GL_COLOR_CLEAR_VALUE, clear );
	GLboolean blend = glIsEnabled( GL_BLEND ), scissor = glIsEnabled( GL_SCISSOR_TEST ),
		depth = glIsEnabled( GL_DEPTH_TEST ), stencil = glIsEnabled( GL_STENCIL_TEST ), cull = glIsEnabled( GL_CULL_FACE );
	for ( GLuint i = 0; i < 2; i++ ) { glGetVertexAttribiv( i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribEnabled[i] ); }
	glActiveTexture( GL_TEXTURE0 );
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &texture );
	GLboolean colorMask[4] = {};
	glGetBooleanv( GL_COLOR_WRITEMASK, colorMask );

	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glViewport( 0, 0, width, height );
	glDisable( GL_BLEND );
	// The scissor and the colour mask limit glClear as well, so both are reset before it;
	// otherwise parts of the old frame could remain around the image.
	glDisable( GL_SCISSOR_TEST );
	glDisable( GL_DEPTH_TEST );
	glDisable( GL_STENCIL_TEST );
	glDisable( GL_CULL_FACE );
	glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glClearColor( 0.0f, 0.0f, 0.0f, 1.0f );
	glClear( GL_COLOR_BUFFER_BIT );

	glUseProgram( fProgram );
	// With a buffer bound, the vertex pointers below would be taken as offsets into it instead of
	// addresses of the local array.
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
	glBindTexture( GL_TEXTURE_2D, fTexture );
	glUniform1i( glGetUniformLocation( fProgram, "uImage" ), 0 );
	glUniform1f( glGetUniformLocation( fProgram, "uAlpha" ), std::min( 1.0f, std::max( 0.0f, alpha ) ) );
	glEnableVertexAttribArray( 0 );
	glEnableVertexAttribArray( 1 );
	glVertexAttribPointer( 0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof( GLfloat ), vertices );
	glVertexAttribPointer( 1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof( GLfloat ), vertices + 2 );
	glDrawArrays( GL_TRIANGLE_STRIP, 0, 4 );

	// Only the arrays that were off before are turned off again.
	for ( GLuint i = 0; i < 2; i++ )
	{
		if ( ! attribEnabled[i] ) { glDisableVertexAttribArray( i ); }
	}
	// Unit 0 is still active here, so its old texture goes back before the active unit changes.
	glBindTexture( GL_TEXTURE_2D, (GLuint)texture );
	glActiveTexture( (GLenum)activeTexture );
	glBindBuffer( GL_ARRAY_BUFFER, (GLuint)arrayBuffer );
	glUseProgram( (GLuint)program );
	glColorMask( colorMask[0], colorMask[1], colorMask[2], colorMask[3] );
	glClearColor( clear[0], clear[1], clear[2], clear[3] );
	glViewport( viewport[0], viewport[1], viewport[2], viewport[3] );
	glBindFramebuffer( GL_FRAMEBUFFER, (GLuint)framebuffer );
	if ( blend ) { glEnable( GL_BLEND ); }
	if ( scissor ) { glEnable( GL_SCISSOR_TEST ); }
	if ( depth ) { glEnable( GL_DEPTH_TEST ); }
	if ( stencil ) { glEnable( GL_STENCIL_TEST ); }
	if ( cull ) { glEnable( GL_CULL_FACE ); }
}

} // namespace Rtt
