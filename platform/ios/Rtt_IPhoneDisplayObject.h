// The base of the platform's native widgets in the display tree, and the generic native
// object a host or plug-in hands over (LumoraPushNativeObject). The view is a panel of the
// host's native layer: before each drawing it follows the object (centre, scale and turn of
// its stage matrix, in screen pixels) and is hidden while the object or one of its groups
// is, or while the object is off the stage. Keys a kind does not handle fall to the base
// keys "isVisible", "alpha" and "hasBackground".
#ifndef _Rtt_IPhoneDisplayObject_H__
#define _Rtt_IPhoneDisplayObject_H__

#include "Display/Objects/Rtt_PlatformDisplayObject.h"
#include "Lua/Rtt_LumoraExport.h"

#include <functional>

struct lua_State;

namespace Rtt
{

class HostNativePanel;

class IPhoneDisplayObject : public PlatformDisplayObject
{
	public:
		explicit IPhoneDisplayObject( const Rect& bounds );
		~IPhoneDisplayObject() override;

	public:
		// DisplayObject
		void Prepare( const Display& display ) override;
		void DidLeaveStage() override;
		void WillReturnToStage() override;
		void SetSelfBounds( float width, float height ) override;

		// PlatformDisplayObject
		void Preinitialize( const MContentMapping& display ) override;
		int ValueForKey( lua_State* L, const char* key ) const override;
		bool SetValueForKey( lua_State* L, const char* key, int valueIndex ) override;

	public:
		// The view (null until Initialize made it).
		HostNativePanel* GetNativeView() const { return fView; }

		// Moves the view onto the object: position, size, turn, visibility.
		void FollowObject();

		// The view's own hidden state (the "isVisible" key), apart from the tree's.
		bool IsViewHidden() const { return fViewHidden; }

	protected:
		// Takes the kind's view (not owned: the kind keeps it) and places it; DetachView lets
		// go of it before the kind deletes it.
		void AttachView( HostNativePanel* view );
		void DetachView();
		// A white background, or none.
		virtual void SetViewBackground( bool has );
		virtual bool ViewHasBackground() const;
		// The view's size changed (in screen pixels).
		virtual void ViewDidResize() {}

	private:
		HostNativePanel* fView;
		bool fViewHidden;
		bool fOffStage;
		bool fSavedHidden;
		float fViewAlpha;
};

// What a host or plug-in hands to LumoraPushNativeObject: the view to show and the Lua
// property hooks of the object.
class LumoraNativeHost
{
	public:
		virtual ~LumoraNativeHost() {}
		// The view; the host keeps it (it outlives the object's use of it).
		virtual HostNativePanel* View() = 0;
		// Pushes the value of a key; answers the count (0: not handled).
		virtual int IndexForState( lua_State* L, const char* key ) { return 0; }
		// Takes the value at index for the key; answers whether it did.
		virtual bool NewIndexForState( lua_State* L, const char* key, int index ) { return false; }
};

// The generic native object over a host's view; it owns the host.
class IPhoneHostedViewObject : public IPhoneDisplayObject
{
	public:
		IPhoneHostedViewObject( const Rect& bounds, LumoraNativeHost* host );
		~IPhoneHostedViewObject() override;

	public:
		bool Initialize() override;
		const LuaProxyVTable& ProxyVTable() const override;
		int ValueForKey( lua_State* L, const char* key ) const override;
		bool SetValueForKey( lua_State* L, const char* key, int valueIndex ) override;

	private:
		LumoraNativeHost* fHost;
};

} // namespace Rtt

// Wraps a host's view as a native display object over the content rectangle (left, top,
// width, height), puts it into the current stage and pushes its proxy; answers the count
// pushed: 0 (nothing made, the host deleted) for a width or height of 0 or less.
LUMORA_API int LumoraPushNativeObject( lua_State* L, Rtt::LumoraNativeHost* host, double left, double top, double width,
	double height );

#endif // _Rtt_IPhoneDisplayObject_H__
