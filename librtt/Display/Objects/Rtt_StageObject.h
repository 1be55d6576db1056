// The group at the root of a display tree. The scene owns five: the current stage, the
// off-screen root of snapshots and canvases, the orphanage, the holding group and the
// overlay. A stage keeps the touch focus: one object that receives every touch and a list
// of objects that hold the focus of one touch each.
#ifndef _Rtt_StageObject_H__
#define _Rtt_StageObject_H__

#include "Core/Rtt_Array.h"
#include "Display/Objects/Rtt_GroupObject.h"

namespace Rtt
{

class Display;
class Scene;

class StageObject : public GroupObject
{
	public:
		typedef GroupObject Super;

	public:
		StageObject( Rtt_Allocator* allocator, Scene& scene );
		// Deletes the stages linked after this one, then the children.
		~StageObject() override;

	public:
		// The display's content rectangle, whatever the children.
		void GetSelfBounds( Rect& rect ) const override;
		const LuaProxyVTable& ProxyVTable() const override;
		bool ShouldOffsetWithAnchor() const override;
		// Enabling also puts the anchor at the top left.
		void SetV1Compatibility( bool newValue ) override;

	public:
		Scene& GetScene() const { return fScene; }
		Display& GetDisplay() const { return fDisplay; }

		// Touch focus. With an id: object gets (or moves to) that touch; without: the object
		// loses its touch focus. SetFocus( null, id ) frees the touch.
		void SetFocus( DisplayObject* object, uintptr_t touchId );
		// The object holding the touch (the one given focus last when several do); null for
		// a null id. Forgets entries whose touch was cleared.
		DisplayObject* GetFocus( uintptr_t touchId );
		S32 NumFocusObjects() const { return fFocusList.Length(); }

		DisplayObject* GetGlobalFocus() const { return fGlobalFocus; }
		void SetGlobalFocus( DisplayObject* object ) { fGlobalFocus = object; }

		// The culling rectangle (null: the display's screen bounds).
		const Rect* GetCullingRect() const { return fCullingRect; }
		void SetCullingRect( const Rect* rect ) { fCullingRect = rect; }

		bool IsCurrentStage() const;

		// Inserts stage directly after this one in the chain (stage takes ownership of this
		// stage's former next).
		void LinkNext( StageObject* stage );
		StageObject* GetNextStage() const { return fNextStage; }
		// Takes the stage after this one out of the chain without deleting it.
		StageObject* UnlinkNext();

		void InvalidateSceneOfStage();

	public:
		// Finalizes and deletes every object in the orphanage, from the last to the first.
		// A finalize listener that moves an object out of the orphanage (or adds one) is
		// safe: only objects still in the orphanage after their finalization are deleted.
		static void CollectOrphans( lua_State* L, Scene& scene, GroupObject& orphanage );

		// Releases one object before deletion: children first (last to first), focus on
		// the current stage dropped, then FinalizeSelf.
		static void ReleaseOrphan( lua_State* L, Scene& scene, DisplayObject& object );

	private:
		Scene& fScene;
		Display& fDisplay;
		StageObject* fNextStage;
		DisplayObject* fGlobalFocus;
		Array< DisplayObject* > fFocusList;
		const Rect* fCullingRect;
};

} // namespace Rtt

#endif // _Rtt_StageObject_H__
