// The CPU/GPU resource pairs and the renderer's create, update and destroy queues.
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_MCPUResourceObserver.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_Uniform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// Everything the fake GPU objects do, in order: "create geometry#1", "destroy texture#2", ...
std::vector<std::string> gEvents;

// Stands in for a GPU twin and only records calls. The text goes to a global list, so events can
// still be checked after the twin has been deleted.
class FakeGPUResource : public GPUResource
{
	public:
		FakeGPUResource( int id, const char* kind ) : fId( id ), fKind( kind ) {}

		void Create( CPUResource* ) override { Note( "create" ); }
		void Update( CPUResource* ) override { Note( "update" ); }
		void Destroy() override { Note( "destroy" ); }

	private:
		void Note( const char* what ) { gEvents.push_back( std::string( what ) + " " + fKind + "#" + std::to_string( fId ) ); }

		int fId;
		std::string fKind;
};

// A renderer whose factory makes fake twins numbered in creation order.
class FakeRenderer : public Renderer
{
	public:
		FakeRenderer() : Renderer( nullptr ), fNext( 1 ) {}

		// Uniforms return before a number is taken, so they leave no gap in the ids. The number is
		// given when the twin is made, during QueueCreate, not when Swap runs its create step.
		GPUResource* Create( const CPUResource* resource ) override
		{
			const char* kind = CPUResource::StringForType( resource->GetType() );
			if ( CPUResource::kUniform == resource->GetType() )
			{
				return nullptr;
			}
			// StringForType returns null for types without a name, and a std::string must not be
			// built from a null pointer, hence the fallback.
			return new FakeGPUResource( fNext++, kind ? kind : "video" );
		}

	private:
		int fNext;
};

class RecordingObserver : public MCPUResourceObserver
{
	public:
		void ReleaseResources() override
		{
			// Works on a copy, because a DetachResource call arriving during the loop erases from
			// fResources and would invalidate an iterator into it.
			std::vector<CPUResource*> copy( fResources.begin(), fResources.end() );
			for ( CPUResource* resource : copy )
			{
				resource->ReleaseGPUResource();
			}
		}
		// The set holds a resource once however often it is attached, while the counters record
		// each call.
		void AttachResource( CPUResource* resource ) override { fResources.insert( resource ); ++fAttaches; }
		void DetachResource( CPUResource* resource ) override { fResources.erase( resource ); ++fDetaches; }

		std::set<CPUResource*> fResources;
		int fAttaches = 0;
		int fDetaches = 0;
};

class ResourceQueueTest : public ::testing::Test
{
	protected:
		// The event list is global and shared by all tests in the process, so leftovers from one
		// would break the exact comparisons in the next.
		void SetUp() override { gEvents.clear(); }
};

} // anonymous namespace

TEST_F( ResourceQueueTest, SwapAppliesCreateThenUpdateThenDestroy )
{
	FakeRenderer renderer;
	// Allocated on the heap so that the test decides when the CPU side goes away, between two
	// swaps.
	Geometry* doomed = new Geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	renderer.QueueCreate( doomed );
	renderer.Swap();
	ASSERT_EQ( ( std::vector<std::string>{ "create geometry#1" } ), gEvents );
	gEvents.clear();

	// In the next frame: a new texture is created and invalidated, the old geometry is
	// invalidated and then destroyed on the CPU side.
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, Texture::kClampToEdge );
	renderer.QueueCreate( &texture );
	// Changing the filter invalidates the texture, which is what queues its update.
	texture.SetFilter( Texture::kNearest );
	// The twin outlives its CPU resource: deleting the geometry only queues the destruction, which
	// the next swap carries out.
	delete doomed;
	EXPECT_TRUE( gEvents.empty() ) << "nothing reaches the GPU before the swap";

	renderer.Swap();
	// The create has to come before the update, since an update needs the GPU objects to exist.
	// Destruction comes last.
	EXPECT_EQ( ( std::vector<std::string>{ "create texture#2", "update texture#2", "destroy geometry#1" } ), gEvents );
	// Swap must leave all three queues empty, or the next frame would repeat the requests on twins
	// that may be gone.
	EXPECT_EQ( 0u, renderer.GetCreateQueueSize() );
	EXPECT_EQ( 0u, renderer.GetUpdateQueueSize() );
	EXPECT_EQ( 0u, renderer.GetDestroyQueueSize() );
}

TEST_F( ResourceQueueTest, ResourceDestroyedBeforeItsFirstSwapIsDestroyedWithoutBeingTouched )
{
	FakeRenderer renderer;
	Geometry* geometry = new Geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	renderer.QueueCreate( geometry );
	geometry->Invalidate();
	geometry->Invalidate();
	ASSERT_EQ( 1u, renderer.GetCreateQueueSize() );
	// Repeated invalidation is not merged: two calls make two entries. Deleting the resource
	// therefore has to remove every matching entry, not just the first.
	ASSERT_EQ( 2u, renderer.GetUpdateQueueSize() );

	delete geometry; // its queued requests must not reach freed memory
	EXPECT_EQ( 0u, renderer.GetCreateQueueSize() );
	EXPECT_EQ( 0u, renderer.GetUpdateQueueSize() );

	renderer.Swap();
	// The twin was made by QueueCreate, so it still has to be destroyed, though neither its create
	// nor its update ran.
	EXPECT_EQ( ( std::vector<std::string>{ "destroy geometry#1" } ), gEvents );
}

TEST_F( ResourceQueueTest, InvalidateQueuesAnUpdateOnlyForAResourceWithATwin )
{
	FakeRenderer renderer;
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, Texture::kClampToEdge );
	// Before QueueCreate the texture has no renderer, so there is no queue to put the request in.
	texture.Invalidate();
	EXPECT_EQ( 0u, renderer.GetUpdateQueueSize() );
	EXPECT_EQ( nullptr, texture.GetRenderer() );

	renderer.QueueCreate( &texture );
	EXPECT_EQ( &renderer, texture.GetRenderer() );
	// The update can be queued while the create is still pending; one Swap then runs both in the
	// right order.
	texture.SetWrapX( Texture::kRepeat );
	EXPECT_EQ( 1u, renderer.GetUpdateQueueSize() );
	renderer.Swap();
	EXPECT_EQ( ( std::vector<std::string>{ "create texture#1", "update texture#1" } ), gEvents );
}

TEST_F( ResourceQueueTest, UniformsNeverGetATwin )
{
	FakeRenderer renderer;
	Uniform uniform( nullptr, Uniform::kVec4 );
	// The factory returns null for a uniform, and QueueCreate then leaves the resource without a
	// renderer and queues nothing. The later Invalidate therefore has no effect.
	renderer.QueueCreate( &uniform );
	EXPECT_EQ( nullptr, uniform.GetGPUResource() );
	EXPECT_EQ( nullptr, uniform.GetRenderer() );
	EXPECT_EQ( 0u, renderer.GetCreateQueueSize() );
	uniform.Invalidate();
	EXPECT_EQ( 0u, renderer.GetUpdateQueueSize() );
}

TEST_F( ResourceQueueTest, ReleaseGPUResourceDeletesTheTwinAtOnceAndDropsPendingRequests )
{
	FakeRenderer renderer;
	Geometry geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	renderer.QueueCreate( &geometry );
	geometry.Invalidate();
	// No Swap follows, so the event shows that the release acts at once. It must also drop the
	// pending create and update, which would otherwise reach a deleted twin.
	geometry.ReleaseGPUResource();
	EXPECT_EQ( ( std::vector<std::string>{ "destroy geometry#1" } ), gEvents );
	EXPECT_EQ( nullptr, geometry.GetGPUResource() );
	EXPECT_EQ( 0u, renderer.GetCreateQueueSize() );
	EXPECT_EQ( 0u, renderer.GetUpdateQueueSize() );

	// The next bind creates it again.
	gEvents.clear();
	// A released resource can be used again; it gets a new twin, numbered 2.
	renderer.QueueCreate( &geometry );
	renderer.Swap();
	EXPECT_EQ( ( std::vector<std::string>{ "create geometry#2" } ), gEvents );
}

TEST_F( ResourceQueueTest, ObserverSeesEveryTwinAndReleasesThemTogether )
{
	// Declared before the resources so that it is destroyed after them, since their destructors
	// still need its queues.
	FakeRenderer renderer;
	RecordingObserver* observer = new RecordingObserver;
	renderer.SetCPUResourceObserver( observer ); // owned by the renderer

	Geometry geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, Texture::kClampToEdge );
	renderer.QueueCreate( &geometry );
	renderer.QueueCreate( &texture );
	renderer.Swap();
	EXPECT_EQ( 2u, observer->fResources.size() );

	gEvents.clear();
	{
		Geometry gone( nullptr, Geometry::kTriangles, 3, 0, true );
		// This twin takes number 3 and is left waiting in the destroy queue when the block ends.
		renderer.QueueCreate( &gone );
	}
	EXPECT_EQ( 2u, observer->fResources.size() ) << "a destroyed resource detaches itself";

	// Covers both groups: the twins of the two live resources, through the observer, and twin 3
	// from the destroy queue.
	renderer.ReleaseGPUResources();
	std::vector<std::string> sorted = gEvents;
	// The observer's set is ordered by address, so the release order can differ between runs and
	// has to be sorted before comparing.
	std::sort( sorted.begin(), sorted.end() );
	EXPECT_EQ( ( std::vector<std::string>{ "destroy geometry#1", "destroy geometry#3", "destroy texture#2" } ), sorted );
	EXPECT_EQ( nullptr, geometry.GetGPUResource() );
	EXPECT_EQ( nullptr, texture.GetGPUResource() );
	EXPECT_EQ( 0u, renderer.GetDestroyQueueSize() );
}

TEST_F( ResourceQueueTest, ASecondObserverIsIgnored )
{
	// Declared before the geometry so that both observers outlive it.
	RecordingObserver first, second;
	Geometry geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	// Attaching null is accepted and leaves the place free for a real observer.
	geometry.AttachObserver( nullptr );
	EXPECT_EQ( nullptr, geometry.GetObserver() );
	geometry.AttachObserver( &first );
	geometry.AttachObserver( &second );
	EXPECT_EQ( &first, geometry.GetObserver() );
	// The first observer stays until DetachObserver is called, and the second one is not even told
	// about the attempt.
	EXPECT_EQ( 1, first.fAttaches );
	EXPECT_EQ( 0, second.fAttaches );
	geometry.DetachObserver();
	EXPECT_EQ( 1, first.fDetaches );
	EXPECT_EQ( nullptr, geometry.GetObserver() );
}

TEST_F( ResourceQueueTest, WithoutObserverTwinsAreStillMadeAndReleaseOnlyEmptiesTheDestroyQueue )
{
	FakeRenderer renderer;
	Geometry geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	renderer.QueueCreate( &geometry );
	renderer.Swap();
	gEvents.clear();
	{
		Geometry gone( nullptr, Geometry::kTriangles, 3, 0, true );
		renderer.QueueCreate( &gone );
	}
	renderer.ReleaseGPUResources();
	// With no observer the renderer has no list of live resources to release, so only the queued
	// twin 2 goes and the live geometry keeps its twin.
	EXPECT_EQ( ( std::vector<std::string>{ "destroy geometry#2" } ), gEvents );
	EXPECT_NE( nullptr, geometry.GetGPUResource() );
}

TEST_F( ResourceQueueTest, AResourceWithoutRendererDeletesAnUnqueuedTwin )
{
	// A twin attached by hand (never queued) holds no GPU objects and is simply deleted.
	Geometry* geometry = new Geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	geometry->SetGPUResource( new FakeGPUResource( 7, "geometry" ) );
	delete geometry;
	// Without a renderer there is no destroy queue, so the twin is deleted directly. A call to its
	// Destroy would have left "destroy geometry#7" here.
	EXPECT_TRUE( gEvents.empty() );
}

TEST_F( ResourceQueueTest, FrameBufferObjectMarksItsTextureAsTarget )
{
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, Texture::kClampToEdge );
	EXPECT_FALSE( texture.IsTarget() );
	// The constructor itself marks the texture, so the mark is there before any swap. The texture
	// is declared first and so outlives both frame buffer objects.
	FrameBufferObject fbo( nullptr, &texture );
	EXPECT_TRUE( texture.IsTarget() );
	EXPECT_EQ( &texture, fbo.GetTexture() );
	EXPECT_EQ( CPUResource::kFrameBufferObject, fbo.GetType() );
	// Without an options argument only colour is on.
	EXPECT_EQ( 0, fbo.GetExtraOptions().depth );
	EXPECT_EQ( 0, fbo.GetExtraOptions().stencil );
	EXPECT_EQ( 1, fbo.GetExtraOptions().color );

	FrameBufferObject::ExtraOptions options;
	options.depth = 1;
	options.color = 0;
	// The second object shares the same texture but keeps its own options.
	FrameBufferObject withOptions( nullptr, &texture, &options );
	EXPECT_EQ( 1, withOptions.GetExtraOptions().depth );
	EXPECT_EQ( 0, withOptions.GetExtraOptions().color );
}

TEST( ResourceTypeTest, StringForType )
{
	// Only types 0 to 4 have names. The other values, including negative and far too large ones,
	// must give null instead of reading outside the names.
	const struct { int type; const char* name; } cases[] =
	{
		{ 0, "fbo" }, { 1, "geometry" }, { 2, "program" }, { 3, "texture" }, { 4, "uniform" },
		{ 5, nullptr }, { 6, nullptr }, { 1000, nullptr }, { -1, nullptr }
	};
	for ( const auto& c : cases )
	{
		const char* name = CPUResource::StringForType( CPUResource::ResourceType( c.type ) );
		if ( c.name )
		{
			// An assertion rather than an expectation, so a missing name ends the test before the
			// strings are compared.
			ASSERT_NE( nullptr, name ) << c.type;
			EXPECT_STREQ( c.name, name ) << c.type;
		}
		else
		{
			EXPECT_EQ( nullptr, name ) << c.type;
		}
	}
}
