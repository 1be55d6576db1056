/*
 * Finds, makes and tracks texture resources. A lookup tries the weak name map first; on a miss the
 * host supplies a bitmap, which is wrapped in a resource and, if wanted, entered under its key. Of
 * the members, only the retained map keeps textures alive. Update, preload and teardown requests
 * collect in queues, and each is swapped out before it is walked, so that work done on the way can
 * queue more. Resources report back here as they come and go, so the maps must be consistent
 * whenever a reference may be dropped.
 */
#include "Display/Texture/Rtt_TextureRegistry.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_String.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Display/Texture/Rtt_TextureResourceBitmap.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_RenderTypes.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_VideoTexture.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace Rtt
{

void
MTextureRegistryHost::QueueReleaseProxy( LuaUserdataProxy* proxy )
{
	if ( proxy ) { proxy->Detach(); }
}

namespace
{

// The maps are keyed by std::string, which must not be built from a null pointer; null therefore
// counts as the empty name.
const char* NameOrEmpty( const char* name )
{
	return name ? name : "";
}

} // namespace

TextureRegistry::TextureRegistry( MTextureRegistryHost& host )
:	fHost( host ),
	fVideoSource( 0 ),
	fTextureBytes( 0 )
{
}

TextureRegistry::~TextureRegistry()
{
	// Dropping the retained textures may delete resources, which then still report to
	// this registry. Whatever lives on afterwards (held by paints) must not.
	std::map< std::string, Resource > retained;
	// The swap leaves an empty map for resources that call back while they are deleted. This comes
	// before the loop below because Forget removes entries from fLive, which must not change while
	// it is walked.
	retained.swap( fRetained );
	retained.clear();

	for ( TextureResource* resource : fLive )
	{
		resource->fRegistry = nullptr;
	}
	fLive.clear();
}

// ----------------------------------------------------------------------------
// Finding and loading
// ----------------------------------------------------------------------------

TextureRegistry::Resource
TextureRegistry::FindOrLoad( lua_State* L, const char* filename, int baseDirectory, U32 flags, bool isMask )
{
	filename = NameOrEmpty( filename );

	// Textures made by name (graphics.newTexture) are found there; nothing is loaded.
	if ( MPlatform::kVirtualTexturesDir == baseDirectory )
	{
		return FindByName( filename );
	}

	// A number that names no directory finds no file (and never becomes a Directory).
	const bool isDirectory = baseDirectory >= 0 && baseDirectory < MPlatform::kNumDirs;
	// The fallback is only a placeholder value: both uses of directory below are guarded by
	// isDirectory.
	const MPlatform::Directory directory = isDirectory ? (MPlatform::Directory)baseDirectory : MPlatform::kResourceDir;

	// Declared out here because filename may point into this string until the function ends.
	String variant;
	bool suffixed = false;
	if ( ( flags & kImageSuffixFlag ) && isDirectory && '\0' != *filename
		&& fHost.GetImageFilename( filename, directory, variant ) && ! variant.IsEmpty() )
	{
		filename = variant.GetString();
		suffixed = true;
	}

	String path;
	if ( kPathIsFileName == baseDirectory )
	{
		path.Set( filename );
	}
	else if ( isDirectory && '\0' != *filename )
	{
		fHost.PathForFile( filename, directory, path );
	}

	if ( path.IsEmpty() )
	{
		// If a variant was chosen above, the message shows the variant's name and not the one the
		// caller passed.
		LumoraLuaWarning( L, "Failed to find image '%s'\n", filename );
		return Resource();
	}

	// The path alone is the key: a live texture comes back as it was first loaded, whatever flags
	// or isMask this call passes.
	Resource found = FindByName( path.GetString() );
	if ( found.NotNull() )
	{
		return found;
	}

	BitmapSource* bitmap = CreateBitmap( L, path.GetString(), flags, isMask );
	if ( ! bitmap )
	{
		// Nothing was entered in the name map, so the next request for this file tries to decode
		// it again.
		return Resource();
	}
	return Create( path.GetString(), bitmap, true, suffixed );
}

TextureRegistry::Resource
TextureRegistry::FindByName( const char* name )
{
	auto it = fByName.find( NameOrEmpty( name ) );
	if ( it == fByName.end() )
	{
		return Resource();
	}
	// Taking a strong reference is also the test for life. Since a dead entry is erased, an
	// iterator to it does not survive a call to this method.
	Resource resource = it->second.Lock();
	if ( resource.IsNull() )
	{
		fByName.erase( it );
	}
	return resource;
}

BitmapSource*
TextureRegistry::CreateBitmap( lua_State* L, const char* path, U32 flags, bool isMask )
{
	BitmapSource* bitmap = fHost.CreateBitmap( L, path, isMask );
	if ( ! bitmap )
	{
		return nullptr;
	}

	const MTextureRegistryHost::TextureDefaults defaults = fHost.GetTextureDefaults();
	bitmap->SetMagFilter( defaults.magFilter );
	bitmap->SetMinFilter( defaults.minFilter );
	bitmap->SetWrapX( defaults.wrapX );
	bitmap->SetWrapY( defaults.wrapY );

	const U8 properties[] = { kGradientFlag, kFullResolutionFlag, kUprightFlag, kImageSuffixFlag };
	for ( U8 property : properties )
	{
		// Flags that are absent leave the bitmap's own property as it is; none is switched off
		// here.
		if ( flags & property )
		{
			bitmap->SetProperty( property, true );
		}
	}
	return bitmap;
}

TextureRegistry::Resource
TextureRegistry::Create( const char* key, BitmapSource* bitmap, bool cache, bool suffixed )
{
	Resource resource( TextureResourceBitmap::CreatePlatformBitmap( *this, bitmap, suffixed ) );
	if ( resource.IsNull() )
	{
		return resource;
	}

	if ( fHost.GetTextureDefaults().preloadTextures )
	{
		// Uncached textures are queued too. The entry is weak, so a texture dropped before the
		// next Preload is skipped and not kept alive by the queue.
		fPreloadQueue.push_back( WeakResource( resource ) );
	}
	if ( cache )
	{
		Insert( key, resource );
	}
	return resource;
}

TextureRegistry::Resource
TextureRegistry::RegisterBitmap( BitmapSource* bitmap, bool cache )
{
	if ( ! bitmap )
	{
		return Resource();
	}

	char key[32];
	// The address as text serves as the name, so bitmaps share the name map with files. Without
	// cache the key goes unused, and each call makes a new resource.
	snprintf( key, sizeof( key ), "%p", (void*)bitmap );
	if ( cache )
	{
		Resource found = FindByName( key );
		if ( found.NotNull() )
		{
			// The same bitmap is already behind a live resource, which owns it.
			return found;
		}
	}
	return Create( key, bitmap, cache, false );
}

// ----------------------------------------------------------------------------
// Built-in textures
// ----------------------------------------------------------------------------

TextureRegistry::Resource
TextureRegistry::GetDefault()
{
	Resource resource = fDefaultTexture.Lock();
	if ( resource.IsNull() )
	{
		// The strong local reference keeps the new texture alive until the caller has it, as the
		// member is only weak. Once the last user lets go, the next call makes another. It has no
		// entry in the name map.
		resource = Resource( TextureResourceBitmap::CreateWhite( *this, Texture::kRGBA, (Texture::Filter)0 ) );
		fDefaultTexture = resource;
	}
	return resource;
}

TextureRegistry::Resource
TextureRegistry::GetVideoTexture()
{
	Resource resource = fVideoTexture.Lock();
	if ( resource.IsNull() )
	{
		resource = Resource( TextureResourceBitmap::CreateVideo( *this ) );
		// A camera chosen before the texture existed takes effect here. The cast relies on
		// CreateVideo making a VideoTexture.
		static_cast< VideoTexture* >( resource->GetTexture() )->SetSource( fVideoSource );
		fVideoTexture = resource;
	}
	return resource;
}

void
TextureRegistry::SetVideoSource( S32 source )
{
	// Stored even when no video texture is alive, so that the next one made starts with it.
	fVideoSource = source;
	Resource resource = fVideoTexture.Lock();
	if ( resource.NotNull() )
	{
		static_cast< VideoTexture* >( resource->GetTexture() )->SetSource( source );
	}
}

TextureRegistry::Resource
TextureRegistry::GetContainerMask()
{
	Resource resource = fContainerMask.Lock();
	if ( resource.NotNull() )
	{
		return resource;
	}

	const U32 kSide = 8;
	const U32 kBorder = 2;
	Rtt_Allocator* allocator = GetAllocator();
	BufferBitmap* bitmap = Rtt_NEW( allocator, BufferBitmap( allocator, kSide, kSide, BitmapSource::kMask,
		BitmapSource::kUprightOrientation ) );
	U8* bits = bitmap->WriteAccess();
	for ( U32 y = 0; y < kSide; y++ )
	{
		for ( U32 x = 0; x < kSide; x++ )
		{
			// True for x and y from 2 to 5. The mask has one byte per pixel, so the first opaque
			// one, at (2, 2), is byte 2 * 8 + 2 = 18.
			const bool inside = x >= kBorder && x < kSide - kBorder && y >= kBorder && y < kSide - kBorder;
			bits[y * kSide + x] = inside ? 255 : 0;
		}
	}
	// Nearest filtering keeps the square's edge sharp when the mask is stretched.
	bitmap->SetMagFilter( 1 );
	bitmap->SetMinFilter( 1 );

	resource = RegisterBitmap( bitmap, true );
	fContainerMask = resource;
	return resource;
}

TextureRegistry::Resource
TextureRegistry::CreateForCapture( U32 width, U32 height, Texture::Format format, Texture::Filter filter,
	Texture::Wrap wrap, bool keepBitmap )
{
	return Resource( TextureResourceBitmap::CreateVolatile( *this, width, height, format, filter, wrap, keepBitmap ) );
}

Texture*
TextureRegistry::NewTargetTexture( U32 width, U32 height, Texture::Format format ) const
{
	const MTextureRegistryHost::TextureDefaults defaults = fHost.GetTextureDefaults();
	const Texture::Filter filter = RenderTypes::Convert( (RenderTypes::TextureFilter)defaults.magFilter );
	const Texture::Wrap wrap = RenderTypes::Convert( (RenderTypes::TextureWrap)defaults.wrapX );
	Rtt_Allocator* allocator = GetAllocator();
	// The new texture is entered in no map or set here; whoever calls takes charge of it.
	return Rtt_NEW( allocator, TextureVolatile( allocator, width, height, format, filter, wrap, wrap ) );
}

// ----------------------------------------------------------------------------
// Names, retained textures and queues
// ----------------------------------------------------------------------------

void
TextureRegistry::Insert( const char* name, const Resource& resource )
{
	if ( resource.IsNull() )
	{
		return;
	}
	name = NameOrEmpty( name );
	// A texture that already had this name is displaced: it lives on for its holders but is no
	// longer found by name. Forget allows for this when the older one goes.
	fByName[name] = WeakResource( resource );
	resource->SetName( name );
}

void
TextureRegistry::Retain( const Resource& resource )
{
	// The name is the key, so an unnamed texture cannot be retained. Retaining another under the
	// same name replaces the first and drops the hold on it.
	if ( resource.IsValid() && ! resource->GetName().empty() )
	{
		fRetained[resource->GetName()] = resource;
	}
}

bool
TextureRegistry::Release( const char* name )
{
	auto it = fRetained.find( NameOrEmpty( name ) );
	if ( it == fRetained.end() )
	{
		return false;
	}
	// The entry may hold the last reference, and name may belong to that resource: take
	// the reference out before the map changes, and let it go last.
	Resource released = it->second;
	fRetained.erase( it );
	released.Reset();
	return true;
}

void
TextureRegistry::ReleaseByType( U32 kind )
{
	std::vector< Resource > released;
	for ( auto it = fRetained.begin(); it != fRetained.end(); )
	{
		const Resource& resource = it->second;
		// The order of the tests matters: GetKind is only reached for a valid resource.
		if ( TextureResource::kAnyKind == kind || ! resource.IsValid() || resource->GetKind() == kind )
		{
			// Copied before the erase, because resource refers into the map entry that the erase
			// destroys.
			released.push_back( resource );
			it = fRetained.erase( it );
		}
		else
		{
			++it;
		}
	}
	// Released after the map is consistent: deleting them reports back to this registry.
}

bool
TextureRegistry::IsRetained( const char* name ) const
{
	return fRetained.count( NameOrEmpty( name ) ) > 0;
}

void
TextureRegistry::QueueUpdate( const char* name )
{
	// Only the name is kept, and it is looked up when the pass runs. Queuing it several times
	// before then renders the texture once.
	fUpdateNames.insert( NameOrEmpty( name ) );
}

void
TextureRegistry::UpdateTextures( Renderer& renderer )
{
	// Rendering may queue further updates: those belong to the next pass.
	std::set< std::string > names;
	names.swap( fUpdateNames );
	for ( const std::string& name : names )
	{
		Resource resource;
		// A retained texture wins over the name map, where the same name may since have been given
		// to another texture.
		auto retained = fRetained.find( name );
		if ( retained != fRetained.end() )
		{
			resource = retained->second;
		}
		else
		{
			resource = FindByName( name.c_str() );
		}
		if ( resource.IsValid() )
		{
			resource->Render( renderer );
		}
	}
}

void
TextureRegistry::QueuePreload( const char* name )
{
	// Unlike QueueUpdate, this looks the name up at once: a name without a live texture is
	// ignored, even if one is made under it before the pass.
	Resource resource = FindByName( name );
	if ( resource.NotNull() )
	{
		fPreloadQueue.push_back( WeakResource( resource ) );
	}
}

void
TextureRegistry::Preload( Renderer& renderer )
{
	std::vector< WeakResource > queue;
	// Taking the whole queue first means that entries added during the loop wait for the next
	// call.
	queue.swap( fPreloadQueue );
	for ( const WeakResource& entry : queue )
	{
		Resource resource = entry.Lock();
		Texture* texture = resource.NotNull() ? resource->GetTexture() : nullptr;
		if ( texture && ! texture->GetGPUResource() )
		{
			renderer.QueueCreate( texture );
		}
	}
}

void
TextureRegistry::QueueTeardown( const char* name )
{
	fTeardownNames.insert( NameOrEmpty( name ) );
}

void
TextureRegistry::UnqueueTeardown( const char* name )
{
	fTeardownNames.erase( NameOrEmpty( name ) );
}

void
TextureRegistry::Teardown()
{
	// A resource's teardown may take its own name out of the set.
	std::set< std::string > names;
	names.swap( fTeardownNames );
	for ( const std::string& name : names )
	{
		// Names whose texture has gone are skipped. The destructor does not run this step, so it
		// has to be called while the registry and the textures still exist.
		Resource resource = FindByName( name.c_str() );
		if ( resource.NotNull() )
		{
			resource->Teardown();
		}
	}
}

// ----------------------------------------------------------------------------
// Resource bookkeeping
// ----------------------------------------------------------------------------

void
TextureRegistry::QueueRelease( Texture* texture )
{
	fHost.QueueRelease( texture );
}

void
TextureRegistry::Adopt( TextureResource& resource )
{
	// A plain pointer that owns nothing. Forget must remove it before the resource is gone, or the
	// registry's destructor would write to freed memory.
	fLive.insert( &resource );
}

void
TextureRegistry::Forget( TextureResource& resource )
{
	fLive.erase( &resource );

	// Its name goes with it, unless the name was given to another texture since: generated
	// names (canvases, captures) are never used again, so they would pile up.
	const std::string& name = resource.GetName();
	auto it = fByName.find( name );
	// The dying resource's own entry no longer locks and is erased. If a newer canvas took the
	// name, its entry locks and stays, and so do its queued update and teardown below.
	if ( it != fByName.end() && it->second.Lock().IsNull() ) { fByName.erase( it ); }
	if ( FindByName( name.c_str() ).IsNull() )
	{
		fTeardownNames.erase( name );
		fUpdateNames.erase( name );
	}
}

void
TextureRegistry::AddTextureBytes( TextureResource& resource )
{
	// Only textures made once the count is on are counted, and each resource remembers
	// what it added: a texture made before the count started, or one whose size changed,
	// can never take the count below what the live textures hold.
	Texture* texture = resource.GetTexture();
	// A resource already counted is not added twice. To count a changed size, RemoveTextureBytes
	// must come first, as it sets the remembered bytes back to 0.
	if ( ! texture || 0 != resource.fCountedBytes || ! fHost.IsCountingTextureMemory() )
	{
		return;
	}
	resource.fCountedBytes = texture->GetSizeInBytes();
	fTextureBytes += resource.fCountedBytes;
}

void
TextureRegistry::RemoveTextureBytes( TextureResource& resource )
{
	const U64 bytes = resource.fCountedBytes;
	// The count is unsigned, so a plain subtraction below 0 would wrap round to a huge value.
	fTextureBytes = bytes <= fTextureBytes ? fTextureBytes - bytes : 0;
	// With this at 0, a second call subtracts nothing and the resource can be counted again.
	resource.fCountedBytes = 0;
}

} // namespace Rtt
