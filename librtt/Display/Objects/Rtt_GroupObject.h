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
// Taking a child out costs the same wherever it stands and however many children the group
// has: each child knows its slot in the group's list, and a child taken out leaves an empty
// slot that is closed up only when the children are next asked for by index.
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
		DisplayObject& ChildAt( S32 index ) const
		{
			if ( fHoles > 0 ) { CloseHoles(); }
			return *fSlots[fHead + index];
		}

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
		// Empties the child's slot (dropping empty slots at either end at once) and answers
		// the child; its parent stays recorded.
		DisplayObject* Unlist( S32 slot );
		// Unlist, then clears the child's parent.
		DisplayObject* TakeOut( S32 slot );
		// Puts child at index 0..NumChildren() of the list and records its slot.
		void Place( S32 index, DisplayObject* child );
		// Moves the children together to the list's start, in order, renumbering them.
		void CloseHoles() const;
		// Records the slots of the children from slot on.
		void Renumber( S32 slot ) const;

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
		// The children in drawing order: fSlots[fHead] on, with fHoles empty slots (null)
		// between them and never one at either end. Closing the holes changes only the
		// slots, never the order, hence const.
		mutable std::vector< DisplayObject* > fSlots;
		mutable S32 fHead;
		mutable S32 fHoles;
		S32 fCount;
		// At least the number of levels below this group; exact when fHeightExact. A group
		// whose bound is inexact has only inexact ancestors.
		S32 fHeight;
		bool fHeightExact;
};

} // namespace Rtt

#endif // _Rtt_GroupObject_H__
