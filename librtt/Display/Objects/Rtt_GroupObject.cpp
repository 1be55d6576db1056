#include "Display/Objects/Rtt_GroupObject.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "renderer/Rtt_Renderer.h"
#include "Display/Objects/Rtt_StageObject.h"

#include <algorithm>
#include <vector>

namespace Rtt
{

GroupObject::GroupObject( Rtt_Allocator*, StageObject* stage )
:	Super(),
	fStage( stage ),
	fSlots(),
	fHead( 0 ),
	fHoles( 0 ),
	fCount( 0 ),
	fHeight( 0 ),
	fHeightExact( true )
{
	SetTypeName( "GroupObject" );
}

GroupObject::~GroupObject()
{
	DeleteChildren();
}

void
GroupObject::DeleteChildren()
{
	// Index order; each child is taken out before it goes, so that nothing walks a
	// deleted child while the others are deleted.
	while ( fCount > 0 )
	{
		delete Unlist( fHead );
	}
	std::vector< DisplayObject* >().swap( fSlots );
}

// ----------------------------------------------------------------------------
// The per-frame walk
// ----------------------------------------------------------------------------

bool
GroupObject::UpdateTransform( const Matrix& parentToStage )
{
	bool changed = Super::UpdateTransform( parentToStage );

	if ( Renders() )
	{
		// The stage whose screen rectangle culls the children.
		DisplayObject* root = IsRenderTargetRoot() ? static_cast< DisplayObject* >( this )
			: ( GetParent() ? static_cast< DisplayObject* >( GetParent() ) : this );
		StageObject* stage = root->GetStage();
		fStage = stage;

		Rect screen;
		if ( stage )
		{
			const Rect* culling = stage->GetCullingRect();
			screen = culling ? *culling : stage->GetDisplay().GetScreenContentBounds();
		}

		const Matrix& stageMatrix = GetStageMatrix();
		U8 alpha = GetEffectiveAlpha();
		// By index, the size read each time: a plug-in object's callback may change the list.
		for ( size_t slot = 0; slot < fSlots.size(); slot++ )
		{
			DisplayObject* child = fSlots[slot];
			if ( ! child ) { continue; }
			child->UpdateEffectiveAlpha( alpha );
			if ( changed )
			{
				child->Invalidate( kGeometryFlag | kStageTransformFlag );
			}
			child->UpdateTransform( stageMatrix );
			if ( child->Renders() && ! child->IsProperty( kSkipsCulling ) && child->CanCull() )
			{
				child->BuildStageBounds();
				child->CullOffscreen( screen );
			}
		}
	}
	return changed;
}

void
GroupObject::Prepare( const Display& display )
{
	Super::Prepare( display );

	if ( Renders() )
	{
		U16 passDown = GetDirtyFlags() & ( kGeometryFlag | kColorFlag );
		for ( size_t slot = 0; slot < fSlots.size(); slot++ )
		{
			DisplayObject* child = fSlots[slot];
			if ( ! child || child->IsOffScreen() ) { continue; }
			if ( passDown ) { child->Invalidate( passDown ); }
			child->Prepare( display );
		}
		ClearDirty( 0x007F | kContentsFlag );
	}
}

void
GroupObject::Draw( Renderer& renderer ) const
{
	bool shouldDraw = IsProperty( kIsForceDraw )
		|| ( ! IsDirty( kPreparedMask ) && IsVisible() && 0 != GetAlpha() );
	if ( ! shouldDraw ) { return; }

	Texture* maskTexture = GetMask() ? GetMask()->GetTexture() : nullptr;
	if ( maskTexture ) { renderer.PushMask( maskTexture, GetMaskUniform() ); }

	for ( size_t slot = 0; slot < fSlots.size(); slot++ )
	{
		const DisplayObject* child = fSlots[slot];
		if ( ! child || child->IsOffScreen() ) { continue; }
		child->WillDraw( renderer );
		child->Draw( renderer );
		child->DidDraw( renderer );
	}

	if ( maskTexture ) { renderer.PopMask(); }
}

void
GroupObject::GetSelfBounds( Rect& rect ) const
{
	rect.SetEmpty();
	for ( size_t slot = 0; slot < fSlots.size(); slot++ )
	{
		DisplayObject* child = fSlots[slot];
		if ( ! child ) { continue; }
		Rect r;
		child->GetSelfBounds( r );
		float dx, dy;
		if ( child->GetTrimmedFrameOffset( dx, dy, false ) ) { r.Translate( dx, dy ); }
		child->GetLocalMatrix().ApplyToRect( r );
		rect.Union( r );
	}
}

bool
GroupObject::HitTest( float, float )
{
	return true;
}

bool
GroupObject::CanCull() const
{
	return false;
}

const LuaProxyVTable&
GroupObject::ProxyVTable() const
{
	return GetProxyVTable( kGroupObjectProxy );
}

GroupObject*
GroupObject::AsGroupObject()
{
	return this;
}

const GroupObject*
GroupObject::AsGroupObject() const
{
	return this;
}

bool
GroupObject::ShouldOffsetWithAnchor() const
{
	return IsAnchorChildren();
}

void
GroupObject::InvalidateSelf( bool isNewChild )
{
	if ( isNewChild )
	{
		Invalidate( kStageBoundsFlag );
	}
	else
	{
		InvalidateScene();
	}
}

void
GroupObject::InvalidateChildren()
{
	Invalidate( kStageBoundsFlag );
}

// ----------------------------------------------------------------------------
// Children
// ----------------------------------------------------------------------------

DisplayObject*
GroupObject::Unlist( S32 slot )
{
	DisplayObject* child = fSlots[slot];
	fSlots[slot] = nullptr;
	child->fSlotInParent = -1;
	--fCount;
	if ( 0 == fCount )
	{
		fSlots.clear();
		fHead = 0;
		fHoles = 0;
	}
	else if ( slot + 1 == (S32)fSlots.size() )
	{
		// The last child went: the empty slots before it go with it.
		fSlots.pop_back();
		while ( ! fSlots.back() ) { fSlots.pop_back(); --fHoles; }
	}
	else if ( slot == fHead )
	{
		for ( ++fHead; ! fSlots[fHead]; ++fHead ) { --fHoles; }
	}
	else
	{
		++fHoles;
	}
	return child;
}

DisplayObject*
GroupObject::TakeOut( S32 slot )
{
	DisplayObject* child = Unlist( slot );
	child->SetParent( nullptr );
	MarkHeightsInexact();
	return child;
}

void
GroupObject::Renumber( S32 slot ) const
{
	for ( S32 n = (S32)fSlots.size(); slot < n; ++slot )
	{
		if ( fSlots[slot] ) { fSlots[slot]->fSlotInParent = slot; }
	}
}

void
GroupObject::CloseHoles() const
{
	// In place: a game that takes a child out of the middle every frame allocates nothing.
	S32 out = 0;
	for ( S32 slot = fHead, n = (S32)fSlots.size(); slot < n; ++slot )
	{
		DisplayObject* child = fSlots[slot];
		if ( ! child ) { continue; }
		fSlots[out] = child;
		child->fSlotInParent = out++;
	}
	fSlots.resize( out );
	fHead = 0;
	fHoles = 0;
}

void
GroupObject::Place( S32 index, DisplayObject* child )
{
	if ( index >= fCount )
	{
		// Appended after the last slot, holes or not. Once the room freed before the
		// children outgrows them, they move down, so a queue of children (added at the end,
		// taken from the start) keeps a list of its own size.
		if ( fHead > 0 && fHead >= fCount ) { CloseHoles(); }
		child->fSlotInParent = (S32)fSlots.size();
		fSlots.push_back( child );
	}
	else if ( 0 == index )
	{
		if ( 0 == fHead )
		{
			// Room before the children, in proportion to them, so that children put first
			// one after another move the others only now and then.
			if ( fHoles > 0 ) { CloseHoles(); }
			const S32 room = std::max< S32 >( 8, fCount / 2 );
			fSlots.insert( fSlots.begin(), room, nullptr );
			fHead = room;
			Renumber( room );
		}
		--fHead;
		fSlots[fHead] = child;
		child->fSlotInParent = fHead;
	}
	else
	{
		if ( fHoles > 0 ) { CloseHoles(); }
		fSlots.insert( fSlots.begin() + fHead + index, child );
		Renumber( fHead + index );
	}
	++fCount;
}

// ----------------------------------------------------------------------------
// Depth
// ----------------------------------------------------------------------------

S32
GroupObject::HeightBoundOf( const DisplayObject& object, bool& exact )
{
	const GroupObject* group = object.AsGroupObject();
	exact = ! group || group->fHeightExact;
	return group ? group->fHeight : 0;
}

GroupObject::Nesting
GroupObject::CheckNesting( DisplayObject& child )
{
	if ( child.GetParent() == this ) { return kNestingAllowed; }

	// Up from this group: the child must not be one of the groups passed, and their
	// number gives the child's level. The walk is bounded since the tree is.
	S32 level = 0;
	for ( const GroupObject* p = this; p; p = p->GetParent() )
	{
		if ( static_cast< const DisplayObject* >( p ) == &child ) { return kNestingCycle; }
		++level;
	}

	bool exact = true;
	S32 height = HeightBoundOf( child, exact );
	if ( level + height > kMaxDepth && ! exact )
	{
		// The bound may be stale after removals: make it exact before refusing.
		GroupObject* group = child.AsGroupObject();
		group->ComputeExactHeights();
		height = group->fHeight;
	}
	return ( level + height <= kMaxDepth ) ? kNestingAllowed : kNestingTooDeep;
}

void
GroupObject::GrowHeights( const DisplayObject& child )
{
	bool exact = true;
	S32 height = HeightBoundOf( child, exact ) + 1;
	for ( GroupObject* p = this; p; p = p->GetParent(), ++height )
	{
		// A parent's bound is always above its children's, and inexact groups have only
		// inexact ancestors: once neither changes, nothing above changes either.
		const bool raise = p->fHeight < height;
		const bool mark = ! exact && p->fHeightExact;
		if ( ! raise && ! mark ) { break; }
		if ( raise ) { p->fHeight = height; }
		if ( mark ) { p->fHeightExact = false; }
	}
}

void
GroupObject::MarkHeightsInexact()
{
	for ( GroupObject* p = this; p && p->fHeightExact; p = p->GetParent() )
	{
		p->fHeightExact = false;
	}
}

void
GroupObject::ComputeExactHeights()
{
	// Depth first with a stack of its own. Exact groups have only exact descendants: their
	// heights are taken as they are.
	struct Entry
	{
		GroupObject* group;
		S32 next; // the next child to look at
		S32 height; // the height found so far
	};
	std::vector< Entry > stack;
	stack.push_back( Entry{ this, 0, 0 } );
	while ( ! stack.empty() )
	{
		Entry& top = stack.back();
		if ( top.next < top.group->NumChildren() )
		{
			DisplayObject& child = top.group->ChildAt( top.next++ );
			GroupObject* group = child.AsGroupObject();
			if ( group && ! group->fHeightExact )
			{
				stack.push_back( Entry{ group, 0, 0 } ); // top is no longer valid
			}
			else
			{
				top.height = std::max( top.height, ( group ? group->fHeight : 0 ) + 1 );
			}
			continue;
		}

		GroupObject* group = top.group;
		const S32 height = top.height;
		group->fHeight = height;
		group->fHeightExact = true;
		stack.pop_back();
		if ( ! stack.empty() )
		{
			stack.back().height = std::max( stack.back().height, height + 1 );
		}
	}
}

// ----------------------------------------------------------------------------
// Insertion
// ----------------------------------------------------------------------------

bool
GroupObject::Insert( S32 index, DisplayObject* child, bool resetTransform )
{
	if ( ! child || static_cast< DisplayObject* >( child->GetStage() ) == child ) { return false; }

	// A child is listed by at most one group: the recorded parent gives it up even when
	// the child is a render-target root, which would otherwise end up owned twice.
	GroupObject* oldParent = child->GetParent();
	S32 count = fCount;
	S32 c = ( index < 0 || index >= count ) ? count : index;

	if ( oldParent == this && Holds( child ) )
	{
		// Moved to the end or the start (toFront, toBack), the child needs no index. Its own
		// index leaves it alone; appending it again, even when it is last, counts as a move.
		const S32 b = ( c == count || 0 == c ) ? -1 : Find( child );
		const bool stays = ( 0 == c ) ? child == fSlots[fHead] : ( c != count && c == b );
		if ( stays ) { return true; }
		Unlist( child->fSlotInParent );
		if ( b >= 0 && b < c ) { --c; }
		Place( c, child );
		InvalidateSelf( false );
		return true;
	}

	if ( kNestingAllowed != CheckNesting( *child ) ) { return false; }

	if ( resetTransform ) { child->ResetTransform(); }
	if ( oldParent && oldParent != this )
	{
		if ( oldParent->Holds( child ) )
		{
			oldParent->TakeOut( child->fSlotInParent );
			oldParent->InvalidateChildren();
		}
	}
	child->SetParent( this );
	Place( c, child );
	GrowHeights( *child );
	InvalidateSelf( true );
	return true;
}

DisplayObject*
GroupObject::Release( S32 index )
{
	if ( index < 0 || index >= fCount ) { return nullptr; }
	DisplayObject* child = TakeOut( ChildAt( index ).fSlotInParent );
	InvalidateChildren();
	return child;
}

void
GroupObject::DeleteChildAt( S32 index )
{
	if ( index < 0 || index >= fCount ) { return; }
	delete Unlist( ChildAt( index ).fSlotInParent );
	MarkHeightsInexact();
	InvalidateChildren();
}

bool
GroupObject::Holds( const DisplayObject* child ) const
{
	if ( ! child ) { return false; }
	const S32 slot = child->fSlotInParent;
	return slot >= fHead && slot < (S32)fSlots.size() && fSlots[slot] == child;
}

S32
GroupObject::Find( const DisplayObject* child ) const
{
	if ( ! Holds( child ) ) { return -1; }
	if ( fHoles > 0 ) { CloseHoles(); }
	return child->fSlotInParent - fHead;
}

void
GroupObject::FinalizeChildren( lua_State* L )
{
	for ( S32 i = fCount - 1; i >= 0; --i )
	{
		// A finalize listener may change the list: re-check the index every time.
		if ( i >= fCount ) { continue; }
		DisplayObject* child = &ChildAt( i );
		GroupObject* group = child->AsGroupObject();
		if ( group ) { group->FinalizeChildren( L ); }
		if ( i < fCount && &ChildAt( i ) == child )
		{
			child->FinalizeSelf( L );
		}
	}
}

// ----------------------------------------------------------------------------
// Lua insert and remove
// ----------------------------------------------------------------------------

void
GroupObject::InsertChild( Display& display, S32 index, DisplayObject* child, bool resetTransform )
{
	if ( ! child ) { return; }
	bool fromOrphanage = ( child->GetParent() == &display.GetOrphanage() );
	Insert( index, child, resetTransform );
	if ( fromOrphanage && child->GetParent() == this )
	{
		child->WillReturnToStage();
	}
}

DisplayObject*
GroupObject::RemoveChild( lua_State* L, Display& display, DisplayObject* child )
{
	if ( ! Holds( child ) ) { return nullptr; }
	TakeOut( child->fSlotInParent );
	InvalidateChildren();

	StageObject* stage = GetStage();
	if ( ! stage ) { stage = &display.GetStage(); }
	if ( stage->GetGlobalFocus() == child ) { stage->SetGlobalFocus( nullptr ); }
	stage->SetFocus( child, 0 );
	child->SetFocusId( 0 );

	// The child reaches its park also when its RemovedFromParent raises: no group lists it
	// any more, and only the orphanage's collection finalizes and deletes it.
	struct Parking
	{
		Display& display;
		DisplayObject* child;
		~Parking()
		{
			if ( ! child ) { return; }
			GroupObject& park = child->IsProperty( kIsHeldByDispatch ) ? display.GetStageAux() : display.GetOrphanage();
			park.Insert( -1, child, false );
			child->RemoveExtensions();
		}
	};
	{
		Parking parking{ display, child };
		child->RemovedFromParent( L, this );
	}
	child->DidLeaveStage();
	return child;
}

} // namespace Rtt
