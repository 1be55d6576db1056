// A display object with an ordered list of children (index 0 is drawn first). It passes
// the per-frame walk (transform, cull, prepare, draw) down to its children and owns them:
// deleting a group deletes its children.
//
// The walks recurse once per level of the tree, so trees have a fixed maximum depth
// (kMaxDepth): an insertion that would put an object deeper is refused. Each group keeps
// an upper bound of the number of levels below it, so that the check costs one walk up
// from the receiving group; the bound is recomputed exactly only when it is too high to
// let an insertion through and children were taken out since it was last exact.
//
// The children's order is kept in a tree whose in-order sequence is the drawing order and
// whose nodes count their subtree (a treap over a node array of the group's own, with
// random priorities the game never sees): inserting at any index, taking a child out by
// index or by pointer, moving it, and reading a child by index or an index by child cost
// O(log n) expected in any order of calls. Each child knows its node. Freed nodes are
// reused, and the array is packed in place once they outnumber the children (its room given
// back when the group has shrunk far below a large size, or empties), so the memory follows
// the number of children, never the run's length.
#ifndef _Rtt_GroupObject_H__
#define _Rtt_GroupObject_H__

#include "Display/Objects/Rtt_DisplayObject.h"

#include <vector>

namespace Rtt
{

class Display;
class StageObject;

class GroupObject : public DisplayObject
{
	public:
		typedef DisplayObject Super;

	public:
		// stage may be null (a group made before it is inserted anywhere).
		GroupObject( Rtt_Allocator* allocator, StageObject* stage );
		~GroupObject() override;

	public:
		// DisplayObject
		bool UpdateTransform( const Matrix& parentToStage ) override;
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		// The union of the children's bounds in the group's space.
		void GetSelfBounds( Rect& rect ) const override;
		bool HitTest( float contentX, float contentY ) override;
		// A group is never culled; its children are.
		bool CanCull() const override;
		const LuaProxyVTable& ProxyVTable() const override;
		GroupObject* AsGroupObject() override;
		const GroupObject* AsGroupObject() const override;
		bool ShouldOffsetWithAnchor() const override;

		// After every insertion: a child from elsewhere marks the stage bounds, a move
		// within the group only redraws. [22]
		virtual void InvalidateSelf( bool isNewChild );
		// After a child was taken out or deleted: marks the stage bounds. [23]
		virtual void InvalidateChildren();

	public:
		// No object sits more than this many levels below the root of its tree (the
		// children of a stage are at level 1). Every recursive walk of the tree (the frame
		// walks, hit testing, bounds, finalization, deletion) therefore stays within a
		// bounded stack.
		static constexpr S32 kMaxDepth = 4096;

		enum Nesting
		{
			kNestingAllowed = 0,
			kNestingCycle, // the child is this group or one of its ancestors
			kNestingTooDeep // an object of the child's subtree would sit below kMaxDepth
		};

		// Whether child, with everything below it, may be inserted into this group. A child
		// already recorded as this group's is allowed (a move within the group).
		Nesting CheckNesting( DisplayObject& child );

		// Inserts child at index (negative or past the end: appended), taking it out of
		// its former group. Nothing for a null child, a stage, or a child CheckNesting
		// refuses. Answers whether child is now in this group.
		bool Insert( S32 index, DisplayObject* child, bool resetTransform );

		// Takes the child at index out without deleting it; null for an index past the end.
		DisplayObject* Release( S32 index );

		// Deletes the child at index (nothing for an index outside the array).
		void DeleteChildAt( S32 index );

		// Index of child, or -1.
		S32 Find( const DisplayObject* child ) const;
		// Whether this group lists child (null: no). Costs the same for any group size.
		bool Holds( const DisplayObject* child ) const;

		S32 NumChildren() const { return fCount; }
		// index must be in 0..NumChildren() - 1.
		DisplayObject& ChildAt( S32 index ) const { return *fNodes[NodeAt( index )].object; }

		// The number of nodes the group keeps, free ones included: at most about twice the
		// children.
		S32 NodeCount() const { return (S32)fNodes.size(); }

		// Finalizes the children from the last to the first, each group's children before
		// the group.
		void FinalizeChildren( lua_State* L );

	public:
		// The engine halves of the group's Lua methods.

		// Insert, and when child waited in the display's orphanage, WillReturnToStage.
		void InsertChild( Display& display, S32 index, DisplayObject* child, bool resetTransform );

		// Takes child out and parks it in the display's orphanage (or, while a hit-test
		// dispatch refers to it, in the holding group): focus dropped, RemovedFromParent,
		// physics extensions removed, DidLeaveStage. Answers the child, or null when this
		// group does not list it.
		DisplayObject* RemoveChild( lua_State* L, Display& display, DisplayObject* child );

	public:
		StageObject* GetStageField() const { return fStage; }
		void SetStageField( StageObject* stage ) { fStage = stage; }

	protected:
		// Deletes every child (index order) and empties the list.
		void DeleteChildren();

	private:
		// Takes the child of node out of the list and frees the node; its parent stays
		// recorded. Answers the child.
		DisplayObject* Unlist( S32 node );
		// Unlist, then clears the child's parent.
		DisplayObject* TakeOut( S32 node );
		// Puts child at index 0..NumChildren() of the list in a node of its own.
		void Place( S32 index, DisplayObject* child );

		// Calls visit( child ) for the children in order. visit may change the list: the walk
		// then goes on after the child when it is still listed, else from its index.
		template < typename Visit >
		void VisitChildren( Visit visit ) const;

		// The tree. Nodes are indexes into fNodes; kNone is no node.
		static constexpr S32 kNone = -1;
		struct Node
		{
			DisplayObject* object; // null for a free node
			S32 up;
			S32 left;
			S32 right; // a free node: the next free one
			S32 size; // the nodes of the subtree rooted here
			U32 priority; // never below a child's
		};
		S32 SizeOf( S32 node ) const { return kNone == node ? 0 : fNodes[node].size; }
		S32 NodeAt( S32 index ) const;
		S32 IndexOfNode( S32 node ) const;
		S32 FirstNode() const;
		S32 NextNode( S32 node ) const;
		// Makes node a child of its parent's parent, keeping the order.
		void RotateUp( S32 node );
		// Links a detached node in at index 0..(the listed count).
		void Link( S32 index, S32 node );
		// Detaches node from the tree, keeping the others' order.
		void Unlink( S32 node );
		S32 NewNode( DisplayObject* child );
		void FreeNode( S32 node );
		// Moves the children's nodes to the start of the array and drops the free ones.
		void Pack();

		// The height bound of any object: 0 for everything but a group with children.
		static S32 HeightBoundOf( const DisplayObject& object, bool& exact );
		// After child came in: raises the bounds of this group and its ancestors.
		void GrowHeights( const DisplayObject& child );
		// After a child went: the bounds of this group and its ancestors may be too high.
		void MarkHeightsInexact();
		// Recomputes the exact heights of this group's subtree without recursion.
		void ComputeExactHeights();

	private:
		StageObject* fStage;
		std::vector< Node > fNodes;
		S32 fRoot;
		S32 fFree; // the first free node
		S32 fFreeCount;
		S32 fCount;
		U32 fSeed; // the priorities' generator
		// Changes with every change of the list, so that a walk sees a callback's change.
		U32 fVersion;
		// At least the number of levels below this group; exact when fHeightExact. A group
		// whose bound is inexact has only inexact ancestors.
		S32 fHeight;
		bool fHeightExact;
};

} // namespace Rtt

#endif // _Rtt_GroupObject_H__
