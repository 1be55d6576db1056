// The display's maker and cache of texture resources.
//
// Images loaded from files are cached by their resolved path while anything uses them
// (the name map holds weak references), so a file is decoded once however many paints
// show it, and again after the last of them went away. Bitmaps handed in by platform code
// are cached under their address, textures that the game names (canvases, captures,
// external textures) under their names. The registry also keeps the textures the game
// retains until it releases them, queues textures for GPU creation before a render pass,
// runs the per-frame update of textures that ask for it and counts texture memory.
//
// Everything it needs from its owner (platform paths and bitmaps, the display defaults,
// the deferred release of render resources, the run state) comes through
// MTextureRegistryHost. Main thread only.
#ifndef _Rtt_TextureRegistry_H__
#define _Rtt_TextureRegistry_H__

#include "Core/Rtt_SharedPtr.h"
#include "Core/Rtt_Types.h"
#include "Runtime/Rtt_MPlatform.h"
#include "renderer/Rtt_Texture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class BitmapSource;
class CPUResource;
class LuaUserdataProxy;
class Renderer;
class String;
class TextureResource;

// What the texture registry asks of the display that owns it.
class MTextureRegistryHost
{
	public:
		// The display defaults the registry and image sheets read.
		struct TextureDefaults
		{
			// Bitmap texture settings. Filters: 0 "linear", 1 "nearest"; wraps: 0
			// "clampToEdge", 1 "repeat", 2 "mirroredRepeat".
			U8 magFilter = 0;
			U8 minFilter = 0;
			U8 wrapX = 0;
			U8 wrapY = 0;
			bool preloadTextures = false;
			bool imageSheetSampledInsideFrame = false;
			bool imageSheetFrameTrimCorrected = false;
			bool externalTextureRetina = false;
		};

	public:
		virtual ~MTextureRegistryHost() {}

		virtual Rtt_Allocator* GetAllocator() const = 0;

		// The absolute path of an existing file in a directory; result stays empty when
		// the file or the directory does not exist.
		virtual void PathForFile( const char* filename, MPlatform::Directory baseDirectory, String& result ) const = 0;

		// The variant of an image file that suits the content scale (its suffixed name),
		// when one exists in the directory; false (result unchanged) otherwise.
		virtual bool GetImageFilename( const char* filename, MPlatform::Directory baseDirectory, String& result ) const = 0;

		// The platform's bitmap for an image file (owned by the caller), or null when the
		// file cannot be decoded. L is the calling thread whose line warnings name (may be
		// null).
		virtual BitmapSource* CreateBitmap( lua_State* L, const char* path, bool isMask ) = 0;

		virtual TextureDefaults GetTextureDefaults() const = 0;

		// Deletes a render resource once the renderer cannot be drawing with it any more.
		virtual void QueueRelease( CPUResource* resource ) = 0;

		// Whether texture memory is counted now (from the start of the game's main chunk).
		virtual bool IsCountingTextureMemory() const = 0;

		// The Lua userdata of a resource that goes away: detached now, its Lua reference
		// dropped later. This base only detaches it.
		virtual void QueueReleaseProxy( LuaUserdataProxy* proxy );
};

class TextureRegistry
{
	public:
		// Flags of FindOrLoad and CreateBitmap: the bitmap property bits that are set on a
		// loaded bitmap. kImageSuffix also makes FindOrLoad look for the image variant that
		// suits the content scale.
		enum
		{
			kGradientFlag = 0x1,
			kFullResolutionFlag = 0x2,
			kUprightFlag = 0x4,
			kImageSuffixFlag = 0x8
		};

		// The base directory that makes FindOrLoad use the file name as the path.
		enum { kPathIsFileName = -1 };

		typedef SharedPtr< TextureResource > Resource;

	public:
		explicit TextureRegistry( MTextureRegistryHost& host );
		// Drops every map, set and queue; resources that paints still hold live on
		// without a registry (their textures are then deleted directly).
		~TextureRegistry();

		TextureRegistry( const TextureRegistry& ) = delete;
		TextureRegistry& operator=( const TextureRegistry& ) = delete;

	public:
		// The texture of an image file in baseDirectory (an MPlatform::Directory or
		// kPathIsFileName), loaded on first use and shared while it lives. In the
		// virtual-textures directory only textures made under that name are found. A file
		// that cannot be found gives the warning "Failed to find image '%s'"; one that
		// cannot be decoded gives nothing, silently. Warnings name the line that L, the
		// calling thread (a coroutine too; may be null), is on.
		Resource FindOrLoad( lua_State* L, const char* filename, int baseDirectory, U32 flags, bool isMask );

		// The live resource cached under name; a stale entry is erased on the way.
		Resource FindByName( const char* name );

		// A resource over a bitmap that platform code made (taken over). With cache, it is
		// kept by the bitmap's address and found again for the same bitmap. Null for null.
		Resource RegisterBitmap( BitmapSource* bitmap, bool cache );

		// The 1 x 1 white texture of colour paints.
		Resource GetDefault();
		// The camera texture; SetVideoSource chooses the camera (also for the live one).
		Resource GetVideoTexture();
		void SetVideoSource( S32 source );
		S32 GetVideoSource() const { return fVideoSource; }
		// An 8 x 8 mask with a clear 2-pixel border around an opaque 4 x 4 square.
		Resource GetContainerMask();

		// A render-target texture for captures and snapshots; not named, not cached.
		Resource CreateForCapture( U32 width, U32 height, Texture::Format format, Texture::Filter filter,
			Texture::Wrap wrap, bool keepBitmap );
		// A texture without pixels, filled by rendering or screen copies (canvas and capture
		// textures): the display defaults' magnification filter, their x wrap on both axes.
		Texture* NewTargetTexture( U32 width, U32 height, Texture::Format format ) const;

	public:
		// Enters a resource made elsewhere (canvas, capture and external textures) in the
		// name map under name, and names it.
		void Insert( const char* name, const Resource& resource );

		// The game's retained textures: Retain keeps a live, named resource until Release.
		void Retain( const Resource& resource );
		bool Release( const char* name );
		// Drops the retained textures of a kind (and any that are gone); kAnyKind drops all.
		void ReleaseByType( U32 kind );
		bool IsRetained( const char* name ) const;

		// Asks for the texture's Render in the next render pass.
		void QueueUpdate( const char* name );
		// Renders the queued textures in name order, then forgets them.
		void UpdateTextures( Renderer& renderer );

		// Asks for the texture's GPU creation before the next render pass.
		void QueuePreload( const char* name );
		// Queues the creation of every queued texture that is alive and has no GPU
		// twin yet, then empties the queue.
		void Preload( Renderer& renderer );

		// Textures whose Teardown runs when the display goes away.
		void QueueTeardown( const char* name );
		void UnqueueTeardown( const char* name );
		void Teardown();

	public:
		// The owner's deferred release.
		void QueueRelease( Texture* texture );

		// Bytes of the textures made while the count was on and still alive.
		U64 GetTextureMemoryUsed() const { return fTextureBytes; }

		MTextureRegistryHost& GetHost() const { return fHost; }
		Rtt_Allocator* GetAllocator() const { return fHost.GetAllocator(); }

	private:
		friend class TextureResource;

		// The platform's bitmap for a file with the display's texture settings and flags.
		BitmapSource* CreateBitmap( lua_State* L, const char* path, U32 flags, bool isMask );
		// A bitmap resource, preloaded when the display asks for it, cached as key.
		Resource Create( const char* key, BitmapSource* bitmap, bool cache, bool suffixed );

		// Called by every resource made against this registry.
		void Adopt( TextureResource& resource );
		void Forget( TextureResource& resource );
		void AddTextureBytes( TextureResource& resource );
		void RemoveTextureBytes( TextureResource& resource );

	private:
		typedef WeakPtr< TextureResource > WeakResource;

		MTextureRegistryHost& fHost;
		std::map< std::string, Resource > fRetained;
		std::set< std::string > fUpdateNames;
		std::set< std::string > fTeardownNames;
		std::map< std::string, WeakResource > fByName;
		std::vector< WeakResource > fPreloadQueue;
		WeakResource fDefaultTexture;
		WeakResource fContainerMask;
		WeakResource fVideoTexture;
		S32 fVideoSource;
		U64 fTextureBytes;
		// Every live resource made against this registry, told when the registry goes.
		std::set< TextureResource* > fLive;
};

} // namespace Rtt

#endif // _Rtt_TextureRegistry_H__
