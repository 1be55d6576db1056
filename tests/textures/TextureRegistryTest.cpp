// The texture registry: loading and sharing image files, names, retained textures, the
// update, preload and teardown queues, built-in textures and the texture-memory count.
#include "TextureTestSupport.h"

#include "Core/Rtt_String.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "renderer/Rtt_Texture.h"
#include "renderer/Rtt_VideoTexture.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Rtt;
using namespace TextureTest;

namespace
{

typedef TextureRegistry::Resource Resource;

// A resource of any kind that records its Render and Teardown calls in a shared list.
class KindResource : public TextureResource
{
	public:
		KindResource( TextureRegistry& registry, U32 kind, std::vector< std::string >* calls = nullptr )
		:	TextureResource( registry, nullptr, nullptr, kind ), fCalls( calls ) {}

		void Render( Renderer& ) override { Note( "render " ); }
		void Teardown() override { Note( "teardown " ); }

		// Called from Render: what happens when a texture queues itself again.
		std::function< void() > onRender;

	private:
		void Note( const char* what )
		{
			if ( fCalls ) { fCalls->push_back( what + GetName() ); }
			if ( onRender && 0 == strcmp( what, "render " ) ) { onRender(); }
		}

		std::vector< std::string >* fCalls;
};

Resource Named( TextureRegistry& registry, const char* name, U32 kind, std::vector< std::string >* calls = nullptr )
{
	Resource resource( new KindResource( registry, kind, calls ) );
	registry.Insert( name, resource );
	return resource;
}

// A bitmap that records the properties set on it.
class ProbeBitmap : public BufferBitmap
{
	public:
		ProbeBitmap( U32 w, U32 h ) : BufferBitmap( nullptr, w, h, kRGBA, kUprightOrientation ) {}
		void SetProperty( U8 mask, bool value ) override
		{
			if ( value ) { fSet |= mask; }
			BufferBitmap::SetProperty( mask, value );
		}
		U8 fSet = 0;
};

} // namespace

// ----------------------------------------------------------------------------
// Loading and sharing
// ----------------------------------------------------------------------------

TEST_F( RegistryTest, SameFileIsSharedWhileInUseAndDecodedAgainAfterwards )
{
	WritePng( ResourcePath( "a.png" ), 4, 2 );
	const std::string path = ResourcePath( "a.png" );

	Resource first = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	Resource second = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	ASSERT_TRUE( first.NotNull() );
	EXPECT_EQ( first.Get(), second.Get() );
	EXPECT_EQ( 1, fHost->Decodes( path ) );
	EXPECT_EQ( path, first->GetName() );
	EXPECT_EQ( 4u, first->GetWidth() );
	EXPECT_EQ( 2u, first->GetHeight() );
	EXPECT_EQ( (U32)TextureResource::kImage, first->GetKind() );
	EXPECT_EQ( first.Get(), fRegistry->FindByName( path.c_str() ).Get() );

	// The registry's own entry does not keep the image: after both users let go, the
	// texture goes to the deferred release and the next load decodes the file again.
	Texture* texture = first->GetTexture();
	first.Reset();
	EXPECT_TRUE( fHost->released.empty() );
	second.Reset();
	ASSERT_EQ( 1u, fHost->released.size() );
	EXPECT_EQ( texture, fHost->released[0] );
	EXPECT_TRUE( fRegistry->FindByName( path.c_str() ).IsNull() );

	Resource again = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	ASSERT_TRUE( again.NotNull() );
	EXPECT_EQ( 2, fHost->Decodes( path ) );
}

TEST_F( RegistryTest, FilesAreKeptApartByDirectoryAndPath )
{
	WritePng( ResourcePath( "same.png" ), 2, 2 );
	WritePng( fHost->directories[MPlatform::kDocumentsDir] + "/same.png", 8, 8 );

	Resource resource = fRegistry->FindOrLoad( nullptr, "same.png", MPlatform::kResourceDir, 0, false );
	Resource documents = fRegistry->FindOrLoad( nullptr, "same.png", MPlatform::kDocumentsDir, 0, false );
	ASSERT_TRUE( resource.NotNull() );
	ASSERT_TRUE( documents.NotNull() );
	EXPECT_NE( resource.Get(), documents.Get() );
	EXPECT_EQ( 2u, resource->GetWidth() );
	EXPECT_EQ( 8u, documents->GetWidth() );

	// A full path with the "name is the path" directory finds the same cached texture.
	Resource byPath = fRegistry->FindOrLoad( nullptr, ResourcePath( "same.png" ).c_str(), TextureRegistry::kPathIsFileName, 0, false );
	EXPECT_EQ( resource.Get(), byPath.Get() );
	EXPECT_EQ( 1, fHost->Decodes( ResourcePath( "same.png" ) ) );
}

TEST_F( RegistryTest, FilesThatCannotBeFoundOrDecoded )
{
	lua_State* L = luaL_newstate();
	FILE* f = fopen( ResourcePath( "broken.png" ).c_str(), "wb" );
	ASSERT_NE( nullptr, f );
	fputs( "not an image", f );
	fclose( f );
	// The registry reports what it cannot find; a file it finds but cannot decode is the
	// platform's to report.
	fHost->factory = []( const char*, bool ) -> BitmapSource* { return nullptr; };

	struct Case { const char* name; int directory; const char* warning; };
	const Case cases[] =
	{
		{ "missing.png", MPlatform::kResourceDir, "WARNING: Failed to find image 'missing.png'\n" },
		{ "", MPlatform::kResourceDir, "WARNING: Failed to find image ''\n" },
		{ nullptr, MPlatform::kResourceDir, "WARNING: Failed to find image ''\n" },
		{ "missing.png", MPlatform::kCachesDir, "WARNING: Failed to find image 'missing.png'\n" }, // no such directory here
		{ "missing.png", 99, "WARNING: Failed to find image 'missing.png'\n" },
		{ "missing.png", -7, "WARNING: Failed to find image 'missing.png'\n" },
		{ "broken.png", MPlatform::kResourceDir, "" },
		// Virtual textures are only looked up: an unknown name is no error.
		{ "lumora://FBOgo_1", MPlatform::kVirtualTexturesDir, "" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name ? c.name : "(null)" );
		LogCapture log;
		EXPECT_TRUE( fRegistry->FindOrLoad( L, c.name, c.directory, 0, false ).IsNull() );
		EXPECT_EQ( c.warning, log.Text() );
	}
	EXPECT_EQ( 1, fHost->Decodes( ResourcePath( "broken.png" ) ) );
	lua_close( L );
}

TEST_F( RegistryTest, VirtualTexturesAreFoundByName )
{
	Resource canvas = Named( *fRegistry, "lumora://FBOgo_1", TextureResource::kCanvas );
	EXPECT_EQ( canvas.Get(), fRegistry->FindOrLoad( nullptr, "lumora://FBOgo_1", MPlatform::kVirtualTexturesDir, 0, false ).Get() );
	canvas.Reset();
	EXPECT_TRUE( fRegistry->FindOrLoad( nullptr, "lumora://FBOgo_1", MPlatform::kVirtualTexturesDir, 0, false ).IsNull() );
}

TEST_F( RegistryTest, ImageVariantForTheContentScale )
{
	WritePng( ResourcePath( "hero.png" ), 16, 16 );
	WritePng( ResourcePath( "hero@2x.png" ), 32, 32 );
	WritePng( ResourcePath( "plain.png" ), 8, 8 );
	fHost->imageSuffix = "@2x";
	lua_State* L = luaL_newstate();

	// Asked for: the variant is loaded, cached under its own path and flagged.
	Resource hero = fRegistry->FindOrLoad( L, "hero.png", MPlatform::kResourceDir, TextureRegistry::kImageSuffixFlag, false );
	ASSERT_TRUE( hero.NotNull() );
	EXPECT_EQ( ResourcePath( "hero@2x.png" ), hero->GetName() );
	EXPECT_EQ( 32u, hero->GetWidth() );
	EXPECT_TRUE( hero->GetTexture()->IsScaled() );
	EXPECT_TRUE( hero->GetBitmap()->IsProperty( BitmapSource::kImageSuffix ) );

	// Not asked for: the file itself.
	Resource base = fRegistry->FindOrLoad( L, "hero.png", MPlatform::kResourceDir, 0, false );
	ASSERT_TRUE( base.NotNull() );
	EXPECT_EQ( 16u, base->GetWidth() );
	EXPECT_FALSE( base->GetTexture()->IsScaled() );

	// No variant on disk: the file itself, not flagged.
	Resource plain = fRegistry->FindOrLoad( L, "plain.png", MPlatform::kResourceDir, TextureRegistry::kImageSuffixFlag, false );
	ASSERT_TRUE( plain.NotNull() );
	EXPECT_EQ( ResourcePath( "plain.png" ), plain->GetName() );
	EXPECT_FALSE( plain->GetTexture()->IsScaled() );

	// The registry takes the suffixed name the display gives; when no such file can be
	// found, the warning names that variant.
	fHost->forcedVariant = "hero@9x.png";
	{
		LogCapture log;
		EXPECT_TRUE( fRegistry->FindOrLoad( L, "hero.png", MPlatform::kResourceDir, TextureRegistry::kImageSuffixFlag, false ).IsNull() );
		EXPECT_EQ( "WARNING: Failed to find image 'hero@9x.png'\n", log.Text() );
	}
	lua_close( L );
}

TEST_F( RegistryTest, LoadedBitmapsTakeTheDisplaySettingsAndTheFlags )
{
	WritePng( ResourcePath( "a.png" ), 2, 2 );
	fHost->defaults.magFilter = 1;
	fHost->defaults.minFilter = 0;
	fHost->defaults.wrapX = 2;
	fHost->defaults.wrapY = 1;
	ProbeBitmap* made = nullptr;
	fHost->factory = [&made]( const char*, bool ) -> BitmapSource* { return made = new ProbeBitmap( 2, 2 ); };

	struct Case { U32 flags; U8 set; };
	const Case cases[] = { { 0, 0 }, { 0x2, 0x2 }, { 0x1 | 0x4, 0x5 }, { 0xF, 0xF }, { 0xF0, 0 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.flags );
		Resource resource = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, c.flags, false );
		ASSERT_TRUE( resource.NotNull() );
		ASSERT_EQ( made, resource->GetBitmap() );
		EXPECT_EQ( c.set, made->fSet );
		EXPECT_EQ( 1, made->GetMagFilter() );
		EXPECT_EQ( 0, made->GetMinFilter() );
		EXPECT_EQ( 2, made->GetWrapX() );
		EXPECT_EQ( 1, made->GetWrapY() );
		EXPECT_EQ( Texture::kMirroredRepeat, resource->GetTexture()->GetWrapX() );
	}
}

TEST_F( RegistryTest, MasksAreDecodedAsGrey )
{
	WritePng( ResourcePath( "mask.png" ), 3, 3 );
	Resource mask = fRegistry->FindOrLoad( nullptr, "mask.png", MPlatform::kResourceDir, 0, true );
	ASSERT_TRUE( mask.NotNull() );
	EXPECT_EQ( BitmapSource::kMask, mask->GetBitmap()->GetFormat() );
	EXPECT_EQ( Texture::kLuminance, mask->GetTexture()->GetFormat() );
}

// ----------------------------------------------------------------------------
// Bitmaps from platform code
// ----------------------------------------------------------------------------

TEST_F( RegistryTest, RegisteredBitmaps )
{
	EXPECT_TRUE( fRegistry->RegisterBitmap( nullptr, true ).IsNull() );

	BufferBitmap* bitmap = new BufferBitmap( fAllocator, 2, 2, BitmapSource::kRGBA, 1 );
	Resource cached = fRegistry->RegisterBitmap( bitmap, true );
	ASSERT_TRUE( cached.NotNull() );
	char key[32];
	snprintf( key, sizeof( key ), "%p", (void*)bitmap );
	EXPECT_EQ( key, cached->GetName() );
	EXPECT_EQ( bitmap, cached->GetBitmap() );
	// The same bitmap again is the same resource (which owns it).
	EXPECT_EQ( cached.Get(), fRegistry->RegisterBitmap( bitmap, true ).Get() );

	Resource uncached = fRegistry->RegisterBitmap( new BufferBitmap( fAllocator, 1, 1, BitmapSource::kMask, 1 ), false );
	ASSERT_TRUE( uncached.NotNull() );
	EXPECT_EQ( "", uncached->GetName() );
	EXPECT_FALSE( uncached->GetTexture()->IsScaled() );
}

// ----------------------------------------------------------------------------
// Built-in textures
// ----------------------------------------------------------------------------

TEST_F( RegistryTest, WhiteTexture )
{
	Resource white = fRegistry->GetDefault();
	ASSERT_TRUE( white.NotNull() );
	Texture* texture = white->GetTexture();
	EXPECT_EQ( 1u, texture->GetWidth() );
	EXPECT_EQ( 1u, texture->GetHeight() );
	EXPECT_EQ( Texture::kRGBA, texture->GetFormat() );
	ASSERT_EQ( 4u, texture->GetSizeInBytes() );
	const uint8_t* data = texture->GetData();
	ASSERT_NE( nullptr, data );
	for ( int i = 0; i < 4; i++ ) { EXPECT_EQ( 255, data[i] ) << i; }

	// Cached while alive, made again afterwards.
	EXPECT_EQ( white.Get(), fRegistry->GetDefault().Get() );
	white.Reset();
	EXPECT_EQ( 1u, fHost->released.size() );
	EXPECT_TRUE( fRegistry->GetDefault().NotNull() );
}

TEST_F( RegistryTest, ContainerMask )
{
	Resource mask = fRegistry->GetContainerMask();
	ASSERT_TRUE( mask.NotNull() );
	BitmapSource* bitmap = mask->GetBitmap();
	ASSERT_NE( nullptr, bitmap );
	EXPECT_EQ( 8u, bitmap->Width() );
	EXPECT_EQ( 8u, bitmap->Height() );
	EXPECT_EQ( BitmapSource::kMask, bitmap->GetFormat() );
	EXPECT_EQ( 1, bitmap->GetOrientation() );
	EXPECT_EQ( 1, bitmap->GetMagFilter() );
	EXPECT_EQ( 1, bitmap->GetMinFilter() );
	EXPECT_EQ( Texture::kNearest, mask->GetTexture()->GetFilter() );

	const U8* bits = static_cast< const U8* >( bitmap->GetBits( nullptr ) );
	ASSERT_NE( nullptr, bits );
	for ( int y = 0; y < 8; y++ )
	{
		for ( int x = 0; x < 8; x++ )
		{
			const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
			EXPECT_EQ( inside ? 255 : 0, bits[y * 8 + x] ) << x << "," << y;
		}
	}
	EXPECT_EQ( mask.Get(), fRegistry->GetContainerMask().Get() );
}

TEST_F( RegistryTest, CameraTexture )
{
	fRegistry->SetVideoSource( 1 );
	Resource video = fRegistry->GetVideoTexture();
	ASSERT_TRUE( video.NotNull() );
	VideoTexture* texture = static_cast< VideoTexture* >( video->GetTexture() );
	EXPECT_EQ( CPUResource::kVideoTexture, texture->GetType() );
	EXPECT_EQ( 1, texture->GetSource() );
	fRegistry->SetVideoSource( 2 );
	EXPECT_EQ( 2, texture->GetSource() );
	EXPECT_EQ( video.Get(), fRegistry->GetVideoTexture().Get() );

	// A camera texture made later starts on the chosen camera.
	video.Reset();
	fRegistry->SetVideoSource( 0 );
	Resource again = fRegistry->GetVideoTexture();
	EXPECT_EQ( 0, static_cast< VideoTexture* >( again->GetTexture() )->GetSource() );
}

TEST_F( RegistryTest, CaptureTexturesAreNeitherNamedNorCached )
{
	Resource capture = fRegistry->CreateForCapture( 64, 32, Texture::kRGBA, Texture::kLinear, Texture::kRepeat, false );
	ASSERT_TRUE( capture.NotNull() );
	EXPECT_EQ( "", capture->GetName() );
	EXPECT_EQ( nullptr, capture->GetBitmap() );
	EXPECT_EQ( 64u, capture->GetWidth() );
	EXPECT_EQ( Texture::kRepeat, capture->GetTexture()->GetWrapY() );
	EXPECT_NE( capture.Get(), fRegistry->CreateForCapture( 64, 32, Texture::kRGBA, Texture::kLinear, Texture::kRepeat, false ).Get() );
}

// ----------------------------------------------------------------------------
// Retained textures and the queues
// ----------------------------------------------------------------------------

TEST_F( RegistryTest, RetainedTexturesLiveUntilReleased )
{
	Resource canvas = Named( *fRegistry, "lumora://FBOgo_1", TextureResource::kCanvas );
	KindResource* raw = static_cast< KindResource* >( canvas.Get() );
	fRegistry->Retain( canvas );
	canvas.Reset();
	EXPECT_EQ( raw, fRegistry->FindByName( "lumora://FBOgo_1" ).Get() );

	// releaseSelf: the last reference goes, the name is no longer found.
	raw->ReleaseSelf();
	EXPECT_TRUE( fRegistry->FindByName( "lumora://FBOgo_1" ).IsNull() );
	EXPECT_FALSE( fRegistry->Release( "lumora://FBOgo_1" ) );

	// Unnamed or empty resources are not retained.
	Resource unnamed( new KindResource( *fRegistry, TextureResource::kCanvas ) );
	fRegistry->Retain( unnamed );
	fRegistry->Retain( Resource() );
	EXPECT_FALSE( fRegistry->IsRetained( "" ) );
}

TEST_F( RegistryTest, ReleaseByKind )
{
	const char* names[] = { "image", "canvas", "capture", "external" };
	const U32 kinds[] = { TextureResource::kImage, TextureResource::kCanvas, TextureResource::kCapture, TextureResource::kExternal };

	struct Case { U32 kind; bool kept[4]; };
	const Case cases[] =
	{
		{ TextureResource::kCanvas, { true, false, true, true } },
		{ TextureResource::kCapture, { true, true, false, true } },
		{ TextureResource::kImage, { false, true, true, true } },
		{ TextureResource::kAnyKind, { false, false, false, false } },
		{ 9, { true, true, true, true } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.kind );
		for ( int i = 0; i < 4; i++ ) { fRegistry->Retain( Named( *fRegistry, names[i], kinds[i] ) ); }
		fRegistry->ReleaseByType( c.kind );
		for ( int i = 0; i < 4; i++ )
		{
			EXPECT_EQ( c.kept[i], fRegistry->IsRetained( names[i] ) ) << names[i];
			EXPECT_EQ( c.kept[i], fRegistry->FindByName( names[i] ).NotNull() ) << names[i];
		}
		fRegistry->ReleaseByType( TextureResource::kAnyKind );
	}
}

TEST_F( RegistryTest, UpdatesRunInNameOrderOncePerQueueing )
{
	std::vector< std::string > calls;
	Resource b = Named( *fRegistry, "b", TextureResource::kCanvas, &calls );
	Resource a = Named( *fRegistry, "a", TextureResource::kCanvas, &calls );
	fRegistry->Retain( Named( *fRegistry, "c", TextureResource::kCanvas, &calls ) ); // kept by the registry only
	Resource gone = Named( *fRegistry, "d", TextureResource::kCanvas, &calls );
	gone.Reset();

	// A texture that asks again while rendering is rendered again in the next pass.
	static_cast< KindResource* >( a.Get() )->onRender = [this]() { fRegistry->QueueUpdate( "a" ); };

	for ( const char* name : { "d", "c", "b", "a", "b", "unknown" } ) { fRegistry->QueueUpdate( name ); }
	fRegistry->UpdateTextures( *fRenderer );
	EXPECT_EQ( ( std::vector< std::string >{ "render a", "render b", "render c" } ), calls );

	calls.clear();
	fRegistry->UpdateTextures( *fRenderer );
	EXPECT_EQ( ( std::vector< std::string >{ "render a" } ), calls );

	// Once it stops asking, its last request is served and nothing more.
	static_cast< KindResource* >( a.Get() )->onRender = nullptr;
	calls.clear();
	fRegistry->UpdateTextures( *fRenderer );
	fRegistry->UpdateTextures( *fRenderer );
	EXPECT_EQ( ( std::vector< std::string >{ "render a" } ), calls );
}

TEST_F( RegistryTest, TeardownRunsOnceForTheQueuedNames )
{
	std::vector< std::string > calls;
	Resource x = Named( *fRegistry, "x", TextureResource::kExternal, &calls );
	Resource y = Named( *fRegistry, "y", TextureResource::kExternal, &calls );
	Resource z = Named( *fRegistry, "z", TextureResource::kExternal, &calls );
	for ( const char* name : { "z", "x", "y", "missing" } ) { fRegistry->QueueTeardown( name ); }
	fRegistry->UnqueueTeardown( "y" );

	fRegistry->Teardown();
	EXPECT_EQ( ( std::vector< std::string >{ "teardown x", "teardown z" } ), calls );
	calls.clear();
	fRegistry->Teardown();
	EXPECT_TRUE( calls.empty() );
}

TEST_F( RegistryTest, PreloadQueuesGPUCreationOnce )
{
	WritePng( ResourcePath( "a.png" ), 2, 2 );
	WritePng( ResourcePath( "b.png" ), 2, 2 );
	WritePng( ResourcePath( "c.png" ), 2, 2 );

	// Without the display default nothing is queued by loading.
	Resource a = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	fRegistry->Preload( *fRenderer );
	EXPECT_EQ( 0u, fRenderer->GetCreateQueueSize() );
	EXPECT_EQ( nullptr, a->GetTexture()->GetGPUResource() );

	// With it, new images are queued; one that died meanwhile is skipped.
	fHost->defaults.preloadTextures = true;
	Resource b = fRegistry->FindOrLoad( nullptr, "b.png", MPlatform::kResourceDir, 0, false );
	fRegistry->FindOrLoad( nullptr, "c.png", MPlatform::kResourceDir, 0, false ); // dropped at once
	fRegistry->Preload( *fRenderer );
	EXPECT_EQ( 1u, fRenderer->GetCreateQueueSize() );
	EXPECT_NE( nullptr, b->GetTexture()->GetGPUResource() );

	// preload() by name: a known texture without a twin is queued, one with a twin is not,
	// and names the registry no longer knows do nothing.
	fRegistry->QueuePreload( a->GetName().c_str() );
	fRegistry->QueuePreload( b->GetName().c_str() );
	fRegistry->QueuePreload( ResourcePath( "c.png" ).c_str() );
	fRegistry->QueuePreload( "nothing" );
	fRegistry->Preload( *fRenderer );
	EXPECT_EQ( 2u, fRenderer->GetCreateQueueSize() );
	EXPECT_NE( nullptr, a->GetTexture()->GetGPUResource() );

	// The queue is emptied by a pass.
	fRegistry->Preload( *fRenderer );
	EXPECT_EQ( 2u, fRenderer->GetCreateQueueSize() );
}

// ----------------------------------------------------------------------------
// Release and texture memory
// ----------------------------------------------------------------------------

TEST_F( RegistryTest, TextureMemoryCountsTexturesMadeWhileCounting )
{
	fHost->counting = false;
	Resource early = fRegistry->CreateForCapture( 16, 16, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, false );
	EXPECT_EQ( 0u, fRegistry->GetTextureMemoryUsed() );

	// The game's main chunk has started.
	fHost->counting = true;
	Resource texture = fRegistry->CreateForCapture( 64, 64, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, false );
	EXPECT_EQ( 16384u, fRegistry->GetTextureMemoryUsed() );
	Resource grey = fRegistry->CreateForCapture( 10, 3, Texture::kLuminance, Texture::kLinear, Texture::kClampToEdge, false );
	EXPECT_EQ( 16384u + 30u, fRegistry->GetTextureMemoryUsed() );

	// A texture made before the count started takes nothing off it when it goes.
	early.Reset();
	EXPECT_EQ( 16384u + 30u, fRegistry->GetTextureMemoryUsed() );
	texture.Reset();
	EXPECT_EQ( 30u, fRegistry->GetTextureMemoryUsed() );

	// Released after the count stopped: what it added is taken off.
	fHost->counting = false;
	grey.Reset();
	EXPECT_EQ( 0u, fRegistry->GetTextureMemoryUsed() );
}

TEST_F( RegistryTest, ImageMemoryFollowsTheDecodedSize )
{
	WritePng( ResourcePath( "a.png" ), 20, 10 );
	Resource a = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	EXPECT_EQ( 20u * 10u * 4u, fRegistry->GetTextureMemoryUsed() );
	// Turning the bitmap upright after the count does not unbalance it.
	a->GetBitmap()->SetProperty( BitmapSource::kUpright, true );
	a.Reset();
	EXPECT_EQ( 0u, fRegistry->GetTextureMemoryUsed() );
}

TEST_F( RegistryTest, ReleasedTexturesKeepTheirPixelsUntilDeleted )
{
	WritePng( ResourcePath( "a.png" ), 3, 2 );
	fHost->defaults.preloadTextures = true;
	Resource a = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	fRegistry->Preload( *fRenderer );
	Texture* texture = a->GetTexture();
	ASSERT_EQ( 1u, fRenderer->GetCreateQueueSize() );

	// The resource goes before the renderer has created the GPU texture: the texture,
	// waiting in the deferred release, can still read its pixels.
	a.Reset();
	ASSERT_EQ( 1u, fHost->released.size() );
	EXPECT_EQ( texture, fHost->released[0] );
	const uint8_t* data = texture->GetData();
	ASSERT_NE( nullptr, data );
	EXPECT_EQ( 2 + 1, data[( 1 * 3 + 2 ) * 4] ); // pixel (2, 1) is grey 3
	texture->ReleaseData();

	// Deleting it takes its creation request off the renderer's queue.
	fHost->DeleteReleased();
	EXPECT_EQ( 0u, fRenderer->GetCreateQueueSize() );
}

TEST_F( RegistryTest, ResourcesOutliveTheirRegistry )
{
	WritePng( ResourcePath( "a.png" ), 2, 2 );
	Resource image = fRegistry->FindOrLoad( nullptr, "a.png", MPlatform::kResourceDir, 0, false );
	Resource retained = Named( *fRegistry, "kept", TextureResource::kCanvas );
	fRegistry->Retain( retained );
	retained.Reset();

	// The retained texture goes with the registry; the image that a paint holds lives on.
	fRegistry.reset();
	EXPECT_EQ( nullptr, image->GetRegistry() );
	EXPECT_EQ( 2u, image->GetWidth() );
	image->ReleaseSelf();
	const size_t releasedBefore = fHost->released.size();
	image.Reset(); // deleted directly: there is no deferred release any more
	EXPECT_EQ( releasedBefore, fHost->released.size() );
}
