// A renderer texture as the engine holds it: the texture, the bitmap it was made from
// (when there is one), the name the texture registry knows it by and its kind.
//
// Resources are shared through SharedPtr: paints and image sheets hold them strongly, the
// registry's name map weakly, so an image goes away with the last paint that shows it.
// Going away, a resource takes its texture's bytes off the registry's texture-memory
// count and hands the texture to the registry's deferred release (the renderer may still
// be drawing with it this frame).
#ifndef _Rtt_TextureResource_H__
#define _Rtt_TextureResource_H__

#include "Core/Rtt_Types.h"

#include <string>

struct lua_State;

namespace Rtt
{

class BitmapSource;
class LuaUserdataProxy;
class MUserdataAdapter;
class Renderer;
class Texture;
class TextureRegistry;

class TextureResource
{
	public:
		// Kinds; ReleaseByType takes kAnyKind for every kind.
		enum Kind
		{
			kImage = 0,
			kCanvas = 1,
			kCapture = 2,
			kExternal = 3,

			kAnyKind = 4
		};

	public:
		// Takes ownership of texture and bitmap (either may be null). A texture's bytes are
		// added to the registry's texture-memory count.
		TextureResource( TextureRegistry& registry, Texture* texture, BitmapSource* bitmap, U32 kind );
		virtual ~TextureResource();

		TextureResource( const TextureResource& ) = delete;
		TextureResource& operator=( const TextureResource& ) = delete;

	public:
		// Draws the texture's content for the frame (canvas textures); nothing here.
		virtual void Render( Renderer& renderer );
		// Lets go of what outlives the display (external textures); nothing here.
		virtual void Teardown();
		// Drops the Lua side's own references before a release; nothing here.
		virtual void ReleaseLuaSide();

		// The adapter of the resource's Lua userdata: the one registered for its kind.
		virtual const MUserdataAdapter* GetAdapter() const;

	public:
		// The Lua side registers the adapter of each kind (null until then).
		static void SetAdapterForKind( U32 kind, const MUserdataAdapter* adapter );
		static const MUserdataAdapter* AdapterForKind( U32 kind );

		// Pushes the resource's userdata, made on first use (nil without adapter).
		void PushProxy( lua_State* L );
		LuaUserdataProxy* GetProxy() const { return fProxy; }
		void SetProxy( LuaUserdataProxy* proxy ) { fProxy = proxy; }
		// Forgets the proxy without releasing it (the adapter calls it when the proxy goes).
		void DetachProxy() { fProxy = nullptr; }

	public:
		// Hands the proxy to the deferred release (detached: it reads nil from then on),
		// then takes the resource out of the registry's retained textures (by its name).
		void ReleaseSelf();

		// The bitmap's size when there is a bitmap, else the texture's; 0 without either.
		U32 GetWidth() const;
		U32 GetHeight() const;

		Texture* GetTexture() const { return fTexture; }
		BitmapSource* GetBitmap() const { return fBitmap; }
		U32 GetKind() const { return fKind; }

		// The registry key; empty for unnamed resources.
		const std::string& GetName() const { return fName; }
		void SetName( const char* name ) { fName = name ? name : ""; }

		// The registry that made the resource; null once that registry is gone.
		TextureRegistry* GetRegistry() const { return fRegistry; }

	protected:
		// The texture reads its pixels from the bitmap until the texture itself is
		// deleted, which happens later than the resource (deferred release): the texture
		// deletes the bitmap then, and this resource must not.
		void HandBitmapToTexture() { fTextureOwnsBitmap = true; }

	private:
		// The proxy (when there is one) goes to the host's deferred release, detached.
		void ReleaseProxy();

	private:
		friend class TextureRegistry;

		TextureRegistry* fRegistry;
		Texture* fTexture;
		BitmapSource* fBitmap;
		std::string fName;
		LuaUserdataProxy* fProxy;
		U32 fKind;
		// Bytes this resource added to the registry's count (0 when it was not counted).
		U32 fCountedBytes;
		bool fTextureOwnsBitmap;
};

} // namespace Rtt

#endif // _Rtt_TextureResource_H__
