// A display object with an ordered list of children (index 0 is drawn first). It passes
// the per-frame walk (transform, cull, prepare, draw) down to its children and owns them:
// deleting a group deletes its children.
#ifndef _Rtt_GroupObject_H__
#define _Rtt_GroupObject_H__

#include "Core/Rtt_Array.h"
#include "Display/Objects/Rtt_DisplayObject.h"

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
		// Inserts child at index (negative or past the end: appended), taking it out of
		// its former group. Nothing for a null child or a stage.
		void Insert( S32 index, DisplayObject* child, bool resetTransform );

		// Takes the child at index out without deleting it; null for an index past the end.
		DisplayObject* Release( S32 index );

		// Deletes the child at index (nothing for an index outside the array).
		void DeleteChildAt( S32 index );

		// Index of child, or -1.
		S32 Find( const DisplayObject* child ) const;

		S32 NumChildren() const { return fChildren.Length(); }
		DisplayObject& ChildAt( S32 index ) const { return *fChildren[index]; }

		// Finalizes the children from the last to the first, each group's children before
		// the group.
		void FinalizeChildren( lua_State* L );

	public:
		// The engine halves of the group's Lua methods.

		// Insert, and when child waited in the display's orphanage, WillReturnToStage.
		void InsertChild( Display& display, S32 index, DisplayObject* child, bool resetTransform );

		// Takes the child at index out and parks it in the display's orphanage (or, while a
		// hit-test dispatch refers to it, in the holding group): focus dropped,
		// RemovedFromParent, physics extensions removed, DidLeaveStage. Answers the child,
		// or null for an index outside the array.
		DisplayObject* RemoveChild( lua_State* L, Display& display, S32 index );

	public:
		StageObject* GetStageField() const { return fStage; }
		void SetStageField( StageObject* stage ) { fStage = stage; }

	protected:
		// Deletes every child (index order) and empties the list.
		void DeleteChildren();

	private:
		// Takes the child at index out of the array and clears its parent.
		DisplayObject* TakeOut( S32 index );

	private:
		StageObject* fStage;
		PtrArray< DisplayObject > fChildren;
};

} // namespace Rtt

#endif // _Rtt_GroupObject_H__
