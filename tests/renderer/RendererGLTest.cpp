// Frames drawn through the GL renderer into an off-screen target on the headless context:
// draw calls counted through the GL table, pixels read back.
#include "RenderTestSupport.h"
#include "TestShaders.h"

#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLCommandBuffer.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_RenderMath.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_Uniform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Rtt;

namespace
{

const char kTexturedFragment[] =
	"precision mediump float;\n"
	"uniform sampler2D u_FillSampler0;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	gl_FragColor = texture2D( u_FillSampler0, v_TexCoord ) * v_ColorScale;\n"
	"}\n";

// The step gives 0 for times below 1.0e9, and Begin passes a time of 1, so the vertices stay where
// they are. The uniform still takes part in the position, which keeps it in use in the linked
// program.
const char kTimeVertex[] =
	"attribute vec3 a_Position;\n"
	"attribute vec3 a_TexCoord;\n"
	"attribute vec4 a_ColorScale;\n"
	"attribute vec4 a_UserData;\n"
	"uniform mat4 u_ViewProjectionMatrix;\n"
	"uniform float u_TotalTime;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	v_ColorScale = a_ColorScale;\n"
	"	v_TexCoord = a_TexCoord.xy;\n"
	"	gl_Position = u_ViewProjectionMatrix * vec4( a_Position.xy + vec2( step( 1.0e9, u_TotalTime ) ), 0.0, 1.0 );\n"
	"}\n";

struct Counts
{
	int drawArrays = 0;
	int drawElements = 0;
};
// End zeroes these after its Swap and before its Render, so a test reads the draw calls of the
// latest frame alone.
Counts gCounts;

// Stands in for the table's DrawArrays entry. It passes the call on to GL after counting it, so
// the pixels can still be read back.
void GL_APIENTRY CountDrawArrays( GLenum mode, GLint first, GLsizei count )
{
	++gCounts.drawArrays;
	glDrawArrays( mode, first, count );
}

void GL_APIENTRY CountDrawElements( GLenum mode, GLsizei count, GLenum type, const void* indices )
{
	++gCounts.drawElements;
	glDrawElements( mode, count, type, indices );
}

// glBufferData calls since the last reset (not cleared by End: uploads happen in its Swap).
int gBufferData = 0;

void GL_APIENTRY CountBufferData( GLenum target, GLsizeiptr size, const void* data, GLenum usage )
{
	++gBufferData;
	glBufferData( target, size, data, usage );
}

typedef std::vector<int> Color;
// The colour Begin clears to: a pixel with this value shows that nothing visible was drawn there.
const Color kClear = { 0, 0, 255, 255 };
const Color kRed = { 255, 0, 0, 255 };
const Color kGreen = { 0, 255, 0, 255 };

class RendererGLTest : public RenderTest::GLRendererFixture
{
	protected:
		// The base SetUp must run first: it saves the GL table before the counting functions go
		// in, and its TearDown writes that copy back.
		void SetUp() override
		{
			GLRendererFixture::SetUp();
			// A failed ASSERT returns only from the function it stands in, here the base SetUp.
			// Without this check the setup would go on with no renderer and no current context.
			if ( HasFatalFailure() )
			{
				return;
			}
			GL().DrawArrays = &CountDrawArrays;
			GL().DrawElements = &CountDrawElements;
			gCounts = Counts();
			fTextured = Own( RenderTest::MakeProgram( RenderTest::kVertexShell, kTexturedFragment ) );
			fRed = Solid( 255, 0, 0 );
			fGreen = Solid( 0, 255, 0 );
		}

		Texture* Solid( uint8_t r, uint8_t g, uint8_t b )
		{
			// With a single texel the quad has one colour whatever its texture coordinates are.
			return Own( new RenderTest::PixelTexture( 1, 1, Texture::kRGBA, { r, g, b, 255 } ) );
		}

		// A white quad from (x, y) to (x + w, y + h) in target pixels, texture (0, 0) to (u1, v1).
		Geometry* Quad( float x, float y, float w, float h, bool onGPU = false, float u1 = 1.f, float v1 = 1.f )
		{
			Geometry* g = Own( new Geometry( nullptr, Geometry::kTriangleStrip, 4, 0, onGPU ) );
			SetQuad( g, x, y, w, h, u1, v1 );
			return g;
		}

		// Also used to move an existing quad. It rewrites the vertex data in place and sets the
		// used count, without telling the geometry that its contents changed.
		static void SetQuad( Geometry* g, float x, float y, float w, float h, float u1 = 1.f, float v1 = 1.f )
		{
			const uint8_t white[4] = { 255, 255, 255, 255 };
			// Strip order: bottom left, bottom right, top left, top right. The two triangles share
			// the edge from bottom right to top left.
			const float corners[4][4] = { { x, y, 0, 0 }, { x + w, y, u1, 0 }, { x, y + h, 0, v1 }, { x + w, y + h, u1, v1 } };
			for ( int i = 0; i < 4; ++i )
			{
				g->GetVertexData()[i].Zero();
				g->GetVertexData()[i].Set( corners[i][0], corners[i][1], corners[i][2], corners[i][3], white, nullptr );
			}
			g->SetVerticesUsed( 4 );
		}

		RenderData Data( Geometry* geometry, Texture* texture, Program* program = nullptr ) const
		{
			RenderData data;
			data.fGeometry = geometry;
			// A null program selects the plain textured one, so most tests name only a geometry
			// and a texture.
			data.fProgram = program ? program : fTextured;
			data.fFillTexture0 = texture;
			return data;
		}

		// Into the target, cleared to blue; content units are target pixels, y up.
		void Begin()
		{
			fRenderer->BeginFrame( 1.f, 1.f / 60.f, nullptr, 1.f, 1.f );
			fRenderer->SetFrameBufferObject( fFbo );
			fRenderer->SetViewport( 0, 0, 64, 64 );
			const float view[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
			float projection[16];
			// Maps 0 to 64 in x and y onto the whole viewport, so one unit is one pixel and a quad
			// at (2, 0) starts at the third pixel of the bottom row.
			CreateOrthoMatrix( 0.f, 64.f, 0.f, 64.f, -1.f, 1.f, projection );
			fRenderer->SetFrustum( view, projection );
			fRenderer->Clear( 0.f, 0.f, 1.f, 1.f );
			fRenderer->BeginDrawing();
		}

		// Ends, swaps and executes the frame, counting only its own GL calls.
		void End()
		{
			// Unbinds the target before the frame ends. Pixel binds it again by itself when a test
			// reads the result.
			fRenderer->SetFrameBufferObject( nullptr );
			fRenderer->EndFrame();
			fRenderer->Swap();
			// Reset here because the counters still hold the frame before; the draw calls of this
			// frame are made by Render.
			gCounts = Counts();
			fRenderer->Render();
		}

		void Insert( const RenderData& data ) { fRenderer->Insert( &data ); }

		// 2 x 2 quads on a 32-column grid; the last row is short, so its end stays clear.
		std::vector<Geometry*> Grid( int count, float dx = 0.f )
		{
			// The pointers are borrowed: Quad hands each geometry to Own, which keeps it until
			// TearDown.
			std::vector<Geometry*> quads;
			for ( int i = 0; i < count; ++i )
			{
				quads.push_back( Quad( float( i % 32 ) * 2.f + dx, float( i / 32 ) * 2.f, 2.f, 2.f ) );
			}
			return quads;
		}

		Program* fTextured = nullptr;
		Texture* fRed = nullptr;
		Texture* fGreen = nullptr;
};

} // anonymous namespace

// Batched strips with the same state are joined, so a thousand quads need one glDrawArrays. The
// check starts with the second frame, because the first may be split while the batch finds its
// size.
TEST_F( RendererGLTest, AThousandQuadsOfOneTextureAreOneDrawCall )
{
	std::vector<Geometry*> quads = Grid( 1000 );
	fRenderer->SetStatisticsEnabled( true );
	for ( int frame = 0; frame < 3; ++frame )
	{
		// Moving quads: the batch copies the vertices every frame.
		for ( int i = 0; i < 1000; ++i )
		{
			// The shift is 1, 0 and 1 pixel for frames 0, 1 and 2. A batch that kept old vertices
			// would leave column 0 red in the last frame.
			SetQuad( quads[i], float( i % 32 ) * 2.f + float( ( frame + 1 ) % 2 ), float( i / 32 ) * 2.f, 2.f, 2.f );
		}
		Begin();
		for ( Geometry* quad : quads )
		{
			Insert( Data( quad, fRed ) );
		}
		End();
		if ( frame > 0 )
		{
			EXPECT_EQ( 1, gCounts.drawArrays ) << "frame " << frame;
			EXPECT_EQ( 1u, fRenderer->GetFrameStatistics().fDrawCallCount ) << "frame " << frame;
		}
	}
	EXPECT_EQ( 0, gCounts.drawElements );
	EXPECT_EQ( kClear, Pixel( 0, 0 ) ) << "the last frame moved every quad right by one";
	EXPECT_EQ( kRed, Pixel( 1, 0 ) );
	EXPECT_EQ( kRed, Pixel( 40, 61 ) ) << "quad 31 x 30 + 20";
	// Row 31 has only quads 992 to 999, which after the shift cover x from 1 up to 17, so the
	// right end of the top row keeps the clear colour.
	EXPECT_EQ( kClear, Pixel( 62, 63 ) ) << "no quad 1023";
	const Renderer::Statistics& s = fRenderer->GetFrameStatistics();
	EXPECT_GE( s.fRenderTimeCPU, 0.f );
	EXPECT_GE( s.fPreparationTime, 0.f );
}

// The opposite extreme: with red and green in turn, no quad has the texture of the one before it,
// so each needs its own bind and its own draw, in the first frame as well.
TEST_F( RendererGLTest, AlternatingTwoTexturesIsOneDrawCallPerQuad )
{
	std::vector<Geometry*> quads = Grid( 1000 );
	fRenderer->SetStatisticsEnabled( true );
	for ( int frame = 0; frame < 2; ++frame )
	{
		Begin();
		for ( int i = 0; i < 1000; ++i )
		{
			Insert( Data( quads[i], i % 2 ? fGreen : fRed ) );
		}
		End();
		EXPECT_EQ( 1000, gCounts.drawArrays );
		EXPECT_EQ( 1000u, fRenderer->GetFrameStatistics().fDrawCallCount );
		EXPECT_EQ( 1000u, fRenderer->GetFrameStatistics().fTextureBindCount );
	}
	// Quad 0 covers x 0 and 1 and is red; quad 1 covers x 2 and 3 and is green.
	EXPECT_EQ( kRed, Pixel( 0, 0 ) );
	EXPECT_EQ( kGreen, Pixel( 2, 0 ) );
	EXPECT_EQ( kGreen, Pixel( 63, 60 ) ) << "quad 959";
}

TEST_F( RendererGLTest, IndexedTrianglesDrawFromTheBatchAndFromTheGPU )
{
	// Two triangles over the four corners from SetQuad, sharing the edge between corners 1 and 2.
	const Geometry::Index indices[6] = { 0, 1, 2, 2, 1, 3 };
	Geometry* batched = Own( new Geometry( nullptr, Geometry::kIndexedTriangles, 4, 6, false ) );
	Geometry* onGPU = Own( new Geometry( nullptr, Geometry::kIndexedTriangles, 4, 6, true ) );
	SetQuad( batched, 0.f, 0.f, 32.f, 64.f );
	SetQuad( onGPU, 32.f, 0.f, 32.f, 64.f );
	for ( Geometry* g : { batched, onGPU } )
	{
		memcpy( g->GetIndexData(), indices, sizeof( indices ) );
		g->SetIndicesUsed( 6 );
	}
	for ( int frame = 0; frame < 2; ++frame )
	{
		Begin();
		// The geometry on the GPU draws with its own index buffer through glDrawElements. The
		// batched one is written out as six plain vertices and goes through glDrawArrays, so each
		// counter ends at 1.
		Insert( Data( onGPU, fGreen ) );
		Insert( Data( batched, fRed ) );
		End();
		// Only the geometry with an index buffer draws elements.
		EXPECT_EQ( 1, gCounts.drawElements );
		EXPECT_EQ( 1, gCounts.drawArrays );
	}
	EXPECT_EQ( kRed, Pixel( 1, 1 ) );
	EXPECT_EQ( kRed, Pixel( 30, 62 ) );
	EXPECT_EQ( kGreen, Pixel( 33, 1 ) );
	EXPECT_EQ( kGreen, Pixel( 62, 62 ) );
}

TEST_F( RendererGLTest, AnIndexedDrawWithoutIndexBufferIsSkipped )
{
	// Recorded by hand: the back end refuses to read indices from client address 0.
	Geometry* batched = Own( new Geometry( nullptr, Geometry::kIndexedTriangles, 4, 6, false ) );
	SetQuad( batched, 0.f, 0.f, 64.f, 64.f );
	Begin();
	CommandBuffer* back = fRenderer->GetBackCommandBuffer();
	// Nothing is inserted here, so the steps a drawable normally causes are done by hand: create
	// the twin, bind it, record a vertex format, then draw.
	fRenderer->QueueCreate( batched );
	back->BindGeometry( batched );
	FormatExtensionList::ReconcileFormats( nullptr, back, nullptr, nullptr, 0 );
	back->DrawIndexed( 0, 6, Geometry::kIndexedTriangles );
	End();
	EXPECT_EQ( 0, gCounts.drawElements );
}

// Four stripes, each 16 pixels wide and read at its centre. The second comes from its own buffer
// and so parts the batch; the last two are both batched but differ in texture. That makes four
// draws.
TEST_F( RendererGLTest, GeometryOnTheGPUBetweenBatchedQuads )
{
	Begin();
	Insert( Data( Quad( 0.f, 0.f, 16.f, 64.f ), fRed ) );
	Insert( Data( Quad( 16.f, 0.f, 16.f, 64.f, true ), fGreen ) );
	Insert( Data( Quad( 32.f, 0.f, 16.f, 64.f ), fRed ) );
	Insert( Data( Quad( 48.f, 0.f, 16.f, 64.f ), fGreen ) );
	End();
	EXPECT_EQ( 4, gCounts.drawArrays );
	EXPECT_EQ( kRed, Pixel( 8, 32 ) );
	EXPECT_EQ( kGreen, Pixel( 24, 32 ) );
	EXPECT_EQ( kRed, Pixel( 40, 32 ) );
	EXPECT_EQ( kGreen, Pixel( 56, 32 ) );
}

// A geometry on the GPU whose vertices change every frame keeps its buffer's storage (no
// glBufferData after the one that made it) and draws exactly the vertices in use, as its
// count grows and shrinks again: what stays in the buffer past the count is never drawn.
TEST_F( RendererGLTest, AStreamedGeometryKeepsItsStorageAsItsVertexCountChanges )
{
	// Replaced for this test only; TearDown restores the whole table.
	GL().BufferData = &CountBufferData;
	Geometry* g = Own( new Geometry( nullptr, Geometry::kTriangles, 12, 0, true ) );
	// Writes one quad as two separate triangles into six vertices starting at `at`, so two quads
	// fill the geometry's capacity of 12.
	auto quad = [g]( int at, float x, float y, float w, float h )
	{
		const uint8_t white[4] = { 255, 255, 255, 255 };
		const float corners[6][2] = { { x, y }, { x + w, y }, { x, y + h }, { x, y + h }, { x + w, y }, { x + w, y + h } };
		for ( int i = 0; i < 6; ++i )
		{
			g->GetVertexData()[at + i].Zero();
			g->GetVertexData()[at + i].Set( corners[i][0], corners[i][1], 0.5f, 0.5f, white, nullptr );
		}
	};
	// What each frame must show at three points: bottom left, bottom right and top right.
	const struct { int used; const char* what; Color left, right, topRight; } kFrames[] =
	{
		{ 6, "the left half", kGreen, kClear, kClear },
		{ 12, "both halves", kGreen, kGreen, kGreen },
		{ 6, "the top right quarter only", kClear, kClear, kGreen },
	};
	for ( int frame = 0; frame < 3; ++frame )
	{
		if ( 0 == frame ) { quad( 0, 0.f, 0.f, 32.f, 64.f ); }
		// The quads swap places: slots 0 to 5 now hold the right half and 6 to 11 the left. In the
		// next frame slots 6 to 11 still hold the left half, so drawing past the count would turn
		// the left point green.
		if ( 1 == frame ) { quad( 0, 32.f, 0.f, 32.f, 64.f ); quad( 6, 0.f, 0.f, 32.f, 64.f ); }
		if ( 2 == frame ) { quad( 0, 32.f, 32.f, 32.f, 32.f ); }
		g->SetVerticesUsed( uint32_t( kFrames[frame].used ) );
		// The vertices were changed in place through a pointer, so the geometry has to be told
		// before the frame picks them up.
		g->Invalidate();
		// Reset before Begin rather than in End, so that an upload made anywhere in the frame is
		// counted.
		gBufferData = 0;
		Begin();
		Insert( Data( g, fGreen ) );
		End();
		// The first frame is left out because it has to create the storage.
		if ( frame > 0 ) { EXPECT_EQ( 0, gBufferData ) << "frame " << frame << ": fresh storage"; }
		EXPECT_EQ( kFrames[frame].left, Pixel( 8, 8 ) ) << kFrames[frame].what;
		EXPECT_EQ( kFrames[frame].right, Pixel( 40, 8 ) ) << kFrames[frame].what;
		EXPECT_EQ( kFrames[frame].topRight, Pixel( 56, 56 ) ) << kFrames[frame].what;
	}
}

TEST_F( RendererGLTest, AMaskHidesWhatItsTextureZeroes )
{
	// Test shell: colour x u_UserData0 x the mask's red; the mask maps x / 64 to u.
	Program* tinted = Own( RenderTest::MakeProgram() );
	Uniform* tint = Own( new Uniform( nullptr, Uniform::kVec4 ) );
	tint->SetValue( 1.f, 0.f, 0.f, 1.f );
	// Two texels, black then white, sampled without filtering, so the mask switches from hiding to
	// showing at the middle of the target.
	Texture* mask = Own( new RenderTest::PixelTexture( 2, 1, Texture::kLuminance, { 0, 255 } ) );
	Uniform* maskMatrix = Own( new Uniform( nullptr, Uniform::kMat3 ) );
	float scale[9];
	// Turns pixels into mask coordinates: x = 10 gives about 0.16, the black texel, and x = 50
	// gives about 0.79, the white one.
	Scale3x3( 1.f / 64.f, 1.f / 64.f, scale );
	maskMatrix->SetValues( scale );

	for ( int frame = 0; frame < 2; ++frame )
	{
		Begin();
		RenderData data = Data( Quad( 0.f, 0.f, 64.f, 64.f ), nullptr, tinted );
		data.fUserUniform0 = tint;
		data.fMaskTexture = mask;
		data.fMaskUniform = maskMatrix;
		Insert( data );
		End();
	}
	EXPECT_EQ( kClear, Pixel( 10, 32 ) );
	EXPECT_EQ( kRed, Pixel( 50, 32 ) );
}

// The capture must run between the two quads. Done earlier it would hold only the blue clear, and
// both quads must not be joined across it.
TEST_F( RendererGLTest, ACaptureCopiesWhatWasDrawnBeforeIt )
{
	TextureVolatile* captured = Own( new TextureVolatile( nullptr, 64, 64, Texture::kRGBA, Texture::kNearest,
		Texture::kClampToEdge, Texture::kClampToEdge ) );
	Begin();
	Insert( Data( Quad( 0.f, 0.f, 32.f, 64.f ), fRed ) );
	// Source and destination are the whole target, so the copy keeps its coordinates and u from 0
	// to 0.5 is the red left half.
	fRenderer->InsertCaptureRect( nullptr, captured, Rect( 0.f, 0.f, 64.f, 64.f ), Rect( 0.f, 0.f, 64.f, 64.f ) );
	// The right half shows the captured left half.
	Insert( Data( Quad( 32.f, 0.f, 32.f, 64.f, false, 0.5f, 1.f ), captured ) );
	End();
	EXPECT_EQ( kRed, Pixel( 16, 32 ) );
	EXPECT_EQ( kRed, Pixel( 48, 32 ) );
}

// The square runs from 8 to 56, and its diagonal follows x + y = 64. Pixel (20, 40) lies beside
// that diagonal, inside the lower triangle, and must keep the clear colour.
TEST_F( RendererGLTest, WireframeDrawsTheEdgesOnly )
{
	fRenderer->SetWireframeEnabled( true );
	for ( int frame = 0; frame < 2; ++frame )
	{
		Begin();
		Insert( Data( Quad( 8.f, 8.f, 48.f, 48.f, true ), fRed ) );
		End();
	}
	EXPECT_EQ( kClear, Pixel( 20, 40 ) ) << "inside a triangle";
	int lit = 0;
	// The edge lies on y = 8, the border between two pixel rows, so the test accepts it on any row
	// near there.
	for ( int y = 6; y <= 10; ++y )
	{
		lit += Pixel( 30, y ) == Color{ 255, 255, 255, 255 } ? 1 : 0;
	}
	EXPECT_GE( lit, 1 ) << "the bottom edge is drawn white";
}

TEST_F( RendererGLTest, ProgramsReadingTheTimeAreReportedOnce )
{
	Program* timed = Own( RenderTest::MakeProgram( kTimeVertex, kTexturedFragment ) );
	// Asking clears the answer, so this drops what programs made by earlier tests may have left.
	Renderer::AddedUsesTime();
	Geometry* quad = Quad( 0.f, 0.f, 64.f, 64.f );
	Begin();
	Insert( Data( quad, fRed ) );
	End();
	EXPECT_FALSE( Renderer::AddedUsesTime() ) << "the plain program does not read the time";
	Begin();
	Insert( Data( quad, fRed, timed ) );
	End();
	EXPECT_TRUE( Renderer::AddedUsesTime() ) << "a frame that must be drawn again";
	// The timed program was already made for the frame before, so drawing with it again must not
	// raise the flag a second time.
	Begin();
	Insert( Data( quad, fRed, timed ) );
	End();
	EXPECT_FALSE( Renderer::AddedUsesTime() ) << "an unchanged frame: nothing new reads the time";
	EXPECT_EQ( 0u, fRenderer->GetTimeDependencyCount() );
	EXPECT_EQ( kRed, Pixel( 32, 32 ) );
}
