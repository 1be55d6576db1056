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
	fNodes(),
	fRoot( kNone ),
	fFree( kNone ),
	fFreeCount( 0 ),
	fCount( 0 ),
	fSeed( 0x9E3779B9u ),
	fVersion( 0 ),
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
		delete Unlist( FirstNode() );
	}
	std::vector< Node >().swap( fNodes );
	fFree = kNone;
	fFreeCount = 0;
}

template < typename Visit >
void
GroupObject::VisitChildren( Visit visit ) const
{
	S32 index = 0;
	for ( S32 node = FirstNode(); kNone != node; )
	{
		DisplayObject* child = fNodes[node].object;
		const U32 version = fVersion;
		visit( *child );
		if ( version == fVersion )
		{
			node = NextNode( node );
			++index;
			continue;
		}
		// A plug-in object's callback changed the list. The child is not read again (it may
		// be gone): its node still holding it means it is still listed there.
		if ( node < (S32)fNodes.size() && fNodes[node].object == child )
		{
			index = IndexOfNode( node ) + 1;
			node = NextNode( node );
		}
		else
		{
			node = ( index < fCount ) ? NodeAt( index ) : kNone;
		}
	}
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
		VisitChildren( [&]( DisplayObject& child )
		{
			child.UpdateEffectiveAlpha( alpha );
			if ( changed )
			{
				child.Invalidate( kGeometryFlag | kStageTransformFlag );
			}
			child.UpdateTransform( stageMatrix );
			if ( child.Renders() && ! child.IsProperty( kSkipsCulling ) && child.CanCull() )
			{
				child.BuildStageBounds();
				child.CullOffscreen( screen );
			}
		} );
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
		VisitChildren( [&]( DisplayObject& child )
		{
			if ( child.IsOffScreen() ) { return; }
			if ( passDown ) { child.Invalidate( passDown ); }
			child.Prepare( display );
		} );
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

	VisitChildren( [&]( const DisplayObject& child )
	{
		if ( child.IsOffScreen() ) { return; }
		child.WillDraw( renderer );
		child.Draw( renderer );
		child.DidDraw( renderer );
	} );

	if ( maskTexture ) { renderer.PopMask(); }
}

void
GroupObject::GetSelfBounds( Rect& rect ) const
{
	rect.SetEmpty();
	VisitChildren( [&]( DisplayObject& child )
	{
		Rect r;
		child.GetSelfBounds( r );
		float dx, dy;
		if ( child.GetTrimmedFrameOffset( dx, dy, false ) ) { r.Translate( dx, dy ); }
		child.GetLocalMatrix().ApplyToRect( r );
		rect.Union( r );
	} );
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
// The tree
// ----------------------------------------------------------------------------

S32
GroupObject::NodeAt( S32 index ) const
{
	S32 node = fRoot;
	for ( ;; )
	{
		const Node& n = fNodes[node];
		const S32 before = SizeOf( n.left );
		if ( index < before ) { node = n.left; }
		else if ( index == before ) { return node; }
		else { index -= before + 1; node = n.right; }
	}
}

S32
GroupObject::IndexOfNode( S32 node ) const
{
	S32 index = SizeOf( fNodes[node].left );
	for ( S32 up = fNodes[node].up; kNone != up; node = up, up = fNodes[up].up )
	{
		if ( fNodes[up].right == node ) { index += SizeOf( fNodes[up].left ) + 1; }
	}
	return index;
}

S32
GroupObject::FirstNode() const
{
	S32 node = fRoot;
	if ( kNone == node ) { return kNone; }
	while ( kNone != fNodes[node].left ) { node = fNodes[node].left; }
	return node;
}

S32
GroupObject::NextNode( S32 node ) const
{
	S32 right = fNodes[node].right;
	if ( kNone != right )
	{
		while ( kNone != fNodes[right].left ) { right = fNodes[right].left; }
		return right;
	}
	S32 up = fNodes[node].up;
	while ( kNone != up && fNodes[up].right == node )
	{
		node = up;
		up = fNodes[up].up;
	}
	return up;
}

void
GroupObject::RotateUp( S32 node )
{
	Node& n = fNodes[node];
	const S32 parent = n.up;
	Node& p = fNodes[parent];
	const S32 grand = p.up;
	if ( p.left == node )
	{
		p.left = n.right;
		if ( kNone != n.right ) { fNodes[n.right].up = parent; }
		n.right = parent;
	}
	else
	{
		p.right = n.left;
		if ( kNone != n.left ) { fNodes[n.left].up = parent; }
		n.left = parent;
	}
	p.up = node;
	n.up = grand;
	if ( kNone == grand ) { fRoot = node; }
	else if ( fNodes[grand].left == parent ) { fNodes[grand].left = node; }
	else { fNodes[grand].right = node; }
	n.size = p.size;
	p.size = 1 + SizeOf( p.left ) + SizeOf( p.right );
}

void
GroupObject::Link( S32 index, S32 node )
{
	Node& n = fNodes[node];
	n.up = n.left = n.right = kNone;
	n.size = 1;
	if ( kNone == fRoot )
	{
		fRoot = node;
		return;
	}

	// A leaf right after the child before index (or first, before the child at index 0).
	S32 parent;
	bool left = false;
	if ( index >= fNodes[fRoot].size )
	{
		for ( parent = fRoot; kNone != fNodes[parent].right; parent = fNodes[parent].right ) {}
	}
	else
	{
		parent = NodeAt( index );
		if ( kNone == fNodes[parent].left ) { left = true; }
		else { for ( parent = fNodes[parent].left; kNone != fNodes[parent].right; parent = fNodes[parent].right ) {} }
	}
	( left ? fNodes[parent].left : fNodes[parent].right ) = node;
	n.up = parent;
	for ( S32 up = parent; kNone != up; up = fNodes[up].up ) { ++fNodes[up].size; }

	while ( kNone != n.up && fNodes[n.up].priority < n.priority ) { RotateUp( node ); }
}

void
GroupObject::Unlink( S32 node )
{
	Node& n = fNodes[node];
	// Down until it has at most one child, the higher priority going up.
	while ( kNone != n.left && kNone != n.right )
	{
		RotateUp( fNodes[n.left].priority > fNodes[n.right].priority ? n.left : n.right );
	}
	const S32 child = ( kNone != n.left ) ? n.left : n.right;
	const S32 parent = n.up;
	if ( kNone != child ) { fNodes[child].up = parent; }
	if ( kNone == parent ) { fRoot = child; }
	else if ( fNodes[parent].left == node ) { fNodes[parent].left = child; }
	else { fNodes[parent].right = child; }
	for ( S32 up = parent; kNone != up; up = fNodes[up].up ) { --fNodes[up].size; }
	n.up = n.left = n.right = kNone;
	n.size = 1;
}

S32
GroupObject::NewNode( DisplayObject* child )
{
	// xorshift32: priorities that have nothing to do with the order the game makes.
	fSeed ^= fSeed << 13;
	fSeed ^= fSeed >> 17;
	fSeed ^= fSeed << 5;
	const Node n = { child, kNone, kNone, kNone, 1, fSeed };
	if ( kNone != fFree )
	{
		const S32 node = fFree;
		fFree = fNodes[node].right;
		--fFreeCount;
		fNodes[node] = n;
		return node;
	}
	fNodes.push_back( n );
	return (S32)fNodes.size() - 1;
}

void
GroupObject::FreeNode( S32 node )
{
	Node& n = fNodes[node];
	n.object = nullptr;
	n.up = n.left = kNone;
	n.right = fFree;
	fFree = node;
	++fFreeCount;
	// The free nodes never outnumber the children by much: packing costs one pass over the
	// children, paid for by the removals that freed as many nodes.
	if ( fFreeCount > fCount + 16 ) { Pack(); }
}

void
GroupObject::Pack()
{
	fFree = kNone;
	fFreeCount = 0;
	if ( 0 == fCount )
	{
		std::vector< Node >().swap( fNodes );
		fRoot = kNone;
		return;
	}

	// In place, allocating nothing (orphans are collected during frames): each node past
	// the children's number moves into a free one before it.
	S32 hole = 0;
	for ( S32 from = (S32)fNodes.size() - 1; from >= fCount; --from )
	{
		const Node n = fNodes[from];
		if ( ! n.object ) { continue; }
		while ( fNodes[hole].object ) { ++hole; }
		fNodes[hole] = n;
		if ( kNone == n.up ) { fRoot = hole; }
		else if ( fNodes[n.up].left == from ) { fNodes[n.up].left = hole; }
		else { fNodes[n.up].right = hole; }
		if ( kNone != n.left ) { fNodes[n.left].up = hole; }
		if ( kNone != n.right ) { fNodes[n.right].up = hole; }
		n.object->fSlotInParent = hole;
	}
	fNodes.resize( (size_t)fCount );
	// The room is given back once the group is far below the size it had, which reallocates;
	// below 65 536 nodes (2 MiB) it is kept (given back only when the group empties), so
	// that collecting a frame's orphans allocates nothing.
	if ( fNodes.capacity() > 8 * (size_t)fCount + 65536 ) { fNodes.shrink_to_fit(); }
}

// ----------------------------------------------------------------------------
// Children
// ----------------------------------------------------------------------------

DisplayObject*
GroupObject::Unlist( S32 node )
{
	DisplayObject* child = fNodes[node].object;
	Unlink( node );
	child->fSlotInParent = -1;
	--fCount;
	++fVersion;
	FreeNode( node );
	return child;
}

DisplayObject*
GroupObject::TakeOut( S32 node )
{
	DisplayObject* child = Unlist( node );
	child->SetParent( nullptr );
	MarkHeightsInexact();
	return child;
}

void
GroupObject::Place( S32 index, DisplayObject* child )
{
	const S32 node = NewNode( child );
	Link( index, node );
	child->fSlotInParent = node;
	++fCount;
	++fVersion;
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
		const bool stays = ( 0 == c ) ? child == &ChildAt( 0 ) : ( c != count && c == b );
		if ( stays ) { return true; }
		// The child keeps its node.
		const S32 node = child->fSlotInParent;
		Unlink( node );
		if ( b >= 0 && b < c ) { --c; }
		Link( c, node );
		++fVersion;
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
	const S32 node = child->fSlotInParent;
	return node >= 0 && node < (S32)fNodes.size() && fNodes[node].object == child;
}

S32
GroupObject::Find( const DisplayObject* child ) const
{
	return Holds( child ) ? IndexOfNode( child->fSlotInParent ) : -1;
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
