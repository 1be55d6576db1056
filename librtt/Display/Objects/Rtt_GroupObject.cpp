#include "Display/Objects/Rtt_GroupObject.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "renderer/Rtt_Renderer.h"
#include "Display/Objects/Rtt_StageObject.h"

#include <algorithm>
#include <vector>

namespace Rtt
{

GroupObject::GroupObject( Rtt_Allocator* allocator, StageObject* stage )
:	Super(),
	fStage( stage ),
	fChildren( allocator ),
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
	while ( fChildren.Length() > 0 )
	{
		DisplayObject* child = fChildren[0];
		fChildren.Array< DisplayObject* >::Remove( 0, 1 );
		delete child;
	}
	fChildren.Empty();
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
		for ( S32 i = 0; i < fChildren.Length(); i++ )
		{
			DisplayObject* child = fChildren[i];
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
		for ( S32 i = 0; i < fChildren.Length(); i++ )
		{
			DisplayObject* child = fChildren[i];
			if ( child->IsOffScreen() ) { continue; }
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

	for ( S32 i = 0; i < fChildren.Length(); i++ )
	{
		const DisplayObject* child = fChildren[i];
		if ( child->IsOffScreen() ) { continue; }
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
	for ( S32 i = 0; i < fChildren.Length(); i++ )
	{
		DisplayObject* child = fChildren[i];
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
GroupObject::TakeOut( S32 index )
{
	DisplayObject* child = fChildren[index];
	fChildren.Array< DisplayObject* >::Remove( index, 1 );
	child->SetParent( nullptr );
	MarkHeightsInexact();
	return child;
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
	S32 count = fChildren.Length();
	S32 c = ( index < 0 || index >= count ) ? count : index;

	S32 b = ( oldParent == this ) ? Find( child ) : -1;
	if ( b >= 0 )
	{
		if ( c == b ) { return true; }
		fChildren.Array< DisplayObject* >::Remove( b, 1 );
		if ( b < c ) { --c; }
		fChildren.Insert( c, child );
		InvalidateSelf( false );
		return true;
	}

	if ( kNestingAllowed != CheckNesting( *child ) ) { return false; }

	if ( resetTransform ) { child->ResetTransform(); }
	if ( oldParent && oldParent != this )
	{
		S32 i = oldParent->Find( child );
		if ( i >= 0 )
		{
			oldParent->TakeOut( i );
			oldParent->InvalidateChildren();
		}
	}
	child->SetParent( this );
	fChildren.Insert( c, child );
	GrowHeights( *child );
	InvalidateSelf( true );
	return true;
}

DisplayObject*
GroupObject::Release( S32 index )
{
	if ( index < 0 || index >= fChildren.Length() ) { return nullptr; }
	DisplayObject* child = TakeOut( index );
	InvalidateChildren();
	return child;
}

void
GroupObject::DeleteChildAt( S32 index )
{
	if ( index < 0 || index >= fChildren.Length() ) { return; }
	DisplayObject* child = fChildren[index];
	fChildren.Array< DisplayObject* >::Remove( index, 1 );
	delete child;
	MarkHeightsInexact();
	InvalidateChildren();
}

S32
GroupObject::Find( const DisplayObject* child ) const
{
	for ( S32 i = 0; i < fChildren.Length(); i++ )
	{
		if ( fChildren[i] == child ) { return i; }
	}
	return -1;
}

void
GroupObject::FinalizeChildren( lua_State* L )
{
	for ( S32 i = fChildren.Length() - 1; i >= 0; --i )
	{
		// A finalize listener may change the list: re-check the index every time.
		if ( i >= fChildren.Length() ) { continue; }
		DisplayObject* child = fChildren[i];
		GroupObject* group = child->AsGroupObject();
		if ( group ) { group->FinalizeChildren( L ); }
		if ( i < fChildren.Length() && fChildren[i] == child )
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
GroupObject::RemoveChild( lua_State* L, Display& display, S32 index )
{
	DisplayObject* child = Release( index );
	if ( ! child ) { return nullptr; }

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
