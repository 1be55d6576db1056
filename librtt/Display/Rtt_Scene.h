// The roots of the display tree and the frame's render pass. The display makes one scene;
// the scene owns five stages (the current stage, the off-screen root of snapshots and
// canvases, the orphanage, the holding group and the overlay), the deferred-release queues
// of render resources and the set of objects updated every frame.
//
// A render pass is skipped while nothing was invalidated (unless the display forces every
// frame or something is updated every frame). The GPU side of the pass (frame set-up,
// clear, swap, execution) goes through the renderer.
#ifndef _Rtt_Scene_H__
#define _Rtt_Scene_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_Types.h"

#include <set>
#include <vector>

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class CPUResource;
class Display;
class DisplayObject;
class LuaUserdataProxy;
class MUpdatable;
class PlatformSurface;
class ProfilingScope;
class Renderer;
class StageObject;

class Scene
{
	public:
		Scene( Rtt_Allocator* allocator, Display& owner );
		~Scene();

		Scene( const Scene& ) = delete;
		Scene& operator=( const Scene& ) = delete;

	public:
		Display& GetDisplay() const { return fOwner; }

		StageObject& CurrentStage() const { return *fCurrentStage; }
		StageObject& OffscreenStage() const { return *fOffscreenStage; }
		StageObject& Orphanage() const { return *fOrphanage; }
		StageObject& HoldingGroup() const { return *fHoldingGroup; }
		StageObject* GetOverlay() const { return fOverlay; }

		// Sets or clears the restricted-graphics property of every stage but the overlay.
		void SetRestricted( bool restricted );

	public:
		// The next render draws.
		void Invalidate() { fValid = false; }
		// Valid, not forced to draw every frame, and nothing updated every frame.
		bool IsValid() const;

		// One render pass (see the class comment); then Collect. Without a renderer (the
		// display is not initialised yet) only Collect.
		void Render( Renderer* renderer, PlatformSurface* surface, ProfilingScope* scope );
		// Creates the textures queued for preloading and draws the canvases queued for an
		// update (the caller has begun a frame).
		void UpdateTextures( Renderer& renderer );
		// Draws one object of the current stage into whatever frame buffer is bound (the
		// caller begins and ends the frame); nothing for an object of another stage.
		void RenderForCapture( Renderer& renderer, DisplayObject& object );

		// Deletes a render resource once the renderer cannot be using it any more (between
		// 4 and 8 collections later). Null is ignored.
		void QueueRelease( CPUResource* resource );
		// The deferred releases: every 4th pass the older queue is emptied, every 32nd the
		// orphanage is collected and the queued proxies' Lua references are dropped.
		void Collect( lua_State* L );

		// The proxy of an engine object that goes away: detached now, its Lua reference
		// dropped at the next 32nd collection (Lua then collects the userdata).
		void QueueReleaseProxy( LuaUserdataProxy* proxy );
		// The same for an object that may have no scene: without one the proxy is only
		// detached (its Lua reference goes with the Lua state).
		static void QueueReleaseProxy( Scene* scene, LuaUserdataProxy* proxy );
		size_t NumQueuedProxies() const { return fProxyQueue.size(); }

		void AddUpdatable( MUpdatable* updatable );
		void RemoveUpdatable( MUpdatable* updatable );
		void QueueUpdateOfUpdatables();
		size_t NumUpdatables() const { return fUpdatables.size(); }

		U8 GetCollectCount() const { return fCollectCount; }
		S32 NumQueuedReleases() const { return fCurrentQueue->Length() + fOlderQueue->Length(); }

	private:
		typedef Array< CPUResource* > ReleaseQueue;
		static void ReleaseAll( ReleaseQueue& queue );
		// Clears with the display's background colour and clear options.
		void ClearWithBackground( Renderer& renderer ) const;

	private:
		Display& fOwner;
		ReleaseQueue* fCurrentQueue;
		ReleaseQueue* fOlderQueue;
		StageObject* fCurrentStage;
		StageObject* fOffscreenStage;
		StageObject* fOrphanage;
		StageObject* fHoldingGroup;
		StageObject* fOverlay;
		std::set< MUpdatable* > fUpdatables;
		// Proxies whose Lua reference is dropped at the next 32nd collection. Never touched
		// by the destructor: once the Lua state closes, the userdata finalizers own them.
		std::vector< LuaUserdataProxy* > fProxyQueue;
		bool fValid;
		U8 fCollectCount;
};

} // namespace Rtt

#endif // _Rtt_Scene_H__
