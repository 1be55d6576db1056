// The renderer front end, read back call by call through a recording command buffer:
// batching and state-change elimination, geometries stored on the GPU, indexed and
// wireframe copies, masks, captures, custom commands, state blocks, geometry writers,
// statistics and the per-frame state.
#include "RecordingCommandBuffer.h"
#include "TestShaders.h"

#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_RenderMath.h"
#include "renderer/Rtt_RenderHandleScope.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_Uniform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;
using RenderTest::RecordedCall;
using RenderTest::RecordingRenderer;

namespace
{

typedef RecordedCall C;

// A renderer with the resources a test draws; the resources go before the renderer.
struct Kit
{
	// Texture A is 16 x 8 and B is 4 x 4. The unequal sides of A let a test tell width from height
	// when it checks values derived from the texture.
	Kit()
	{
		fProgram = Own( new Program( nullptr ) );
		fOtherProgram = Own( new Program( nullptr ) );
		fTextureA = MakeTexture( 16, 8 );
		fTextureB = MakeTexture( 4, 4 );
		fUniform = Own( new Uniform( nullptr, Uniform::kVec4 ) );
		fMask = MakeTexture( 2, 2 );
	}

	~Kit()
	{
		// The resources are destroyed while the renderer still exists, and the Swap after it lets
		// the renderer deal with what they left behind before its own destructor runs.
		fOwned.clear();
		fRenderer.Swap();
	}

	template < typename T >
	T* Own( T* resource )
	{
		// Takes ownership and returns the plain pointer, so a test can go on using the resource
		// without ever deleting it.
		fOwned.emplace_back( resource );
		return resource;
	}

	TextureVolatile* MakeTexture( uint32_t w, uint32_t h )
	{
		return Own( new TextureVolatile( nullptr, w, h, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge,
			Texture::kClampToEdge ) );
	}

	// n vertices whose x is tag + i (so copies can be traced back), y is tag.
	Geometry* Make( Geometry::Mode mode, uint32_t n, float tag, bool onGPU = false,
		std::vector<Geometry::Index> indices = {} )
	{
		// The capacity is exactly n vertices and as many indices as were given. With tag 10 and n
		// = 3 the x values are 10, 11 and 12, and every y is 10.
		Geometry* g = Own( new Geometry( nullptr, mode, n, uint32_t( indices.size() ), onGPU ) );
		for ( uint32_t i = 0; i < n; ++i )
		{
			// Clears the fields that SetPos leaves alone, such as the colour, so that no vertex
			// carries chance values into a batch.
			g->GetVertexData()[i].Zero();
			g->GetVertexData()[i].SetPos( tag + float( i ), tag );
		}
		g->SetVerticesUsed( n );
		// With no indices the geometry was made without room for them, so there is nothing to copy
		// into.
		if ( ! indices.empty() )
		{
			memcpy( g->GetIndexData(), indices.data(), indices.size() * sizeof( Geometry::Index ) );
			g->SetIndicesUsed( uint32_t( indices.size() ) );
		}
		return g;
	}

	// Gives every drawable the same program and fill texture. Two drawables from here therefore
	// differ only in geometry, and a test changes just the state it is about.
	RenderData Data( Geometry* geometry ) const
	{
		RenderData data;
		data.fGeometry = geometry;
		data.fProgram = fProgram;
		data.fFillTexture0 = fTextureA;
		return data;
	}

	// Time 2 and time step 0.5 differ from each other and from 1, so a swapped or defaulted frame
	// uniform shows up.
	void Begin() { fRenderer.BeginFrame( 2.f, 0.5f, nullptr, 1.f, 1.f ); }

	void Insert( const RenderData& data ) { fRenderer.Insert( &data ); }

	RenderTest::RecordingCommandBuffer& Back() { return fRenderer.Back(); }

	// Each row is 0 for a plain or 1 for an indexed draw, then the first vertex or index, the
	// count and the mode, in the order in which they were recorded.
	std::vector<std::vector<int64_t>> Draws()
	{
		std::vector<std::vector<int64_t>> draws;
		for ( const RecordedCall& call : Back().calls )
		{
			if ( C::kDraw == call.op || C::kDrawIndexed == call.op )
			{
				draws.push_back( { call.op == C::kDraw ? 0 : 1, call.a, call.b, call.c } );
			}
		}
		return draws;
	}

	// The batch geometry belongs to the renderer and has no accessor here, so tests reach it
	// through the last recorded bind. The result is null if no geometry was bound.
	Geometry* LastBoundGeometry()
	{
		const std::vector<RecordedCall> binds = Back().Of( C::kBindGeometry );
		return binds.empty() ? nullptr : static_cast<Geometry*>( const_cast<void*>( binds.back().object ) );
	}

	// One entry per program bind, so the length also shows how often the program was bound and not
	// only with which mask version.
	std::vector<int64_t> ProgramVersions()
	{
		std::vector<int64_t> versions;
		for ( const RecordedCall& call : Back().Of( C::kBindProgram ) )
		{
			versions.push_back( call.a );
		}
		return versions;
	}

	// Declared before the resources, so it is destroyed after them even apart from the explicit
	// clear in the destructor.
	RecordingRenderer fRenderer;
	std::vector<std::unique_ptr<CPUResource>> fOwned;
	Program* fProgram = nullptr;
	Program* fOtherProgram = nullptr;
	TextureVolatile* fTextureA = nullptr;
	TextureVolatile* fTextureB = nullptr;
	Uniform* fUniform = nullptr;
	Texture* fMask = nullptr;
};

// The x of `count` vertex slots of a geometry, from `first`.
std::vector<float> Xs( const Geometry* g, uint32_t first, uint32_t count )
{
	// Reads raw slots, including repeated strip vertices and, with an extension, the extra slots
	// that follow each vertex.
	std::vector<float> xs;
	for ( uint32_t i = 0; i < count; ++i )
	{
		xs.push_back( g->GetVertexData()[first + i].x );
	}
	return xs;
}

// googletest makes a new fixture object for each test, so each one starts with a fresh renderer
// and empty recordings. Tests that loop over cases make a local Kit per case for the same reason.
class RendererTest : public ::testing::Test, public Kit
{
};

const int64_t kStrip = Geometry::kTriangleStrip;
const int64_t kTriangles = Geometry::kTriangles;
const int64_t kLines = Geometry::kLines;

} // anonymous namespace

// Batching

TEST_F( RendererTest, ConsecutiveStripsJoinIntoOneDraw )
{
	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	Insert( Data( Make( Geometry::kTriangleStrip, 3, 10.f ) ) );
	Insert( Data( Make( Geometry::kTriangles, 3, 20.f ) ) );
	fRenderer.EndFrame();

	// (4 + 2) + (3 + 2) - 1 vertices: the strips are joined by repeated end vertices and the
	// final repeat is left out; the triangles start a new draw after them.
	EXPECT_EQ( ( std::vector<std::vector<int64_t>>{ { 0, 0, 10, kStrip }, { 0, 11, 3, kTriangles } } ), Draws() );
	// Both draws read from one geometry, so one bind is enough; the start offset of 11 tells the
	// triangles apart from the strips.
	ASSERT_EQ( 1u, Back().Count( C::kBindGeometry ) );
	const Geometry* batch = LastBoundGeometry();
	EXPECT_FALSE( batch->GetStoredOnGPU() );
	// Slots 0 to 5 are the first strip and 6 to 10 the second, each with its first and last vertex
	// doubled. Slot 10 is the closing repeat that no draw uses, which is why the triangles begin
	// at 11.
	EXPECT_EQ( ( std::vector<float>{ 0, 0, 1, 2, 3, 3, 10, 10, 11, 12, 12, 20, 21, 22 } ), Xs( batch, 0, 14 ) );
	const std::vector<RecordedCall> formats = Back().Of( C::kBindVertexFormat );
	ASSERT_EQ( 1u, formats.size() );
	EXPECT_EQ( 0, formats[0].a );
	// The stride of one vertex without extension data.
	EXPECT_EQ( 44, formats[0].b );
	EXPECT_NE( nullptr, batch->GetGPUResource() ) << "the batch geometry's twin is created";
}

// Each case inserts two strips and changes one thing between them. One draw means they joined; two
// mean that the change ended the first draw.
TEST_F( RendererTest, OnlyStripsWithUnchangedStateJoin )
{
	LumoraStateBlock block = {};
	// The change function does nothing: the block is there so that one case can write to it, and
	// the write alone must split the batch.
	block.blockSize = 4;
	block.stateDirty = []( LumoraCommandBufferHandle, LumoraRendererHandle, const void*, const void*, uint32_t, int, void* ) {};

	const struct
	{
		const char* name;
		// Runs after the second drawable is built and before it is inserted, so it can alter
		// either the drawable or the renderer.
		std::function<void( RenderData& second, Kit& kit )> change;
		size_t draws;
	}
	cases[] =
	{
		{ "same state", []( RenderData&, Kit& ) {}, 1 },
		{ "no fill texture keeps the bound one", []( RenderData& d, Kit& ) { d.fFillTexture0 = nullptr; }, 1 },
		{ "fill texture 0", []( RenderData& d, Kit& k ) { d.fFillTexture0 = k.fTextureB; }, 2 },
		{ "fill texture 1", []( RenderData& d, Kit& k ) { d.fFillTexture1 = k.fTextureB; }, 2 },
		{ "program", []( RenderData& d, Kit& k ) { d.fProgram = k.fOtherProgram; }, 2 },
		{ "blend mode", []( RenderData& d, Kit& ) { d.fBlendMode = BlendMode( RenderTypes::kAdditive, true ); }, 2 },
		{ "blend equation", []( RenderData& d, Kit& ) { d.fBlendEquation = RenderTypes::kSubtractEquation; }, 2 },
		{ "user uniform", []( RenderData& d, Kit& k ) { d.fUserUniform2 = k.fUniform; }, 2 },
		{ "mask", []( RenderData& d, Kit& k ) { d.fMaskTexture = k.fMask; d.fMaskUniform = k.fUniform; }, 2 },
		{ "pending capture", []( RenderData&, Kit& k )
			{
				k.fRenderer.InsertCaptureRect( nullptr, k.fTextureB, Rect( 0, 0, 1, 1 ), Rect( 0, 0, 1, 1 ) );
			}, 2 },
		{ "written state block", []( RenderData&, Kit& k )
			{
				uint8_t* bytes = nullptr;
				uint32_t size = 0;
				k.fRenderer.GetStateBlockInfo( 0, bytes, size, true );
				bytes[0] = 7;
			}, 2 },
		{ "a fan", []( RenderData& d, Kit& k ) { d.fGeometry = k.Make( Geometry::kTriangleFan, 3, 50.f ); }, 2 },
	};
	// State blocks are numbered from 1 when added but looked up from 0, so the block added here is
	// index 0 in the case that writes it.
	for ( const auto& c : cases )
	{
		Kit kit;
		ASSERT_EQ( 1u, kit.fRenderer.AddStateBlock( block ) );
		kit.Begin();
		kit.Insert( kit.Data( kit.Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
		RenderData second = kit.Data( kit.Make( Geometry::kTriangleStrip, 4, 10.f ) );
		c.change( second, kit );
		kit.Insert( second );
		kit.fRenderer.EndFrame();
		EXPECT_EQ( c.draws, kit.Back().Count( C::kDraw ) ) << c.name;
	}
}

// A geometry with its own buffer can't be joined to anything, not even to itself, so the two
// inserts of it stay two draws that share a single bind.
TEST_F( RendererTest, GeometryStoredOnGPUIsDrawnAloneBetweenBatches )
{
	Geometry* onGPU = Make( Geometry::kTriangles, 3, 100.f, true );
	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 3, 0.f ) ) );
	Insert( Data( onGPU ) );
	Insert( Data( onGPU ) );
	Insert( Data( Make( Geometry::kTriangleStrip, 3, 10.f ) ) );
	fRenderer.EndFrame();

	// A strip of three takes five slots with its repeats, and the draw leaves out the closing one,
	// so it counts 4.
	EXPECT_EQ( ( std::vector<std::vector<int64_t>>{ { 0, 0, 4, kStrip }, { 0, 0, 3, kTriangles }, { 0, 0, 3, kTriangles },
		{ 0, 0, 4, kStrip } } ), Draws() );
	const std::vector<RecordedCall> binds = Back().Of( C::kBindGeometry );
	ASSERT_EQ( 3u, binds.size() ) << "batch, the GPU geometry once for both draws, the batch again";
	EXPECT_EQ( onGPU, binds[1].object );
	EXPECT_EQ( binds[0].object, binds[2].object );
	// Each bind is followed by a vertex format; the batch continues after its first strip.
	const std::vector<RecordedCall> formats = Back().Of( C::kBindVertexFormat );
	ASSERT_EQ( 3u, formats.size() );
	// The first argument of the vertex format is the vertex it starts from. After the return to
	// the batch it is 5, just past the first strip, so the last draw can start at 0 and still
	// reach the new vertices.
	EXPECT_EQ( 0, formats[1].a );
	EXPECT_EQ( 5, formats[2].a );
	EXPECT_EQ( ( std::vector<float>{ 10, 10, 11, 12, 12 } ), Xs( LastBoundGeometry(), 5, 5 ) );
	EXPECT_NE( nullptr, onGPU->GetGPUResource() );
	// Every draw comes after the bind of what it draws.
	const size_t secondBind = Back().Find( C::kBindGeometry, Back().Find( C::kBindGeometry ) + 1 );
	const size_t thirdBind = Back().Find( C::kBindGeometry, secondBind + 1 );
	EXPECT_LT( Back().Find( C::kDraw ), secondBind );
	EXPECT_LT( Back().Find( C::kDraw, secondBind ), thirdBind );
}

TEST_F( RendererTest, IndexedGeometryDrawsItsIndicesOnlyFromTheGPU )
{
	// Ten indices over four vertices: the second triple names vertex 7 and the final 0 has no
	// partners, which leaves the triples 0, 1, 2 and 1, 2, 3.
	const std::vector<Geometry::Index> indices = { 0, 1, 2, 2, 1, 7, 1, 2, 3, 0 };
	Geometry* onGPU = Make( Geometry::kIndexedTriangles, 4, 100.f, true, { 0, 1, 2, 1, 2, 3 } );
	Geometry* batched = Make( Geometry::kIndexedTriangles, 4, 0.f, false, indices );
	Begin();
	Insert( Data( onGPU ) );
	Insert( Data( batched ) );
	fRenderer.EndFrame();

	// The batch has no index buffer: its triangles are written out by index, skipping the
	// triple that names a vertex beyond the used ones and the incomplete last triple.
	EXPECT_EQ( ( std::vector<std::vector<int64_t>>{ { 1, 0, 6, Geometry::kIndexedTriangles }, { 0, 0, 6, kTriangles } } ),
		Draws() );
	EXPECT_EQ( ( std::vector<float>{ 0, 1, 2, 1, 2, 3 } ), Xs( LastBoundGeometry(), 0, 6 ) );

	// Nothing valid to draw: nothing recorded at all.
	Kit kit;
	// Only vertices 0 and 1 exist, so the single triple 0, 1, 2 is dropped and the copy is empty.
	// Not even a bind may be recorded for it.
	kit.Begin();
	kit.Insert( kit.Data( kit.Make( Geometry::kIndexedTriangles, 2, 0.f, false, { 0, 1, 2 } ) ) );
	kit.fRenderer.EndFrame();
	EXPECT_EQ( 0u, kit.Back().Count( C::kDraw ) + kit.Back().Count( C::kDrawIndexed ) );
	EXPECT_EQ( 0u, kit.Back().Count( C::kBindGeometry ) );
}

// Of the six inserts only the GPU triangle can be drawn. The others lack a geometry, a program,
// any used vertices or the drawable itself, and none of them may disturb the one that counts.
TEST_F( RendererTest, DrawablesWithoutAnythingToDrawAreIgnored )
{
	Begin();
	RenderData noGeometry = Data( nullptr );
	Insert( noGeometry );
	RenderData noProgram = Data( Make( Geometry::kTriangleStrip, 4, 0.f ) );
	noProgram.fProgram = nullptr;
	Insert( noProgram );
	Insert( Data( Make( Geometry::kTriangleStrip, 0, 0.f ) ) );
	Insert( Data( Make( Geometry::kTriangles, 3, 0.f, true ) ) );
	Insert( Data( Make( Geometry::kTriangles, 0, 0.f, true ) ) );
	fRenderer.Insert( nullptr );
	fRenderer.EndFrame();
	EXPECT_EQ( 1u, Draws().size() );
}

TEST_F( RendererTest, WireframeDrawsEveryTriangleEdgeAsLines )
{
	const struct
	{
		const char* name;
		Geometry::Mode mode;
		uint32_t n;
		std::vector<Geometry::Index> indices;
		// The x values expected in the batch, two per edge. Since the vertices are numbered from
		// 0, each value is also the index of the source vertex, and the length is the expected
		// draw count.
		std::vector<float> xs;
		int64_t drawMode;
	}
	// A strip of 4 gives its first edge and then two edges for each further vertex: 1 + 2 x 2 = 5
	// lines, or 10 vertices. Seven vertices as triangles make two triangles and 12 line vertices;
	// the seventh is dropped. Lines and loops have no triangles, so they are copied unchanged.
	cases[] =
	{
		{ "strip", Geometry::kTriangleStrip, 4, {}, { 0, 1, 0, 2, 1, 2, 1, 3, 2, 3 }, kLines },
		{ "fan", Geometry::kTriangleFan, 4, {}, { 0, 1, 1, 2, 0, 2, 2, 3, 0, 3 }, kLines },
		{ "triangles", Geometry::kTriangles, 7, {}, { 0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3 }, kLines },
		{ "indexed", Geometry::kIndexedTriangles, 4, { 0, 1, 2, 1, 3, 9 }, { 0, 1, 1, 2, 2, 0 }, kLines },
		{ "lines", Geometry::kLines, 4, {}, { 0, 1, 2, 3 }, kLines },
		{ "line loop", Geometry::kLineLoop, 3, {}, { 0, 1, 2 }, Geometry::kLineLoop },
		{ "two-vertex strip", Geometry::kTriangleStrip, 2, {}, { 0, 1 }, kLines },
	};
	for ( const auto& c : cases )
	{
		Kit kit;
		RecordingRenderer& renderer = kit.fRenderer;
		renderer.SetWireframeEnabled( true );
		kit.Begin();
		// Stored on the GPU on purpose: its own buffer holds triangles, so the edges have to be
		// copied into the batch even for such a geometry.
		Geometry* onGPU = kit.Make( c.mode, c.n, 0.f, true, c.indices );
		kit.Insert( kit.Data( onGPU ) );
		renderer.EndFrame();
		const std::vector<RecordedCall> draws = renderer.Back().Of( C::kDraw );
		ASSERT_EQ( 1u, draws.size() ) << c.name;
		EXPECT_EQ( int64_t( c.xs.size() ), draws[0].b ) << c.name;
		EXPECT_EQ( c.drawMode, draws[0].c ) << c.name;
		const std::vector<RecordedCall> binds = renderer.Back().Of( C::kBindGeometry );
		ASSERT_EQ( 1u, binds.size() ) << c.name;
		EXPECT_NE( onGPU, binds[0].object ) << c.name << ": drawn from the batch";
		EXPECT_EQ( c.xs, Xs( static_cast<const Geometry*>( binds[0].object ), 0, uint32_t( c.xs.size() ) ) ) << c.name;
		const std::vector<RecordedCall> programs = renderer.Back().Of( C::kBindProgram );
		ASSERT_EQ( 1u, programs.size() ) << c.name;
		// Wireframe has a program version of its own, outside the mask versions 0 to 3.
		EXPECT_EQ( Program::kWireframe, programs[0].a ) << c.name;
		EXPECT_NE( nullptr, onGPU->GetGPUResource() ) << c.name << ": its twin is still created";
	}
}

// The switch takes effect from the next drawable on, so strips inserted before it must be drawn as
// they were.
TEST_F( RendererTest, SwitchingWireframeEndsTheDrawAndRebindsTheProgram )
{
	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	fRenderer.SetWireframeEnabled( true );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 10.f ) ) );
	fRenderer.SetWireframeEnabled( false );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 20.f ) ) );
	fRenderer.EndFrame();
	// The first strip fills slots 0 to 5 and draws five of them. Its wireframe neighbour adds ten
	// line vertices from slot 6, and the last strip starts at 16. All three share the batch, so
	// only the offset moves on.
	EXPECT_EQ( ( std::vector<std::vector<int64_t>>{ { 0, 0, 5, kStrip }, { 0, 6, 10, kLines }, { 0, 16, 5, kStrip } } ), Draws() );
	EXPECT_EQ( ( std::vector<int64_t>{ 0, 4, 0 } ), ProgramVersions() );
}

// Masks

// A program with an opaque-white variant: batches form exactly as without it, and each draw
// uses the variant only when every vertex colour in it is opaque white.
TEST_F( RendererTest, OpaqueWhiteBatchesDrawWithTheProgramsVariant )
{
	// Only kWhite counts as opaque white. kTint misses it in one colour channel, kNoAlpha by a
	// single step of alpha, and kHalf in all four.
	const uint8_t kWhite[4] = { 255, 255, 255, 255 }, kTint[4] = { 255, 128, 255, 255 }, kHalf[4] = { 128, 128, 128, 128 },
		kNoAlpha[4] = { 255, 255, 255, 254 };
	// otherTexture selects texture B, which ends the running batch. hooked passes a program-bound
	// hook with the insert.
	struct Drawable { const uint8_t* colour; bool otherTexture; bool hooked = false; };
	const struct
	{
		const char* name;
		std::vector<Drawable> drawables;
		std::vector<bool> variantAtDraw; // per draw: drawn with the variant
		bool wireframe;
	}
	// One vertex that is not opaque white rules the variant out for the whole draw it belongs to,
	// wherever it stands in the batch, but not for the draws before and after it.
	cases[] =
	{
		{ "all white", { { kWhite, false }, { kWhite, false } }, { true }, false },
		{ "a tinted one in the batch", { { kWhite, false }, { kTint, false }, { kWhite, false } }, { false }, false },
		{ "a translucent one last", { { kWhite, false }, { kHalf, false } }, { false }, false },
		{ "alpha just below opaque", { { kNoAlpha, false } }, { false }, false },
		{ "white, tinted, white batches", { { kWhite, false }, { kTint, true }, { kWhite, false } }, { true, false, true },
			false },
		{ "tinted then two white batches", { { kTint, false }, { kWhite, true }, { kWhite, false } },
			{ false, true, true }, false },
		{ "wireframe keeps the program", { { kWhite, false } }, { false }, true },
		{ "a program-bound hook keeps the program", { { kWhite, false, true }, { kWhite, false } }, { false }, false },
	};
	RenderShaderData hook = {};
	// An empty hook is enough: its presence alone must keep the program, because the hook is told
	// about the program that was bound.
	hook.programBound = []( const void*, void* ) {};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		// The run without a variant is the control. It must give the same number of draws, which
		// shows that offering a variant does not change how batches form.
		for ( bool withVariant : { false, true } )
		{
			Kit kit;
			Program* variant = kit.Own( new Program( nullptr ) );
			kit.fProgram->SetOpaqueWhiteVariant( withVariant ? variant : nullptr );
			kit.fRenderer.SetWireframeEnabled( c.wireframe );
			kit.Begin();
			float tag = 0.f;
			for ( const Drawable& d : c.drawables )
			{
				// Raising the tag by 10 keeps the x values of the strips apart. The colours are
				// set afterwards, since Make leaves them at zero.
				Geometry* g = kit.Make( Geometry::kTriangleStrip, 4, tag );
				tag += 10.f;
				for ( uint32_t i = 0; i < 4; ++i )
				{
					Geometry::Vertex& v = g->GetVertexData()[i];
					v.rs = d.colour[0]; v.gs = d.colour[1]; v.bs = d.colour[2]; v.as = d.colour[3];
				}
				RenderData data = kit.Data( g );
				data.fFillTexture0 = d.otherTexture ? kit.fTextureB : kit.fTextureA;
				kit.fRenderer.Insert( &data, d.hooked ? &hook : nullptr );
			}
			kit.fRenderer.EndFrame();

			// The program bound when each draw is recorded, and the version it was bound with.
			std::vector<bool> variantAtDraw;
			const Program* bound = nullptr;
			int64_t version = -1;
			// Replays the recording in order and keeps the latest bind. The choice depends on
			// vertices that are added after the batch has begun, so what matters is the bind in
			// force at each draw and not when it was requested.
			for ( const RecordedCall& call : kit.Back().calls )
			{
				if ( C::kBindProgram == call.op )
				{
					bound = static_cast<const Program*>( call.object );
					version = call.a;
				}
				else if ( C::kDraw == call.op )
				{
					EXPECT_TRUE( bound == kit.fProgram || bound == variant );
					// Choosing the variant must not change the version: without masks it is the
					// zero-mask one for either program.
					EXPECT_EQ( c.wireframe ? Program::kWireframe : Program::kMaskCount0, version );
					variantAtDraw.push_back( bound == variant );
				}
			}
			if ( withVariant )
			{
				EXPECT_EQ( c.variantAtDraw, variantAtDraw );
			}
			else
			{
				// Compares the length as well as the values, so a batch that split or joined
				// differently fails here too.
				EXPECT_EQ( std::vector<bool>( c.variantAtDraw.size(), false ), variantAtDraw );
			}
			// The twin is expected only in cases where some draw uses the variant.
			if ( withVariant && std::find( c.variantAtDraw.begin(), c.variantAtDraw.end(), true ) != c.variantAtDraw.end() )
			{
				EXPECT_NE( nullptr, variant->GetGPUResource() ) << "the variant's twin is created";
			}
		}
	}
}

// A drawable's own mask comes on top of the pushed ones. It counts for its own draw only and never
// enters the stored mask count.
TEST_F( RendererTest, AMaskOfItsOwnSelectsTheNextProgramVersion )
{
	Texture* mask = MakeTexture( 2, 2 );
	Uniform* maskUniform = Own( new Uniform( nullptr, Uniform::kMat3 ) );
	Begin();
	RenderData data = Data( Make( Geometry::kTriangleStrip, 4, 0.f ) );
	data.fMaskTexture = mask;
	data.fMaskUniform = maskUniform;
	Insert( data );
	fRenderer.EndFrame();

	EXPECT_EQ( ( std::vector<int64_t>{ 1 } ), ProgramVersions() );
	EXPECT_EQ( 0u, fRenderer.GetMaskCount() ) << "the stored count is unchanged";
	bool boundTexture = false;
	for ( const RecordedCall& call : Back().Of( C::kBindTexture ) )
	{
		// Mask textures start at unit 2 here, after the units of the two fill textures.
		boundTexture = boundTexture || ( call.object == mask && 2 == call.a );
	}
	EXPECT_TRUE( boundTexture );
	bool boundUniform = false;
	for ( const RecordedCall& call : Back().Of( C::kBindUniform ) )
	{
		// Slot 1 takes the matrix of the first mask; the view-projection matrix is in slot 0.
		boundUniform = boundUniform || ( call.object == maskUniform && 1 == call.a );
	}
	EXPECT_TRUE( boundUniform );
}

// One pushed mask gives version 1, the child's own mask on top gives version 2, and after the pop
// the last strip is back at version 0.
TEST_F( RendererTest, PushedMasksRaiseTheVersionAndPoppingRebinds )
{
	Texture* pushed = MakeTexture( 2, 2 );
	Uniform* pushedUniform = Own( new Uniform( nullptr, Uniform::kMat3 ) );
	Uniform* ownUniform = Own( new Uniform( nullptr, Uniform::kMat3 ) );
	Begin();
	fRenderer.PushMask( pushed, pushedUniform );
	EXPECT_EQ( 1u, fRenderer.GetMaskCount() );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	// A child masked by the same texture still gets it on the next unit.
	RenderData child = Data( Make( Geometry::kTriangleStrip, 4, 10.f ) );
	child.fMaskTexture = pushed;
	// The child shares the pushed texture but has its own matrix, so the bind can't be skipped as
	// a repeat: the same texture is needed on two units at once.
	child.fMaskUniform = ownUniform;
	Insert( child );
	fRenderer.PopMask();
	EXPECT_EQ( -1, fRenderer.GetVersionCode( false ) ) << "popping below the bound count forces a rebind";
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 20.f ) ) );
	fRenderer.EndFrame();

	EXPECT_EQ( ( std::vector<int64_t>{ 1, 2, 0 } ), ProgramVersions() );
	std::vector<int64_t> maskUnits;
	for ( const RecordedCall& call : Back().Of( C::kBindTexture ) )
	{
		if ( call.object == pushed )
		{
			maskUnits.push_back( call.a );
		}
	}
	// The pushed mask goes to unit 2 and the child's to unit 3, although both are the same
	// texture.
	EXPECT_EQ( ( std::vector<int64_t>{ 2, 3 } ), maskUnits );
}

// There are versions for zero to three masks. A fourth push is still counted, so that pops stay
// balanced, but it gets no texture unit.
TEST_F( RendererTest, MasksBeyondThreeHaveNoUnitAndNoVersion )
{
	Begin();
	std::vector<Texture*> masks;
	for ( int i = 0; i < 4; ++i )
	{
		masks.push_back( MakeTexture( 2, 2 ) );
		fRenderer.PushMask( masks.back(), nullptr );
	}
	EXPECT_EQ( 4u, fRenderer.GetMaskCount() );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	// The query reports -1 since four masks have no version, while the draw itself falls back to
	// version 3.
	EXPECT_EQ( -1, fRenderer.GetVersionCode( false ) );
	fRenderer.EndFrame();
	EXPECT_EQ( ( std::vector<int64_t>{ 3 } ), ProgramVersions() ) << "drawn with the deepest version there is";
	for ( const RecordedCall& call : Back().Of( C::kBindTexture ) )
	{
		// Units 2, 3 and 4 hold the three masks, so anything above 4 would be the fourth one.
		EXPECT_LE( call.a, 4 );
	}
	EXPECT_EQ( 4u, Back().Count( C::kBindTexture ) ) << "three masks and the fill texture";
}

TEST_F( RendererTest, VersionCodes )
{
	Texture* mask = MakeTexture( 2, 2 );
	Begin();
	EXPECT_EQ( -1, fRenderer.GetVersionCode( false ) ) << "no program bound yet";
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	EXPECT_EQ( 0, fRenderer.GetVersionCode( false ) );
	// True asks for the version with one more mask, that of the drawable itself: 0 becomes 1.
	EXPECT_EQ( 1, fRenderer.GetVersionCode( true ) );
	for ( int i = 0; i < 3; ++i )
	{
		fRenderer.PushMask( mask, nullptr );
	}
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	EXPECT_EQ( 3, fRenderer.GetVersionCode( false ) );
	// Three pushed masks are already the deepest version, so one more has no code.
	EXPECT_EQ( -1, fRenderer.GetVersionCode( true ) );
	fRenderer.SetWireframeEnabled( true );
	// Wireframe takes precedence over the mask count: three masks are still pushed here and the
	// code is 4.
	EXPECT_EQ( 4, fRenderer.GetVersionCode( false ) );
	fRenderer.SetWireframeEnabled( false );
	fRenderer.EndFrame();
}

TEST_F( RendererTest, MaskCountLevelsNest )
{
	Texture* mask = MakeTexture( 2, 2 );
	Begin();
	fRenderer.PushMask( mask, nullptr );
	// Opens a level that starts from zero masks, so what is drawn inside it is not masked by the
	// push outside.
	fRenderer.PushMaskCount();
	EXPECT_EQ( 0u, fRenderer.GetMaskCount() );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	fRenderer.PushMask( mask, nullptr );
	fRenderer.PushMask( mask, nullptr );
	EXPECT_EQ( 2u, fRenderer.GetMaskCount() );
	// Goes back to the count saved by PushMaskCount. The two masks pushed inside the level need no
	// pops of their own.
	fRenderer.PopMaskCount();
	EXPECT_EQ( 1u, fRenderer.GetMaskCount() );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 10.f ) ) );
	// Popping below the bottom changes nothing.
	fRenderer.PopMaskCount();
	// The count is 1 here. The first pop takes it to 0 and the second finds nothing to take.
	fRenderer.PopMask();
	fRenderer.PopMask();
	EXPECT_EQ( 0u, fRenderer.GetMaskCount() );
	fRenderer.EndFrame();
	// The first strip is drawn inside the level with version 0 and the second outside it with
	// version 1. The pops after it do not affect a drawable that was already inserted.
	EXPECT_EQ( ( std::vector<int64_t>{ 0, 1 } ), ProgramVersions() );
}

// Captures

TEST_F( RendererTest, CapturesAreIssuedBeforeTheNextDrawable )
{
	const Rect r1( 0, 0, 1, 1 ), r2( 1, 1, 2, 2 ), r3( 2, 2, 3, 3 );
	const struct
	{
		const char* name;
		bool blits;
		char fill; // 'a' another texture, 't' or 'u' a captured one
		// One letter per copied rectangle. Rectangles for the same texture are grouped, so t, u, t
		// is issued as "ttu".
		std::string order; // textures of the captures, in order
		bool fillRebound; // the fill texture is bound to unit 0 after the captures
	}
	// Without blits a copy leaves its target bound to unit 0. If the fill texture is itself a
	// target, its copies therefore go last, which gives "utt" and spares a bind. With blits the
	// units are untouched and the order stays as inserted.
	cases[] =
	{
		{ "another fill texture", false, 'a', "ttu", true },
		{ "fill texture captured", false, 't', "utt", false },
		{ "fill texture is the last target", false, 'u', "ttu", false },
		{ "with blits", true, 'a', "ttu", false },
	};
	for ( const auto& c : cases )
	{
		Kit kit;
		Texture* t = kit.MakeTexture( 8, 8 );
		Texture* u = kit.MakeTexture( 8, 8 );
		Texture* fill = 't' == c.fill ? t : ( 'u' == c.fill ? u : kit.fTextureA );
		RecordingRenderer& renderer = kit.fRenderer;
		renderer.Back().blits = c.blits;
		kit.Begin();
		renderer.InsertCaptureRect( nullptr, t, r1, r1 );
		renderer.InsertCaptureRect( nullptr, u, r3, r3 );
		renderer.InsertCaptureRect( nullptr, t, r2, r2 );
		// A capture without a texture has nowhere to go and is dropped.
		renderer.InsertCaptureRect( nullptr, nullptr, r2, r2 );
		// Three captures but two targets: the count is per texture.
		EXPECT_EQ( 2u, renderer.GetPendingCaptureCount() ) << c.name;
		RenderData data = kit.Data( kit.Make( Geometry::kTriangleStrip, 4, 0.f ) );
		data.fFillTexture0 = fill;
		renderer.Insert( &data );
		EXPECT_EQ( 0u, renderer.GetPendingCaptureCount() ) << c.name;
		renderer.EndFrame();

		const RenderTest::RecordingCommandBuffer& back = renderer.Back();
		std::string order;
		for ( const RecordedCall& call : back.Of( C::kCaptureRect ) )
		{
			order += call.other == t ? 't' : ( call.other == u ? 'u' : '?' );
		}
		EXPECT_EQ( c.order, order ) << c.name;
		const std::vector<RecordedCall> captures = back.Of( C::kCaptureRect );
		// Finds the first copy into t, which is entry 0 for "ttu" and entry 1 for "utt". It must
		// be r1, inserted before r2.
		EXPECT_EQ( r1.xMax, captures[captures[0].other == t ? 0 : 1].captured.xMax ) << c.name << ": rectangles keep their order";

		const size_t firstCapture = back.Find( C::kCaptureRect );
		bool fillBeforeCaptures = false;
		bool fillAfterCaptures = false;
		// Sorts the binds of the fill texture on unit 0 by whether they come before or after the
		// first copy. The first is expected only with blits, the second only where a copy has
		// displaced the texture.
		for ( size_t i = 0; i < back.calls.size(); ++i )
		{
			const RecordedCall& call = back.calls[i];
			if ( C::kBindTexture == call.op && 0 == call.a && call.object == fill )
			{
				( i < firstCapture ? fillBeforeCaptures : fillAfterCaptures ) = true;
			}
		}
		EXPECT_EQ( c.blits, fillBeforeCaptures ) << c.name;
		EXPECT_EQ( c.fillRebound, fillAfterCaptures ) << c.name;
		EXPECT_LT( firstCapture, back.Find( C::kDraw ) ) << c.name;
		if ( c.blits )
		{
			// A blit goes through a frame buffer for its target. The two rectangles for t share
			// one, and the frame buffer that was bound before must come back at the end or the
			// draw would land in a capture.
			std::vector<std::pair<const void*, int64_t>> fbos;
			for ( const RecordedCall& call : back.Of( C::kBindFrameBufferObject ) )
			{
				fbos.emplace_back( call.object, call.a );
			}
			EXPECT_EQ( 3u, fbos.size() ) << "one per target, then the bound one again";
			EXPECT_EQ( 0, fbos.back().second );
		}
	}
}

// Captures still pending when another frame buffer is bound, or when the frame ends, copy
// what has been drawn so far: they are issued then, not at the next drawable (which may be
// drawn into the other frame buffer, or be the first of the next frame, after its clear).
TEST_F( RendererTest, PendingCapturesAreIssuedBeforeAFrameBufferChangeAndAtTheFrameEnd )
{
	FrameBufferObject* fbo = Own( new FrameBufferObject( nullptr, fTextureB ) );
	Texture* captured = MakeTexture( 8, 8 );
	const Rect r( 0, 0, 4, 4 );
	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	fRenderer.InsertCaptureRect( nullptr, captured, r, r );
	fRenderer.SetFrameBufferObject( fbo );
	EXPECT_EQ( 0u, fRenderer.GetPendingCaptureCount() );
	const size_t capture = Back().Find( C::kCaptureRect );
	// Stops the test if no copy was recorded, as the index found would then be no valid start for
	// the loop below.
	ASSERT_LT( capture, Back().calls.size() );
	EXPECT_LT( capture, Back().Find( C::kBindFrameBufferObject ) );

	// Without blits the copy left the captured texture on unit 0: the next drawable binds
	// its fill texture again although it is the one bound before.
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 10.f ) ) );
	bool rebound = false;
	for ( size_t i = capture; i < Back().calls.size(); ++i )
	{
		const RecordedCall& call = Back().calls[i];
		rebound = rebound || ( C::kBindTexture == call.op && 0 == call.a && fTextureA == call.object );
	}
	EXPECT_TRUE( rebound );

	// The second half of the test: this time no drawable and no frame buffer change follows the
	// capture, so only the end of the frame is left to issue it.
	fRenderer.SetFrameBufferObject( nullptr );
	fRenderer.InsertCaptureRect( nullptr, captured, r, r );
	fRenderer.EndFrame();
	EXPECT_EQ( 0u, fRenderer.GetPendingCaptureCount() );
	EXPECT_EQ( 2u, Back().Count( C::kCaptureRect ) );
}

// Custom commands

namespace
{

// Does nothing with its bytes. A command needs a reader to be accepted, and this one is enough to
// register it.
void NoReader( LumoraCommandBufferHandle, const uint8_t*, uint32_t ) {}

} // anonymous namespace

TEST_F( RendererTest, CustomCommandsAreNumberedAndReachBothBuffers )
{
	LumoraCommand command = { &NoReader, nullptr };
	// The number returned counts from 1, as 0 means refused. Issuing uses the index from 0, so
	// command 1 is issued as 0.
	EXPECT_EQ( 1u, fRenderer.AddCustomCommand( command ) );
	EXPECT_EQ( 2u, fRenderer.AddCustomCommand( command ) );
	LumoraCommand unreadable = { nullptr, nullptr };
	EXPECT_EQ( 0u, fRenderer.AddCustomCommand( unreadable ) ) << "a command that cannot run";
	// Only the back buffer learns of a command at once; the front one has to wait for the swap.
	EXPECT_EQ( 2u, fRenderer.Back().commands.size() );
	EXPECT_EQ( 0u, fRenderer.Front().commands.size() );

	const int payload = 42;
	EXPECT_TRUE( fRenderer.IssueCustomCommand( 0, &payload, sizeof( payload ) ) );
	EXPECT_TRUE( fRenderer.IssueCustomCommand( 1, nullptr, 0 ) );
	// Index 2 would be a third command, and the refused one did not take that place.
	EXPECT_FALSE( fRenderer.IssueCustomCommand( 2, nullptr, 0 ) );
	const std::vector<RecordedCall> issued = Back().Of( C::kIssueCommand );
	ASSERT_EQ( 2u, issued.size() );
	EXPECT_EQ( 0, issued[0].a );
	EXPECT_EQ( &payload, issued[0].object );
	EXPECT_EQ( int64_t( sizeof( payload ) ), issued[0].b );

	// At the swap the other buffer gets the commands it has not seen, once.
	fRenderer.Swap();
	EXPECT_EQ( 2u, fRenderer.Back().commands.size() );
	// This goes into the buffer that was in front at first, so the other one is now a command
	// behind and must catch up at the next swap.
	EXPECT_EQ( 3u, fRenderer.AddCustomCommand( command ) );
	fRenderer.Swap();
	EXPECT_EQ( 3u, fRenderer.Back().commands.size() );
	fRenderer.Swap();
	// Another swap with nothing new to pass on must not add the commands again.
	EXPECT_EQ( 3u, fRenderer.Back().commands.size() );
	EXPECT_TRUE( fRenderer.IssueCustomCommand( 2, nullptr, 0 ) );
}

TEST_F( RendererTest, CustomCommandsStopAtTheLimit )
{
	LumoraCommand command = { &NoReader, nullptr };
	for ( uint32_t i = 1; i <= Renderer::kMaxCustomCommands; ++i )
	{
		ASSERT_EQ( i, fRenderer.AddCustomCommand( command ) );
	}
	EXPECT_EQ( 0u, fRenderer.AddCustomCommand( command ) );
	// Index 65534 belongs to the command numbered 65535, so the refused addition has not harmed
	// the high indices.
	EXPECT_TRUE( fRenderer.IssueCustomCommand( 65534, nullptr, 0 ) );
}

// State blocks

namespace
{

// Holds copies of the bytes and not the pointers, so later writes to a block can't change what was
// recorded.
struct BlockCall
{
	const void* buffer;
	const void* renderer;
	std::vector<uint8_t> newBytes;
	std::vector<uint8_t> oldBytes;
	int restoring;
	int tag;
	std::vector<uint8_t> otherWorking; // the other block's working bytes during the call
};

std::vector<BlockCall> gBlockCalls;
// Set only by the test that looks at the other block during a call. While it is null, otherWorking
// stays empty.
Renderer* gBlockRenderer = nullptr;

void RecordBlock( LumoraCommandBufferHandle buffer, LumoraRendererHandle renderer, const void* newBytes,
	const void* oldBytes, uint32_t size, int restoring, void* userData )
{
	BlockCall call;
	call.buffer = buffer;
	call.renderer = renderer;
	call.newBytes.assign( static_cast<const uint8_t*>( newBytes ), static_cast<const uint8_t*>( newBytes ) + size );
	call.oldBytes.assign( static_cast<const uint8_t*>( oldBytes ), static_cast<const uint8_t*>( oldBytes ) + size );
	call.restoring = restoring;
	// The tag travels in the user data pointer itself, so there is nothing behind it to read or
	// free.
	call.tag = int( reinterpret_cast<intptr_t>( userData ) );
	uint8_t* other = nullptr;
	uint32_t otherSize = 0;
	// Blocks 0 and 1 carry their own index as tag, so this picks the other one. The look is
	// read-only and does not mark that block as written.
	if ( gBlockRenderer && gBlockRenderer->GetStateBlockInfo( call.tag == 0 ? 1 : 0, other, otherSize, false ) )
	{
		call.otherWorking.assign( other, other + otherSize );
	}
	gBlockCalls.push_back( call );
}

LumoraStateBlock Block( uint32_t size, const uint8_t* defaults, int tag, bool withRestore )
{
	LumoraStateBlock block = {};
	block.blockSize = size;
	block.defaultContents = defaults;
	block.userData = reinterpret_cast<void*>( intptr_t( tag ) );
	block.stateDirty = &RecordBlock;
	// The same recorder serves both roles. With no restore function the renderer has to fall back
	// on stateDirty, and the restoring flag tells the two uses apart.
	block.restore = withRestore ? &RecordBlock : nullptr;
	return block;
}

} // anonymous namespace

// A block needs a change function and a size within the limit. Refused blocks return 0 and take no
// number, so the count stays at 2.
TEST_F( RendererTest, StateBlocksAreRegisteredWithTheirDefaults )
{
	const uint8_t defaults[3] = { 1, 2, 3 };
	EXPECT_EQ( 1u, fRenderer.AddStateBlock( Block( 3, defaults, 0, false ) ) );
	EXPECT_EQ( 2u, fRenderer.AddStateBlock( Block( 2, nullptr, 1, false ) ) );
	LumoraStateBlock noFunction = Block( 4, nullptr, 0, false );
	noFunction.stateDirty = nullptr;
	EXPECT_EQ( 0u, fRenderer.AddStateBlock( noFunction ) );
	EXPECT_EQ( 0u, fRenderer.AddStateBlock( Block( Renderer::kMaxStateBlockSize + 1, nullptr, 0, false ) ) );
	EXPECT_EQ( 2u, fRenderer.GetStateBlockCount() );

	uint8_t* bytes = nullptr;
	uint32_t size = 0;
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 0, bytes, size, false ) );
	EXPECT_EQ( ( std::vector<uint8_t>{ 1, 2, 3 } ), std::vector<uint8_t>( bytes, bytes + size ) );
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 1, bytes, size, false ) );
	// Without default contents a block starts as zeros.
	EXPECT_EQ( ( std::vector<uint8_t>{ 0, 0 } ), std::vector<uint8_t>( bytes, bytes + size ) );
	EXPECT_FALSE( fRenderer.GetStateBlockInfo( 2, bytes, size, false ) );
}

// Callers may keep the pointer to a block's bytes. Adding 2000 blocks of 64 bytes, 128,000 bytes
// in all, makes the storage grow, and the first block must not move.
TEST_F( RendererTest, StateBlockBytesStayValidWhenMoreBlocksAreAdded )
{
	gBlockCalls.clear();
	gBlockRenderer = nullptr;
	ASSERT_EQ( 1u, fRenderer.AddStateBlock( Block( 4, nullptr, 0, false ) ) );
	uint8_t* bytes = nullptr;
	uint32_t size = 0;
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 0, bytes, size, true ) );
	for ( int i = 0; i < 2000; ++i )
	{
		ASSERT_NE( 0u, fRenderer.AddStateBlock( Block( 64, nullptr, 5, false ) ) );
	}
	// Written after the additions through the pointer taken before them.
	bytes[0] = 9;
	uint8_t* again = nullptr;
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 0, again, size, false ) );
	EXPECT_EQ( bytes, again );

	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	// One call only: the 2000 other blocks still equal their defaults, so they cause none.
	ASSERT_EQ( 1u, gBlockCalls.size() );
	EXPECT_EQ( ( std::vector<uint8_t>{ 9, 0, 0, 0 } ), gBlockCalls[0].newBytes );
	fRenderer.EndFrame();
}

// Follows two blocks through a frame. A write is noticed at the next insert, which passes the new
// bytes and the last committed ones; the end of the frame takes every changed block back to its
// defaults.
TEST_F( RendererTest, WrittenStateBlocksAreCommittedBeforeTheDrawAndRestoredAtTheEnd )
{
	gBlockCalls.clear();
	// Lets RecordBlock look at the other block during each call, which is how the order of restore
	// and reset is checked below.
	gBlockRenderer = &fRenderer;
	const uint8_t defaults[2] = { 1, 1 };
	ASSERT_EQ( 1u, fRenderer.AddStateBlock( Block( 2, defaults, 0, true ) ) );
	ASSERT_EQ( 2u, fRenderer.AddStateBlock( Block( 1, nullptr, 1, false ) ) );

	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	EXPECT_TRUE( gBlockCalls.empty() ) << "nothing written yet";

	uint8_t* first = nullptr;
	uint8_t* second = nullptr;
	uint32_t size = 0;
	// The last argument announces a write. The bytes may be changed after the call, because they
	// are compared only at the next insert.
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 0, first, size, true ) );
	first[0] = 5;
	// A later read-only look does not cancel the write.
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 1, second, size, false ) );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 10.f ) ) );
	ASSERT_EQ( 1u, gBlockCalls.size() );
	EXPECT_EQ( ( std::vector<uint8_t>{ 5, 1 } ), gBlockCalls[0].newBytes );
	// The old bytes are the ones last committed, here still the defaults 1, 1.
	EXPECT_EQ( ( std::vector<uint8_t>{ 1, 1 } ), gBlockCalls[0].oldBytes );
	EXPECT_EQ( 0, gBlockCalls[0].restoring );
	EXPECT_EQ( &Back(), gBlockCalls[0].buffer ) << "handles are the objects themselves without scope hooks";
	EXPECT_EQ( &fRenderer, gBlockCalls[0].renderer );
	EXPECT_EQ( 1u, Back().Count( C::kDraw ) ) << "the write ended the first draw";

	// Unchanged bytes: no call.
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 0, first, size, true ) );
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 20.f ) ) );
	EXPECT_EQ( 1u, gBlockCalls.size() );

	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 1, second, size, true ) );
	second[0] = 3;
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 30.f ) ) );
	ASSERT_EQ( 2u, gBlockCalls.size() );
	EXPECT_EQ( 1, gBlockCalls[1].tag );

	gBlockCalls.clear();
	fRenderer.EndFrame();
	// Both blocks are away from their defaults: both restore, in order, before the reset.
	ASSERT_EQ( 2u, gBlockCalls.size() );
	EXPECT_EQ( 0, gBlockCalls[0].tag );
	EXPECT_EQ( 1, gBlockCalls[0].restoring );
	// When restoring, the roles are turned round: the new bytes are the defaults and the old ones
	// are what the frame had set.
	EXPECT_EQ( ( std::vector<uint8_t>{ 1, 1 } ), gBlockCalls[0].newBytes );
	EXPECT_EQ( ( std::vector<uint8_t>{ 5, 1 } ), gBlockCalls[0].oldBytes );
	// Still 3 while block 0 is being restored, so a restore function can rely on the other blocks'
	// values from the frame.
	EXPECT_EQ( ( std::vector<uint8_t>{ 3 } ), gBlockCalls[0].otherWorking ) << "the second block is not reset yet";
	EXPECT_EQ( 1, gBlockCalls[1].tag );
	EXPECT_EQ( 1, gBlockCalls[1].restoring ) << "the change function restores when there is no restore function";
	EXPECT_EQ( ( std::vector<uint8_t>{ 0 } ), gBlockCalls[1].newBytes );
	ASSERT_TRUE( fRenderer.GetStateBlockInfo( 0, first, size, false ) );
	EXPECT_EQ( ( std::vector<uint8_t>{ 1, 1 } ), std::vector<uint8_t>( first, first + size ) );

	// Nothing away from the defaults: nothing restored.
	gBlockCalls.clear();
	// The defaults were put back at the end of the previous frame, so a frame that writes nothing
	// must also end without a restore.
	Begin();
	Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
	fRenderer.EndFrame();
	EXPECT_TRUE( gBlockCalls.empty() );
	// The global would otherwise point at a renderer that is gone once this test ends.
	gBlockRenderer = nullptr;
}

// The hook runs when a program is bound, and that must come before the state blocks are compared.
// Otherwise its write would reach only the next drawable.
TEST_F( RendererTest, AProgramHookMayWriteStateBlocks )
{
	gBlockCalls.clear();
	gBlockRenderer = nullptr;
	ASSERT_EQ( 1u, fRenderer.AddStateBlock( Block( 1, nullptr, 0, false ) ) );
	struct Context { Renderer* renderer; int calls; const void* handle; } context = { &fRenderer, 0, nullptr };
	RenderShaderData hook;
	hook.userData = &context;
	hook.programBound = []( const void* handle, void* userData )
	{
		Context* c = static_cast<Context*>( userData );
		++c->calls;
		c->handle = handle;
		uint8_t* bytes = nullptr;
		uint32_t size = 0;
		c->renderer->GetStateBlockInfo( 0, bytes, size, true );
		// Writes the number of the call, so the committed byte shows which call it came from.
		bytes[0] = uint8_t( c->calls );
	};

	Begin();
	RenderData data = Data( Make( Geometry::kTriangleStrip, 4, 0.f ) );
	fRenderer.Insert( &data, &hook );
	EXPECT_EQ( 1, context.calls );
	// The handle is the renderer itself, as no scope hooks are set.
	EXPECT_EQ( &fRenderer, context.handle );
	ASSERT_EQ( 1u, gBlockCalls.size() ) << "what the hook wrote is committed for this drawable";
	EXPECT_EQ( ( std::vector<uint8_t>{ 1 } ), gBlockCalls[0].newBytes );

	// The same program again: no hook.
	RenderData same = Data( Make( Geometry::kTriangleStrip, 4, 10.f ) );
	// The program is already bound, so there is no bind for the hook to follow, even though the
	// hook is passed again.
	fRenderer.Insert( &same, &hook );
	EXPECT_EQ( 1, context.calls );
	fRenderer.EndFrame();
}

// Numbers run from 1 up to the limit, and the next addition is refused with 0.
TEST_F( RendererTest, StateBlocksStopAtTheLimit )
{
	for ( uint32_t i = 1; i <= Renderer::kMaxStateBlocks; ++i )
	{
		ASSERT_EQ( i, fRenderer.AddStateBlock( Block( 1, nullptr, 0, false ) ) );
	}
	EXPECT_EQ( 0u, fRenderer.AddStateBlock( Block( 1, nullptr, 0, false ) ) );
}

// Geometry writers

namespace
{

// The four context values are stored as firstByte, sourceStride, vertexStride and secondByte, in
// that order.
struct WriterCall
{
	uint32_t context[4];
	uint32_t first;
	uint32_t count;
	ptrdiff_t destinationOffset; // from the batch start, bytes
};

std::vector<WriterCall> gWriterCalls;
const uint8_t* gBatchStart = nullptr;

// Writes the first float of every vertex as 1000 + its source index.
void TagWriter( void* destination, const void*, const GeometryWriter::Context* context, uint32_t first, uint32_t count )
{
	WriterCall call = { { context->firstByte, context->sourceStride, context->vertexStride, context->secondByte },
		first, count, gBatchStart ? static_cast<const uint8_t*>( destination ) - gBatchStart : 0 };
	gWriterCalls.push_back( call );
	for ( uint32_t i = 0; i < count; ++i )
	{
		// Shows which source vertex a copy came from, even for a strip's repeats: source vertex 2
		// gives 1002. Only one float is written, at the writer's own offset.
		const float value = 1000.f + float( first + i );
		memcpy( static_cast<uint8_t*>( destination ) + i * context->vertexStride, &value, sizeof( value ) );
	}
}

GeometryWriter Writer( uint16_t mask, uint16_t offset, const void* source = nullptr )
{
	GeometryWriter writer = GeometryWriter::CopyGeometryWriter();
	writer.writer = &TagWriter;
	// Starts at 0 so that a test can see the renderer fill it in when the table is installed.
	writer.mask = mask;
	writer.saveMask = 0;
	writer.offset = offset;
	writer.source = source;
	// 7 and 9 are passed through the context unchanged, and their only use is to be recognised
	// there.
	writer.firstByte = 7;
	writer.secondByte = 9;
	return writer;
}

} // anonymous namespace

TEST_F( RendererTest, InstalledWritersCopyTheVertices )
{
	gWriterCalls.clear();
	gBatchStart = nullptr;
	// Byte offset 4 is the y of a vertex. The stock copy comes first, so the second writer
	// overwrites the y it has just copied.
	const GeometryWriter writers[2] = { GeometryWriter::CopyGeometryWriter(), Writer( GeometryWriter::kStockMask, 4 ) };
	Begin();
	fRenderer.SetGeometryWriters( writers, 2 );
	Insert( Data( Make( Geometry::kTriangleStrip, 3, 0.f ) ) );
	fRenderer.EndFrame();

	// The stock copy, then the writer's y: the strip's three pieces (first repeat, the
	// vertices, last repeat) each go through every writer.
	const Geometry* batch = LastBoundGeometry();
	EXPECT_EQ( ( std::vector<float>{ 0, 0, 1, 2, 2 } ), Xs( batch, 0, 5 ) );
	std::vector<float> ys;
	for ( uint32_t i = 0; i < 5; ++i )
	{
		ys.push_back( batch->GetVertexData()[i].y );
	}
	// The pieces start at source vertex 0 with one vertex, at 0 with three, and at 2 with one.
	EXPECT_EQ( ( std::vector<float>{ 1000, 1000, 1001, 1002, 1002 } ), ys );
	ASSERT_EQ( 3u, gWriterCalls.size() );
	// Call 1 is the middle piece, the strip's own vertices.
	EXPECT_EQ( 7u, gWriterCalls[1].context[0] );
	EXPECT_EQ( 44u, gWriterCalls[1].context[1] ) << "source stride";
	EXPECT_EQ( 44u, gWriterCalls[1].context[2] ) << "vertex stride";
	EXPECT_EQ( 9u, gWriterCalls[1].context[3] );
	EXPECT_EQ( 0u, gWriterCalls[1].first );
	EXPECT_EQ( 3u, gWriterCalls[1].count );

	// A writer with its own source gets a source stride of 0.
	const float own[4] = {};
	fRenderer.SetGeometryWriters( nullptr, 0 );
	const GeometryWriter sourced[1] = { Writer( GeometryWriter::kStockMask, 0, own ) };
	gWriterCalls.clear();
	fRenderer.SetGeometryWriters( sourced, 1 );
	// With a count of 0 the writer is called but its loop writes nothing, so the null pointers are
	// never used.
	fRenderer.WriteGeometry( nullptr, nullptr, 44, 0, 0, GeometryWriter::kStockMask );
	ASSERT_EQ( 1u, gWriterCalls.size() );
	EXPECT_EQ( 0u, gWriterCalls[0].context[1] );
	fRenderer.WriteGeometry( nullptr, nullptr, 44, 0, 0, GeometryWriter::kExtendedMask );
	EXPECT_EQ( 1u, gWriterCalls.size() ) << "a writer takes part only in copies its mask shares";
}

// Passing the same array in every frame must cost nothing and must not undo the table, so only a
// different array, an empty count or null changes it.
TEST_F( RendererTest, WriterTablesAreInstalledOnce )
{
	const GeometryWriter writers[2] = { Writer( 0x3, 0 ), Writer( 0x4, 4 ) };
	fRenderer.SetGeometryWriters( writers, 2 );
	ASSERT_EQ( 2u, fRenderer.GetGeometryWriters().size() );
	// The saved mask is what a writer gets back when a scope has taken components from it.
	EXPECT_EQ( 0x3, fRenderer.GetGeometryWriters()[0].saveMask ) << "each remembers its mask";
	{
		Renderer::GeometryWriterRAII scope( fRenderer );
		ASSERT_TRUE( fRenderer.AddGeometryWriter( Writer( 0x1, 8 ), false ) );
	}
	// The same array again changes nothing; an empty count empties the table; null installs
	// the default copy.
	const size_t before = fRenderer.GetGeometryWriters().size();
	fRenderer.SetGeometryWriters( writers, 2 );
	EXPECT_EQ( before, fRenderer.GetGeometryWriters().size() );
	fRenderer.SetGeometryWriters( writers, 0 );
	EXPECT_TRUE( fRenderer.GetGeometryWriters().empty() );
	fRenderer.SetGeometryWriters( nullptr, 0 );
	ASSERT_EQ( 1u, fRenderer.GetGeometryWriters().size() );
	EXPECT_EQ( GeometryWriter::CopyGeometryWriter().writer, fRenderer.GetGeometryWriters()[0].writer );
}

TEST_F( RendererTest, WritersAddedInAScopeLastOnlyForTheScope )
{
	const GeometryWriter writers[2] = { Writer( 0x3, 0 ), Writer( 0x4, 4 ) };
	fRenderer.SetGeometryWriters( writers, 2 );
	// Without a scope nothing would ever take the writer out again, so the addition is refused.
	EXPECT_FALSE( fRenderer.AddGeometryWriter( Writer( 0x1, 8 ), false ) ) << "outside a scope";
	EXPECT_FALSE( fRenderer.IsWriterScopeOpen() );

	// Runs twice because a mask cut in the first session and not restored would show up in the
	// second as a wrong starting point.
	for ( int session = 0; session < 2; ++session )
	{
		{
			Renderer::GeometryWriterRAII scope( fRenderer );
			EXPECT_TRUE( fRenderer.IsWriterScopeOpen() );
			// True keeps this writer at the end. The next one is added later and still has to go
			// in front of it.
			ASSERT_TRUE( fRenderer.AddGeometryWriter( Writer( 0x10, 12 ), true ) );
			ASSERT_TRUE( fRenderer.AddGeometryWriter( Writer( 0x5, 8 ), false ) );
			{
				Renderer::GeometryWriterRAII nested( fRenderer );
			}
			EXPECT_TRUE( fRenderer.IsWriterScopeOpen() ) << "a nested scope leaves the outer one open";

			// The inserted writer took its components from the writers before it and sits
			// before the writer kept last.
			const std::vector<GeometryWriter>& table = fRenderer.GetGeometryWriters();
			ASSERT_EQ( 4u, table.size() );
			// The inserted mask 0x5 takes its bits from those before it: 0x3 keeps 0x2, and 0x4
			// keeps nothing. Each component is thus written by one of them, and a writer left with
			// no bits stays in the table so that its mask can come back.
			EXPECT_EQ( 0x2, table[0].mask );
			EXPECT_EQ( 0x0, table[1].mask );
			EXPECT_EQ( 8, table[2].offset );
			EXPECT_EQ( 12, table[3].offset );
		}
		// Masks are back and the scope's writers are gone, in every session.
		const std::vector<GeometryWriter>& table = fRenderer.GetGeometryWriters();
		ASSERT_EQ( 2u, table.size() ) << "session " << session;
		EXPECT_EQ( 0x3, table[0].mask );
		EXPECT_EQ( 0x4, table[1].mask );
		EXPECT_FALSE( fRenderer.IsWriterScopeOpen() );
	}

	// The default copy survives a scope too.
	fRenderer.SetGeometryWriters( nullptr, 0 );
	{
		Renderer::GeometryWriterRAII scope( fRenderer );
		// Takes component 0x1 from the default copy for the scope; afterwards its mask must be
		// complete again.
		fRenderer.AddGeometryWriter( Writer( 0x1, 0 ), false );
	}
	ASSERT_EQ( 1u, fRenderer.GetGeometryWriters().size() );
	EXPECT_EQ( GeometryWriter::kAllMask, fRenderer.GetGeometryWriters()[0].mask );
}

// Vertex extensions and instancing

namespace
{

// A list of one attribute, given to the effect of the kit's program.
std::shared_ptr<FormatExtensionList> UseExtension( LumoraVertexAttribute attribute, RenderTest::TestEffect& effect )
{
	// The extension points at this function's own parameter, so the list has to be built before
	// the function returns.
	LumoraVertexExtension extension = { 0, 0, 0, 1, &attribute };
	std::shared_ptr<FormatExtensionList> list( FormatExtensionList::Build( nullptr, &extension ) );
	effect.fList = list;
	return list;
}

} // anonymous namespace

// One extension slot follows each vertex, so every batched vertex takes two slots of 44 bytes and
// the stride is 88.
TEST_F( RendererTest, ExtensionSlotsFollowEachBatchedVertex )
{
	RenderTest::TestEffect effect;
	const std::shared_ptr<FormatExtensionList> list = UseExtension( { "a_Extra", 1, 0, 3, 0, 0 }, effect );
	ASSERT_TRUE( list );
	ASSERT_EQ( 1u, list->ExtraVertexCount() );
	fProgram->SetShaderResource( &effect );

	Geometry* g = Make( Geometry::kTriangleStrip, 3, 0.f );
	Geometry::ExtensionBlock* block = g->EnsureExtension();
	block->SetExtensionList( list );
	block->UpdateData( false, 3 );
	for ( uint32_t i = 0; i < 3; ++i )
	{
		block->fExtendedVertexData[i].x = 500.f + float( i );
	}
	// A second geometry whose extended data is too short: zeros, never a read past its end.
	Geometry* shortData = Make( Geometry::kTriangleStrip, 3, 10.f );
	shortData->EnsureExtension()->SetExtensionList( list );
	// Room for one extended vertex where the strip has three, so vertices 1 and 2 have no data of
	// their own.
	shortData->GetExtensionBlock()->UpdateData( false, 1 );
	shortData->GetExtensionBlock()->fExtendedVertexData[0].x = 600.f;

	Begin();
	Insert( Data( g ) );
	Insert( Data( shortData ) );
	fRenderer.EndFrame();
	// The program lives as long as the fixture but the effect only as long as this function, so
	// the program must let go of it first.
	fProgram->SetShaderResource( nullptr );

	const Geometry* batch = LastBoundGeometry();
	// Pairs of vertex and extension slot. The repeated strip vertices take their extension data
	// with them: 0, 500 stands twice. In the short strip only vertex 10 has data, 600, and the
	// others get 0.
	EXPECT_EQ( ( std::vector<float>{ 0, 500, 0, 500, 1, 501, 2, 502, 2, 502, 10, 600, 10, 600, 11, 0, 12, 0, 12, 0 } ),
		Xs( batch, 0, 20 ) );
	const std::vector<RecordedCall> formats = Back().Of( C::kBindVertexFormat );
	ASSERT_EQ( 1u, formats.size() );
	EXPECT_EQ( 88, formats[0].b ) << "stride";
	EXPECT_EQ( 1, formats[0].d ) << "the reconciled list has the extension attribute";
	// The draw counts vertices and not slots: 5 + 5 - 1 = 9, although they fill 20 slots.
	EXPECT_EQ( ( std::vector<std::vector<int64_t>>{ { 0, 0, 9, kStrip } } ), Draws() );
}

TEST_F( RendererTest, InstanceDataIsCopiedForEachDraw )
{
	RenderTest::TestEffect effect;
	const std::shared_ptr<FormatExtensionList> list = UseExtension( { "a_Offset", 1, 0, 2, 0, 1 }, effect );
	ASSERT_TRUE( list );
	fProgram->SetShaderResource( &effect );

	Geometry* batched = Make( Geometry::kTriangleStrip, 4, 0.f );
	Geometry::ExtensionBlock* block = batched->EnsureExtension();
	block->SetExtensionList( list );
	block->fInstanceCount = 3;
	// Eight bytes for each instance: 24 for three here and 40 for five below. The fill values
	// differ, so the copies can be told apart.
	block->fInstanceData[0].assign( 24, 0x5A );
	Geometry* onGPU = Make( Geometry::kTriangles, 3, 0.f, true );
	onGPU->EnsureExtension()->SetExtensionList( list );
	onGPU->GetExtensionBlock()->fInstanceCount = 5;
	onGPU->GetExtensionBlock()->fInstanceData[0].assign( 40, 0x11 );

	Begin();
	// Inserted twice with nothing changed. Plain strips would join here, but an instanced draw
	// repeats all its vertices for every instance, so joining two would mix them.
	Insert( Data( batched ) );
	Insert( Data( batched ) );
	Insert( Data( onGPU ) );
	Insert( Data( onGPU ) );
	fRenderer.EndFrame();
	fProgram->SetShaderResource( nullptr );

	const std::vector<RecordedCall> instancing = Back().Of( C::kBindInstancing );
	ASSERT_EQ( 4u, instancing.size() ) << "instanced drawables never join, and each draw names its instances";
	EXPECT_EQ( 3, instancing[0].a );
	ASSERT_NE( nullptr, instancing[0].object );
	const uint8_t* copied = static_cast<const uint8_t*>( instancing[0].object );
	EXPECT_EQ( std::vector<uint8_t>( 24, 0x5A ), std::vector<uint8_t>( copied, copied + 24 ) );
	// The first draw is executed later, so its data must not be overwritten by the second.
	EXPECT_NE( instancing[0].object, instancing[1].object ) << "each draw has its own copy";
	EXPECT_EQ( 5, instancing[2].a );
	EXPECT_EQ( nullptr, instancing[2].object ) << "a geometry on the GPU has its own instance buffer";
	EXPECT_EQ( 4u, Draws().size() );
	// Every instancing command is followed by a vertex format before its draw.
	for ( size_t i = Back().Find( C::kBindInstancing ); i < Back().calls.size(); i = Back().Find( C::kBindInstancing, i + 1 ) )
	{
		// The instance data changes what the vertex format has to point at, so a draw that
		// followed directly would use the old one.
		EXPECT_LT( Back().Find( C::kBindVertexFormat, i ), Back().Find( C::kDraw, i ) );
	}
}

// Frame state and statistics

TEST_F( RendererTest, BeginFrameBindsTheFrameUniformsAndDefaultBlending )
{
	Begin();
	const RenderTest::RecordingCommandBuffer& back = Back();
	std::vector<int64_t> slots;
	for ( const RecordedCall& call : back.Of( C::kBindUniform ) )
	{
		slots.push_back( call.a );
		const Uniform* uniform = static_cast<const Uniform*>( call.object );
		// Slot 4 holds the frame time and slot 5 the time step, the values that Begin passes.
		if ( 4 == call.a ) { EXPECT_EQ( 2.f, uniform->GetValue() ); }
		if ( 5 == call.a ) { EXPECT_EQ( 0.5f, uniform->GetValue() ); }
		if ( 8 == call.a )
		{
			// Starting values that differ from the expected 0 and 1, so a GetValue that sets
			// nothing is noticed.
			float offset = -1.f, scale = 0.f;
			uniform->GetValue( offset, scale );
			EXPECT_EQ( 0.f, offset ) << "the screen's rows count up already";
			EXPECT_EQ( 1.f, scale );
		}
	}
	EXPECT_EQ( ( std::vector<int64_t>{ 4, 7, 5, 8 } ), slots );
	EXPECT_EQ( 1u, back.Count( C::kClearUserUniforms ) );
	ASSERT_EQ( 1u, back.Count( C::kSetBlendEnabled ) );
	EXPECT_EQ( 1, back.Of( C::kSetBlendEnabled )[0].a );
	const RecordedCall function = back.Of( C::kSetBlendFunction )[0];
	// One and one minus source alpha, for colour and alpha alike: the colours are taken as already
	// multiplied by alpha.
	EXPECT_EQ( ( std::vector<int64_t>{ BlendMode::kOne, BlendMode::kOneMinusSrcAlpha, BlendMode::kOne, BlendMode::kOneMinusSrcAlpha } ),
		( std::vector<int64_t>{ function.a, function.b, function.c, function.d } ) );
	EXPECT_EQ( RenderTypes::kAddEquation, back.Of( C::kSetBlendEquation )[0].a );
	EXPECT_EQ( 0.f, back.GetTransformedTime() - 2.f );
	fRenderer.EndFrame();
}

// Disabled is one of the equations. Going to it switches blending off, leaving it switches
// blending on again, and changing between two real equations touches only the equation.
TEST_F( RendererTest, BlendEquationsSwitchBlendingOffAndOn )
{
	Begin();
	RenderData data = Data( Make( Geometry::kTriangleStrip, 4, 0.f ) );
	data.fBlendEquation = RenderTypes::kDisabledEquation;
	Insert( data );
	data.fGeometry = Make( Geometry::kTriangleStrip, 4, 10.f );
	data.fBlendEquation = RenderTypes::kSubtractEquation;
	Insert( data );
	data.fGeometry = Make( Geometry::kTriangleStrip, 4, 20.f );
	data.fBlendEquation = RenderTypes::kAddEquation;
	Insert( data );
	fRenderer.EndFrame();
	std::vector<std::pair<int, int64_t>> sequence;
	for ( const RecordedCall& call : Back().calls )
	{
		if ( C::kSetBlendEnabled == call.op || C::kSetBlendEquation == call.op )
		{
			sequence.emplace_back( int( call.op ), call.a );
		}
	}
	const int on = C::kSetBlendEnabled;
	const int eq = C::kSetBlendEquation;
	// The first pair comes from BeginFrame. The last step, from subtract to add, has no switch, as
	// blending is already on.
	EXPECT_EQ( ( std::vector<std::pair<int, int64_t>>{ { on, 1 }, { eq, RenderTypes::kAddEquation },
		{ on, 0 }, { eq, RenderTypes::kDisabledEquation },
		{ on, 1 }, { eq, RenderTypes::kSubtractEquation },
		{ eq, RenderTypes::kAddEquation } } ), sequence );
}

// A strip waits in the batch after its insert. A setter has to record that draw before its own
// call, or the strip would be drawn with the state that comes after it.
TEST_F( RendererTest, StateSettersEndThePendingDraw )
{
	const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
	Renderer::ExtraClearOptions options;
	options.clearDepth = true;
	options.depthClearValue = 0.25f;
	options.clearStencil = true;
	options.stencilClearValue = 3;
	const struct
	{
		const char* name;
		std::function<void( Kit& )> set;
		C::Op recorded;
	}
	cases[] =
	{
		{ "viewport", []( Kit& k ) { k.fRenderer.SetViewport( 1, 2, 3, 4 ); }, C::kSetViewport },
		{ "scissor enabled", []( Kit& k ) { k.fRenderer.SetScissorEnabled( true ); }, C::kSetScissorEnabled },
		{ "scissor", []( Kit& k ) { k.fRenderer.SetScissor( 1, 2, 3, 4 ); }, C::kSetScissorRegion },
		{ "multisample", []( Kit& k ) { k.fRenderer.SetMultisampleEnabled( true ); }, C::kSetMultisampleEnabled },
		{ "frustum", [&identity]( Kit& k ) { k.fRenderer.SetFrustum( identity, identity ); }, C::kBindUniform },
		{ "clear", [&options]( Kit& k ) { k.fRenderer.Clear( 0.f, 0.f, 0.f, 1.f, &options ); }, C::kClear },
		{ "frame buffer", []( Kit& k ) { k.fRenderer.SetFrameBufferObject( k.Own( new FrameBufferObject( nullptr, k.fTextureB ) ) ); },
			C::kBindFrameBufferObject },
		{ "mask", []( Kit& k ) { k.fRenderer.PushMask( k.fMask, nullptr ); }, C::kBindTexture },
	};
	for ( const auto& c : cases )
	{
		Kit kit;
		RecordingRenderer& renderer = kit.fRenderer;
		kit.Begin();
		kit.Insert( kit.Data( kit.Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
		// The strip's draw is not recorded yet at this point, so both the draw and the change are
		// looked for from here on.
		const size_t mark = renderer.Back().calls.size();
		c.set( kit );
		const size_t draw = renderer.Back().Find( C::kDraw, mark );
		const size_t change = renderer.Back().Find( c.recorded, mark );
		EXPECT_LT( draw, change ) << c.name;
		// Makes sure that the change was recorded at all; the comparison before it shows only the
		// order.
		EXPECT_LT( change, renderer.Back().calls.size() ) << c.name;
		renderer.EndFrame();
		// The end of the frame must not draw the strip a second time.
		EXPECT_EQ( 1u, renderer.Back().Count( C::kDraw ) ) << c.name;
	}
}

TEST_F( RendererTest, FrameStateIsKept )
{
	// The matrices are stored by column, so -16, -16 in the last four values moves content left
	// and up by 16 units.
	const float view[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -16, -16, 0, 1 };
	float projection[16];
	// 128 x 64 units with y growing downwards, shown in 256 x 128 pixels, which makes two pixels
	// for each unit.
	CreateOrthoMatrix( 0.f, 128.f, 64.f, 0.f, -1.f, 1.f, projection );
	Begin();
	fRenderer.SetViewport( 0, 0, 256, 128 );
	fRenderer.SetFrustum( view, projection );
	fRenderer.SetScissorEnabled( true );
	// Content (16, 16) to (48, 32) moves to (0, 0) to (32, 16) by the view, then doubles to
	// window pixels; the window's y grows upwards.
	fRenderer.SetScissor( 16, 16, 32, 16 );
	const std::vector<RecordedCall> regions = Back().Of( C::kSetScissorRegion );
	ASSERT_EQ( 1u, regions.size() );
	// The moved region ends at y = 16, which is 32 pixels below the top. Counted from the bottom
	// it starts at 128 - 32 = 96.
	EXPECT_EQ( ( std::vector<int64_t>{ 0, 96, 64, 32 } ),
		( std::vector<int64_t>{ regions[0].a, regions[0].b, regions[0].c, regions[0].d } ) );

	// The view-projection uniform is projection x view.
	const std::vector<RecordedCall> uniforms = Back().Of( C::kBindUniform );
	const Uniform* viewProjection = static_cast<const Uniform*>( uniforms.back().object );
	EXPECT_EQ( 0, uniforms.back().a );
	float expected[16];
	Multiply4x4( projection, view, expected );
	EXPECT_EQ( 0, memcmp( expected, viewProjection->GetData(), sizeof( expected ) ) );

	int x, y, w, h;
	fRenderer.GetViewport( x, y, w, h );
	EXPECT_EQ( ( std::vector<int>{ 0, 0, 256, 128 } ), ( std::vector<int>{ x, y, w, h } ) );
	fRenderer.GetScissor( x, y, w, h );
	// The getter returns the region as it was set, in content units, and not the window pixels
	// that were recorded.
	EXPECT_EQ( ( std::vector<int>{ 16, 16, 32, 16 } ), ( std::vector<int>{ x, y, w, h } ) );
	float gotView[16], gotProjection[16];
	fRenderer.GetFrustum( gotView, gotProjection );
	EXPECT_EQ( 0, memcmp( view, gotView, sizeof( view ) ) );
	EXPECT_TRUE( fRenderer.GetScissorEnabled() );

	Renderer::ExtraClearOptions options;
	options.clearDepth = true;
	options.depthClearValue = 0.25f;
	fRenderer.Clear( 0.f, 0.5f, 0.f, 1.f, &options );
	const size_t depth = Back().Find( C::kClearDepth );
	// The depth value has to be set before the clear that uses it.
	EXPECT_LT( depth, Back().Find( C::kClear ) );
	EXPECT_EQ( 0.25f, Back().calls[depth].f[0] );
	// Stencil was not asked for in the options, so nothing may be recorded for it.
	EXPECT_EQ( 0u, Back().Count( C::kClearStencil ) );
	fRenderer.EndFrame();
}

// Binding a frame buffer also binds the fragment-position uniform for it: in a texture (A is
// 16 x 8) y is turned over, its rows counted from the texture's last one; on the screen it
// is left as it is.
TEST_F( RendererTest, FrameBufferObjectsAreCreatedWhenBound )
{
	FrameBufferObject* fbo = Own( new FrameBufferObject( nullptr, fTextureA ) );
	Begin();
	// Walks the uniform binds from the latest back to the first one in slot 8. It returns -1, -1
	// if there is none, which matches neither expected pair.
	auto fragCoordY = [this]() -> std::pair<float, float>
	{
		const std::vector<RecordedCall> binds = Back().Of( C::kBindUniform );
		for ( auto call = binds.rbegin(); call != binds.rend(); ++call )
		{
			if ( 8 != call->a ) { continue; }
			std::pair<float, float> value;
			static_cast<const Uniform*>( call->object )->GetValue( value.first, value.second );
			return value;
		}
		return { -1.f, -1.f };
	};
	fRenderer.SetFrameBufferObject( fbo );
	EXPECT_EQ( fbo, fRenderer.GetFrameBufferObject() );
	EXPECT_NE( nullptr, fbo->GetGPUResource() );
	// Binding the frame buffer also needs the texture it draws into, so that twin is created along
	// with it.
	EXPECT_NE( nullptr, fTextureA->GetGPUResource() );
	// Offset and scale of the position: y becomes 8 - y, with 8 being the texture's height and not
	// its width of 16.
	EXPECT_EQ( std::make_pair( 8.f, -1.f ), fragCoordY() );
	fRenderer.SetFrameBufferObject( nullptr );
	EXPECT_EQ( std::make_pair( 0.f, 1.f ), fragCoordY() );
	const std::vector<RecordedCall> binds = Back().Of( C::kBindFrameBufferObject );
	ASSERT_EQ( 2u, binds.size() );
	EXPECT_EQ( fbo, binds[0].object );
	EXPECT_EQ( nullptr, binds[1].object );
	fRenderer.EndFrame();
}

// The same drawables are run with the counters on and then off. Together they cover a joined
// strip, batched triangles, and lines, a loop and indexed triangles from the GPU.
TEST_F( RendererTest, StatisticsCountTheFrame )
{
	Geometry* lines = Make( Geometry::kLines, 4, 0.f, true );
	Geometry* loop = Make( Geometry::kLineLoop, 3, 0.f, true );
	Geometry* indexed = Make( Geometry::kIndexedTriangles, 4, 0.f, true, { 0, 1, 2, 1, 2, 3 } );
	for ( bool enabled : { true, false } )
	{
		fRenderer.SetStatisticsEnabled( enabled );
		Begin();
		Insert( Data( Make( Geometry::kTriangleStrip, 4, 0.f ) ) );
		Insert( Data( Make( Geometry::kTriangleStrip, 4, 10.f ) ) );
		RenderData triangles = Data( Make( Geometry::kTriangles, 6, 0.f ) );
		triangles.fFillTexture0 = fTextureB;
		Insert( triangles );
		Insert( Data( lines ) );
		Insert( Data( loop ) );
		Insert( Data( indexed ) );
		fRenderer.EndFrame();
		const Renderer::Statistics& s = fRenderer.GetFrameStatistics();
		if ( enabled )
		{
			// The two strips share a draw; the triangles, lines, loop and indexed geometry have
			// one each.
			EXPECT_EQ( 5u, s.fDrawCallCount );
			// The joined strip of 11 vertices counts its degenerate triangles: 11 - 2.
			EXPECT_EQ( 9u + 2u + 2u, s.fTriangleCount );
			// Four vertices make two separate lines, while a loop of three has three because it
			// closes itself.
			EXPECT_EQ( 2u + 3u, s.fLineCount );
			EXPECT_EQ( 4u, s.fGeometryBindCount ) << "the batch, then each geometry on the GPU";
			EXPECT_EQ( 1u, s.fProgramBindCount );
			EXPECT_EQ( 3u, s.fTextureBindCount ) << "A, B, and A again";
			EXPECT_EQ( 4u + 3u, s.fUniformBindCount ) << "four frame uniforms and a texel size per texture bind";
			EXPECT_GE( s.fPreparationTime, 0.f );
		}
		else
		{
			EXPECT_EQ( 0u, s.fDrawCallCount ) << "zeroed when enabled, not counted when disabled";
		}
		fRenderer.Swap();
		fRenderer.Render();
		Begin();
		if ( enabled )
		{
			EXPECT_EQ( 0u, fRenderer.GetFrameStatistics().fDrawCallCount ) << "BeginFrame zeroes";
		}
		fRenderer.EndFrame();
		fRenderer.Swap();
	}
}

TEST_F( RendererTest, TheRenderDataLimitIgnoresLaterDrawables )
{
	fRenderer.SetMaximumRenderDataCount( 1 );
	EXPECT_EQ( 1u, fRenderer.GetMaximumRenderDataCount() );
	Begin();
	// Separate triangles are not joined even with equal state, so each drawable that gets past the
	// limit shows up as its own draw.
	for ( int i = 0; i < 4; ++i )
	{
		RenderData data = Data( Make( Geometry::kTriangles, 3, float( i * 10 ) ) );
		Insert( data );
	}
	fRenderer.EndFrame();
	// The limit counts earlier drawables: the first two are drawn.
	EXPECT_EQ( ( std::vector<std::vector<int64_t>>{ { 0, 0, 3, kTriangles }, { 0, 3, 3, kTriangles } } ), Draws() );
	fRenderer.Swap();
	Begin();
	Insert( Data( Make( Geometry::kTriangles, 3, 0.f ) ) );
	fRenderer.EndFrame();
	EXPECT_EQ( 1u, Draws().size() ) << "the count starts again every frame";
}

TEST_F( RendererTest, TimeDependencyIsTalliedPerFrame )
{
	Begin();
	fRenderer.TallyTimeDependency( false );
	EXPECT_EQ( 0u, fRenderer.GetTimeDependencyCount() );
	fRenderer.TallyTimeDependency( true );
	fRenderer.TallyTimeDependency( true );
	EXPECT_EQ( 2u, fRenderer.GetTimeDependencyCount() );
	fRenderer.EndFrame();
	fRenderer.Swap();
	// The tally belongs to a single frame, and beginning the next one clears it.
	Begin();
	EXPECT_EQ( 0u, fRenderer.GetTimeDependencyCount() );
	fRenderer.EndFrame();

	// Unlike the tally, this flag is static and belongs to no single renderer or frame; only
	// asking for it resets it.
	Renderer::NoteProgramUsesTime();
	EXPECT_TRUE( Renderer::AddedUsesTime() );
	EXPECT_FALSE( Renderer::AddedUsesTime() ) << "answering clears it";
}

// 1000 strips of four take 6000 slots. The first frame does not know that yet and needs more than
// one draw; from the second on, the batch is large enough for all of them from the start.
TEST_F( RendererTest, ASteadyFrameOfOneStateIsOneDraw )
{
	std::vector<Geometry*> quads;
	for ( int i = 0; i < 1000; ++i )
	{
		quads.push_back( Make( Geometry::kTriangleStrip, 4, float( i ) ) );
	}
	std::vector<size_t> draws;
	std::vector<Geometry*> batches;
	for ( int frame = 0; frame < 4; ++frame )
	{
		Begin();
		for ( Geometry* quad : quads )
		{
			Insert( Data( quad ) );
		}
		fRenderer.EndFrame();
		draws.push_back( Back().Count( C::kDraw ) );
		batches.push_back( LastBoundGeometry() );
		// In the first frame the geometry bound last need not begin with quad 0, so its contents
		// are checked only from the second on.
		if ( frame > 0 )
		{
			EXPECT_EQ( ( std::vector<float>{ 0, 0, 1, 2, 3, 3 } ), Xs( batches.back(), 0, 6 ) ) << "frame " << frame;
			// Quad 999 starts at slot 999 x 6 = 5994, which shows that the single draw reaches the
			// end of the same batch.
			EXPECT_EQ( ( std::vector<float>{ 999, 999, 1000, 1001, 1002, 1002 } ), Xs( batches.back(), 5994, 6 ) );
		}
		fRenderer.Swap();
		fRenderer.Render();
	}
	EXPECT_GT( draws[0], 1u ) << "the first frame learns the size";
	EXPECT_EQ( ( std::vector<size_t>{ 1, 1, 1 } ), std::vector<size_t>( draws.begin() + 1, draws.end() ) );
	// One frame's batch is still to be rendered while the next is being filled, so the two must
	// not share vertices.
	EXPECT_NE( batches[1], batches[2] ) << "consecutive frames fill different geometries";
}
