// Pointer delivery through the display tree: the hit traversal that collects the objects
// under a point into a tree of HitResultNodes (each list top-most first), the delivery
// over that tree, focus chains and the mask pixel test. Installed into the pointer events
// as their display hooks.
#ifndef _Rtt_HitResultNode_H__
#define _Rtt_HitResultNode_H__

#include "Core/Rtt_Types.h"

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class Display;
class DisplayObject;
class GroupObject;
class Matrix;
class PointerEvent;
class Runtime;
class StageObject;

// One hit object and the hit objects inside it (for a group). A node marks its target as
// held by a dispatch for as long as it lives, so that a removal during the dispatch parks
// the object in the holding group instead of the orphanage.
class HitResultNode
{
	public:
		explicit HitResultNode( DisplayObject& target );
		virtual ~HitResultNode();

		HitResultNode( const HitResultNode& ) = delete;
		HitResultNode& operator=( const HitResultNode& ) = delete;

	public:
		// Pushes child at the head of the list: the last added comes first.
		void AppendChild( HitResultNode* child );

		DisplayObject& Target() const { return fTarget; }
		HitResultNode* FirstChild() const { return fFirstChild; }
		HitResultNode* Next() const { return fNext; }
		S32 ChildCount() const { return fChildCount; }

	public:
		// Collects the hit children of node's group (content point x, y; parentMatrix: the
		// matrix of the group's parent).
		static void Traverse( const Display& display, Rtt_Allocator* allocator, HitResultNode& node,
			const Matrix& parentMatrix, float x, float y );

		// Offers event to the tree: children first (leaves only with the event's listener
		// bit), then node's own target. Answers whether one handled it.
		static bool Deliver( lua_State* L, HitResultNode& node, const PointerEvent& event );

		// Offers event to object and its ancestors up to the first render root, each only
		// with the event's listener bit. Answers whether one handled it.
		static bool DispatchFocusChain( lua_State* L, DisplayObject& object, const PointerEvent& event );

		// Whether the mask of object (whose matrix is objectMatrix) has a visible pixel
		// under the content point; false without a mask bitmap.
		static bool MaskHitTest( Rtt_Allocator* allocator, DisplayObject& object, const Matrix& objectMatrix,
			float x, float y );

		// Installs the display hooks of the pointer events.
		static void InstallPointerHooks();

	private:
		DisplayObject& fTarget;
		HitResultNode* fParent;
		HitResultNode* fFirstChild;
		HitResultNode* fNext;
		S32 fChildCount;
};

} // namespace Rtt

#endif // _Rtt_HitResultNode_H__
