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
// The children's order is kept in a counted B+tree: leaves hold up to 64 children in order
// in contiguous arrays and are linked first to last (the drawing order), and inner nodes
// hold the number of children under each of their nodes. Inserting at any index, taking a
// child out by index or by pointer, moving it, and reading a child by index or an index by
// child cost O(log n) in any order of calls, a few cache lines a level; the frame walks go
// from leaf to leaf. Each child knows its leaf. Leaves and inner nodes freed are kept for
// reuse only up to as many as are in use, so the memory follows the number of children,
// never the run's length, and a group whose children are reordered every frame allocates
// nothing once it has the nodes it needs.
#ifndef _Rtt_GroupObject_H__
#define _Rtt_GroupObject_H__

#include "Display/Objects/Rtt_DisplayObject.h"

#include <string>

namespace Rtt
{

class Display;
class StageObject;
struct GroupInner;
struct GroupNode;

class GroupObject : public DisplayObject
{
	public:
		typedef DisplayObject Super;

		// The node sizes of the children's tree. A leaf holds at most leafMax children; one
		// below leafMin (but the only leaf) is merged with a sibling when both fit in
		// leafMerged, else takes some of the sibling's. The gap between a split's halves and
		// the minimum keeps a child coming and going at a boundary from splitting and merging
		// every time. Inner nodes likewise, and every inner node but the root keeps at least
		// two nodes, so that a node below its minimum always has a sibling. The only leaf of
		// a small group starts with room for leafFirst children and grows fourfold.
		struct TreeShape
		{
			S32 leafMax;
			S32 leafMin;
			S32 leafMerged;
			S32 innerMax;
			S32 innerMin;
			S32 innerMerged;
			S32 leafFirst;
		};
		// The largest inner node (the nodes' arrays are this long whatever the shape).
		static constexpr S32 kInnerLimit = 64;
		// The shape for leaves of leafMax (2 or more) and inner nodes of innerMax (4 to
		// kInnerLimit): the minimums a quarter of the maximums, the merged sizes three
		// quarters, each raised as far as the rules above need.
		static constexpr TreeShape ShapeFor( S32 leafMax, S32 innerMax )
		{
			return TreeShape
			{
				leafMax, Larger( 1, leafMax / 4 ), Larger( 2 * Larger( 1, leafMax / 4 ) - 1, leafMax * 3 / 4 ),
				innerMax, Larger( 2, innerMax / 4 ), Larger( 2 * Larger( 2, innerMax / 4 ) - 1, innerMax * 3 / 4 ),
				leafMax < 4 ? leafMax : 4
			};
		}
		// The engine's groups: leaves and inner nodes of 64.
		static const TreeShape kTree;

	public:
		// stage may be null (a group made before it is inserted anywhere). tree must outlive
		// the group (a constant).
		GroupObject( Rtt_Allocator* allocator, StageObject* stage, const TreeShape& tree = kTree );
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
		DisplayObject& ChildAt( S32 index ) const;

		// The bytes the group's list keeps, spare nodes included: at most a few dozen a
		// child beyond a small constant.
		size_t ListBytes() const { return fBytes; }

		// Finalizes the children from the last to the first, each group's children before
		// the group.
		void FinalizeChildren( lua_State* L );

		// The levels of inner nodes above the leaves (0 for none or one leaf).
		S32 TreeLevels() const { return fLevels; }
		// The first way the tree breaks its rules, or "" when it keeps them all: each inner
		// node's counts are the children under its nodes, every leaf is at the same depth
		// and listed in order, node sizes within the shape (every leaf but the two ends at
		// least at its minimum), each child knows its leaf and parent, the node and byte
		// tallies right. Costs a walk over the whole tree.
		std::string TreeFault() const;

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
		// Takes child out of the list; its parent stays recorded. Answers the child.
		DisplayObject* Unlist( DisplayObject& child );
		// Unlist, then clears the child's parent.
		DisplayObject* TakeOut( DisplayObject& child );
		// Puts child at index 0..NumChildren() of the list.
		void Place( S32 index, DisplayObject* child );

		// Calls visit( child ) for the children in order. visit may change the list: the walk
		// then goes on after the child when it is still listed, else from its index.
		template < typename Visit >
		void VisitChildren( Visit visit ) const;
		// After visit changed the list while at index: the index to go on from.
		S32 ResumeAfter( const DisplayObject* child, S32 index ) const;

		// The tree.
		// The leaf and position of the child at index 0..NumChildren() - 1.
		void Locate( S32 index, GroupLeaf*& leaf, S32& pos ) const;
		// The index of the child at pos of leaf.
		static S32 IndexIn( const GroupLeaf* leaf, S32 pos );
		// Adds delta to the counts above node.
		static void AddToCounts( GroupNode* node, S32 delta );
		void InsertInLeaf( GroupLeaf* leaf, S32 pos, DisplayObject* child );
		DisplayObject* RemoveFromLeaf( GroupLeaf* leaf, S32 pos );
		// The single leaf, full below the largest size, replaced by a larger one.
		GroupLeaf* GrowRoot( GroupLeaf* leaf );
		// A new empty leaf after (or before) leaf, in the list and in the tree.
		GroupLeaf* AddLeafBeside( GroupLeaf* leaf, bool after );
		// Puts kid, with size children under it, at slot of parent, splitting a full parent
		// first. size is already counted in parent's ancestors, and is 0 where parent may be
		// full, so that a split moves only counts of what is under each half.
		void InsertKid( GroupInner* parent, S32 slot, GroupNode* kid, S32 size );
		// Takes the node at slot (with no children under it) out of parent.
		void RemoveKid( GroupInner* parent, S32 slot );
		// Moves the second half of a full inner node to a new one beside it.
		GroupInner* SplitInner( GroupInner* node );
		// After a leaf or an inner node fell below its minimum: merged with a sibling or
		// given some of its children.
		void RebalanceLeaf( GroupLeaf* leaf );
		void RebalanceInner( GroupInner* node );
		GroupLeaf* NewLeaf();
		void FreeLeaf( GroupLeaf* leaf );
		GroupInner* NewInner();
		void FreeInner( GroupInner* node );
		// Deletes every node, the spare ones included.
		void FreeList();

		// The height bound of any object: 0 for everything but a group with children.
		static S32 HeightBoundOf( const DisplayObject& object, bool& exact );
		// After child came in: raises the bounds of this group and its ancestors.
		void GrowHeights( const DisplayObject& child );
		// After a child went: the bounds of this group and its ancestors may be too high.
		void MarkHeightsInexact();
		// Recomputes the exact heights of this group's subtree without recursion.
		void ComputeExactHeights();

	private:
		static constexpr S32 Larger( S32 a, S32 b ) { return a > b ? a : b; }

	private:
		const TreeShape* fTree;
		StageObject* fStage;
		// Null, the single leaf, or an inner node fLevels above the leaves.
		GroupNode* fRoot;
		S32 fLevels;
		GroupLeaf* fFirst;
		GroupLeaf* fLast;
		// Freed nodes kept for reuse (linked through their first kid or next leaf).
		GroupLeaf* fSpareLeaves;
		GroupInner* fSpareInners;
		S32 fLeaves; // in use
		S32 fSpareLeafCount;
		S32 fInners; // in use
		S32 fSpareInnerCount;
		size_t fBytes;
		S32 fCount;
		// The leaf of the last read by index and the index of its first child (null after
		// every change): reads in order step from leaf to leaf.
		mutable GroupLeaf* fReadLeaf;
		mutable S32 fReadStart;
		// Changes with every change of the list, so that a walk sees a callback's change.
		U32 fVersion;
		// At least the number of levels below this group; exact when fHeightExact. A group
		// whose bound is inexact has only inexact ancestors.
		S32 fHeight;
		bool fHeightExact;
};

} // namespace Rtt

#endif // _Rtt_GroupObject_H__
