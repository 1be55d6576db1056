// Frames of N moving quads drawn through the renderer on the headless GL context: the
// whole frame (record, swap, execute, finish), recording alone, and a frame whose quads
// alternate between two textures (one draw call each).
#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_ProgramHeader.h"
#include "renderer/Rtt_RenderMath.h"
#include "renderer/Rtt_Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Rtt;

namespace
{

// Side of the square surface in pixels. The context, the viewport and the projection all take it,
// so a vertex coordinate is a pixel.
const int kSurfaceSize = 512;

// P_COLOR and P_UV are not GLSL words, so this text compiles only with definitions put ahead of
// it; Create gives the program a header source along with the two shaders.
const char kVertexSource[] =
	"attribute vec3 a_Position;\n"
	"attribute vec3 a_TexCoord;\n"
	"attribute vec4 a_ColorScale;\n"
	"attribute vec4 a_UserData;\n"
	"uniform mat4 u_ViewProjectionMatrix;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	v_ColorScale = a_ColorScale;\n"
	"	v_TexCoord = a_TexCoord.xy;\n"
	"	gl_Position = u_ViewProjectionMatrix * vec4( a_Position.xy, 0.0, 1.0 );\n"
	"}\n";

const char kFragmentSource[] =
	"precision mediump float;\n"
	"uniform sampler2D u_FillSampler0;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"void main()\n"
	"{\n"
	"	gl_FragColor = texture2D( u_FillSampler0, v_TexCoord ) * v_ColorScale;\n"
	"}\n";

// A 2 x 2 texture of one colour.
class SolidTexture : public Texture
{
	public:
		// 16 bytes are 2 x 2 pixels of 4 bytes. All start at 255 and the loop writes only the
		// first three of each pixel, so alpha stays opaque.
		SolidTexture( uint8_t r, uint8_t g, uint8_t b ) : Texture( nullptr ), fPixels( 16, 255 )
		{
			for ( size_t i = 0; i < fPixels.size(); i += 4 )
			{
				fPixels[i] = r;
				fPixels[i + 1] = g;
				fPixels[i + 2] = b;
			}
		}

		uint32_t GetWidth() const override { return 2; }
		uint32_t GetHeight() const override { return 2; }
		Format GetFormat() const override { return kRGBA; }
		Filter GetFilter() const override { return kNearest; }
		const uint8_t* GetData() const override { return fPixels.data(); }

	private:
		std::vector<uint8_t> fPixels;
};

// A renderer drawing N quads that move every frame.
class QuadScene
{
	public:
		// The scene, and two frames drawn before any timing: programs compile and the batch
		// learns its size.
		bool Create( int count, bool alternate )
		{
			// The context comes before everything that makes GL calls. On failure fRenderer stays
			// null, and only the destructor may run after that.
			if ( ! fContext.Create( kSurfaceSize, kSurfaceSize ) )
			{
				return false;
			}
			fRenderer.reset( new GLRenderer( nullptr ) );
			fRenderer->Initialize();
			fRenderer->SetStatisticsEnabled( true );

			fProgram.reset( new Program( nullptr ) );
			ProgramHeader header;
			fProgram->SetHeaderSource( Program::HeaderForLanguage( Program::kLanguageES, header ) );
			fProgram->SetVertexShaderSource( kVertexSource );
			fProgram->SetFragmentShaderSource( kFragmentSource );
			fTextures[0].reset( new SolidTexture( 255, 0, 0 ) );
			fTextures[1].reset( new SolidTexture( 0, 255, 0 ) );

			for ( int i = 0; i < count; ++i )
			{
				fQuads.emplace_back( new Geometry( nullptr, Geometry::kTriangleStrip, 4, 0, false ) );
				// Record writes the corners straight through GetVertexData, so the number of
				// vertices in use is set here, once.
				fQuads.back()->SetVerticesUsed( 4 );
			}
			// alternate has to be the value the timed frames will use, so that these two frames
			// meet the same sequence of textures.
			for ( int frame = 0; frame < 2; ++frame )
			{
				Record( frame, alternate );
				Execute();
			}
			return true;
		}

		~QuadScene()
		{
			// Resources go before their renderer, with the context current.
			fQuads.clear();
			fProgram.reset();
			fTextures[0].reset();
			fTextures[1].reset();
			// Null when Create found no context.
			if ( fRenderer )
			{
				fRenderer->Swap();
			}
			fRenderer.reset();
		}

		// Moves every quad along a circle of its own and records the frame.
		void Record( int frame, bool alternate )
		{
			const uint8_t white[4] = { 255, 255, 255, 255 };
			const size_t count = fQuads.size();
			for ( size_t i = 0; i < count; ++i )
			{
				// 0.05 radians a frame is a full turn in about 126 frames; 0.618 per quad keeps
				// neighbours out of step.
				const float angle = float( frame ) * 0.05f + float( i ) * 0.618f;
				// The centre of the circle is a whole pixel from 0 to 503: quad 14 gets 518 % 504
				// = 14 across and 742 % 504 = 238 down. Centres repeat every 504 quads, and the
				// radius of 4 lets a quad reach slightly over the edge.
				const float x = float( ( i * 37 ) % ( kSurfaceSize - 8 ) ) + 4.f * std::cos( angle );
				const float y = float( ( i * 53 ) % ( kSurfaceSize - 8 ) ) + 4.f * std::sin( angle );
				// Each row is x, y, u, v. The zigzag order lets a strip of four vertices make the
				// two triangles of an 8 x 8 quad.
				const float corners[4][4] = { { x, y, 0, 0 }, { x + 8, y, 1, 0 }, { x, y + 8, 0, 1 }, { x + 8, y + 8, 1, 1 } };
				Geometry::Vertex* v = fQuads[i]->GetVertexData();
				for ( int k = 0; k < 4; ++k )
				{
					v[k].Zero();
					v[k].Set( corners[k][0], corners[k][1], corners[k][2], corners[k][3], white, nullptr );
				}
			}

			fRenderer->BeginFrame( float( frame ) / 60.f, 1.f / 60.f, nullptr, 1.f, 1.f );
			fRenderer->SetViewport( 0, 0, kSurfaceSize, kSurfaceSize );
			const float view[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
			float projection[16];
			CreateOrthoMatrix( 0.f, float( kSurfaceSize ), float( kSurfaceSize ), 0.f, -1.f, 1.f, projection );
			fRenderer->SetFrustum( view, projection );
			fRenderer->Clear( 0.f, 0.f, 0.f, 1.f );
			fRenderer->BeginDrawing();
			// One record serves all quads and is overwritten for the next, so Insert has to take
			// what it needs before it returns.
			RenderData data;
			data.fProgram = fProgram.get();
			for ( size_t i = 0; i < count; ++i )
			{
				data.fGeometry = fQuads[i].get();
				// Alternating gives textures 0, 1, 0, 1, so no two neighbouring quads share one;
				// otherwise every quad uses texture 0.
				data.fFillTexture0 = fTextures[alternate ? i % 2 : 0].get();
				fRenderer->Insert( &data );
			}
			fRenderer->EndFrame();
		}

		// Runs the frame that Record has just finished. Without the Finish, GL could return with
		// work still queued and the measured time would miss it.
		void Execute()
		{
			fRenderer->Swap();
			fRenderer->Render();
			GL().Finish();
		}

		const Renderer::Statistics& Statistics() const { return fRenderer->GetFrameStatistics(); }

	private:
		// Declared first and so destroyed last: the members below it still have their context when
		// they go.
		HostGLContext fContext;
		std::unique_ptr<GLRenderer> fRenderer;
		std::unique_ptr<Program> fProgram;
		std::unique_ptr<Texture> fTextures[2];
		std::vector<std::unique_ptr<Geometry>> fQuads;
};

void ReportFrame( benchmark::State& state, const QuadScene& scene )
{
	const Renderer::Statistics& s = scene.Statistics();
	state.counters["draws"] = double( s.fDrawCallCount );
	state.counters["triangles"] = double( s.fTriangleCount );
	// Items are quads: 10 iterations of 1000 count as 10 000. The two counters above describe a
	// single frame, not a sum over the run.
	state.SetItemsProcessed( int64_t( state.iterations() ) * state.range( 0 ) );
}

// A whole frame: record, swap, execute and wait for the GPU.
void BM_RenderMovingQuads( benchmark::State& state )
{
	// The benchmark library may call this function several times with different iteration counts.
	// Each call builds its own scene, outside the timed loop.
	QuadScene scene;
	if ( ! scene.Create( int( state.range( 0 ) ), false ) )
	{
		state.SkipWithError( "no headless GL context" );
		return;
	}
	int frame = 0;
	for ( auto _ : state )
	{
		scene.Record( frame++, false );
		scene.Execute();
	}
	ReportFrame( state, scene );
}

// Recording only: the renderer's own cost per frame.
void BM_RecordMovingQuads( benchmark::State& state )
{
	QuadScene scene;
	if ( ! scene.Create( int( state.range( 0 ) ), false ) )
	{
		state.SkipWithError( "no headless GL context" );
		return;
	}
	int frame = 0;
	for ( auto _ : state )
	{
		scene.Record( frame++, false );
		state.PauseTiming();
		// The frame is still executed, so that each recording starts from the same state as in a
		// real run of frames; only its time is left out.
		scene.Execute();
		state.ResumeTiming();
	}
	ReportFrame( state, scene );
}

// Two textures in turn: one draw call per quad.
void BM_RenderAlternatingTextures( benchmark::State& state )
{
	QuadScene scene;
	if ( ! scene.Create( int( state.range( 0 ) ), true ) )
	{
		state.SkipWithError( "no headless GL context" );
		return;
	}
	int frame = 0;
	for ( auto _ : state )
	{
		// The same choice as given to Create.
		scene.Record( frame++, true );
		scene.Execute();
	}
	ReportFrame( state, scene );
}

} // anonymous namespace

// Each Arg is the number of quads, read back as state.range( 0 ).
BENCHMARK( BM_RenderMovingQuads )->Arg( 1000 )->Arg( 10000 )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RecordMovingQuads )->Arg( 1000 )->Arg( 10000 )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RenderAlternatingTextures )->Arg( 1000 )->Arg( 10000 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
