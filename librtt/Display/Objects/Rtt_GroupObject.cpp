#include "Display/Objects/Rtt_GroupObject.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "renderer/Rtt_Renderer.h"
#include "Display/Objects/Rtt_StageObject.h"

#include <algorithm>
#include <vector>

namespace Rtt
{

// ----------------------------------------------------------------------------
// The list's nodes
// ----------------------------------------------------------------------------

namespace
{

// Spare nodes kept beyond as many as are in use.
constexpr S32 kSpareExtra = 4;

} // namespace

struct GroupNode
{
	GroupInner* up; // null at the root
	S32 slot; // the index among up's kids
	S32 count; // a leaf's children, an inner node's kids
};

struct GroupLeaf : GroupNode
{
	GroupObject* owner;
	GroupLeaf* prev;
	GroupLeaf* next;
	S32 capacity;

	// The children follow the header in the same block.
	DisplayObject** Items() { return reinterpret_cast< DisplayObject** >( this + 1 ); }
	DisplayObject* const* Items() const { return reinterpret_cast< DisplayObject* const* >( this + 1 ); }
	S32 PosOf( const DisplayObject* child ) const
	{
		DisplayObject* const* items = Items();
		S32 pos = 0;
		while ( items[pos] != child ) { ++pos; }
		return pos;
	}
	static size_t BytesFor( S32 capacity ) { return sizeof( GroupLeaf ) + (size_t)capacity * sizeof( DisplayObject* ); }
	static GroupLeaf* Make( S32 capacity )
	{
		GroupLeaf* leaf = new ( ::operator new( BytesFor( capacity ) ) ) GroupLeaf();
		leaf->capacity = capacity;
		return leaf;
	}
	static void Delete( GroupLeaf* leaf )
	{
		leaf->~GroupLeaf();
		::operator delete( leaf );
	}
};
static_assert( sizeof( GroupLeaf ) % alignof( DisplayObject* ) == 0, "a leaf's children follow its header" );

struct GroupInner : GroupNode
{
	S32 sizes[GroupObject::kInnerLimit]; // the children under each kid
	GroupNode* kids[GroupObject::kInnerLimit];
};

const GroupObject::TreeShape GroupObject::kTree = GroupObject::ShapeFor( 64, 64 );

GroupObject::GroupObject( Rtt_Allocator*, StageObject* stage, const TreeShape& tree )
:	Super(),
	fTree( &tree ),
	fStage( stage ),
	fRoot( nullptr ),
	fLevels( 0 ),
	fFirst( nullptr ),
	fLast( nullptr ),
	fSpareLeaves( nullptr ),
	fSpareInners( nullptr ),
	fLeaves( 0 ),
	fSpareLeafCount( 0 ),
	fInners( 0 ),
	fSpareInnerCount( 0 ),
	fBytes( 0 ),
	fCount( 0 ),
	fReadLeaf( nullptr ),
	fReadStart( 0 ),
	fVersion( 0 ),
	fHeight( 0 ),
	fHeightExact( true )
{
	Rtt_ASSERT( tree.leafMax >= 2 && tree.innerMax >= 4 && tree.innerMax <= kInnerLimit );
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
		delete Unlist( *fFirst->Items()[0] );
	}
	FreeList();
}

template < typename Visit >
void
GroupObject::VisitChildren( Visit visit ) const
{
	GroupLeaf* leaf = fFirst;
	S32 pos = 0;
	S32 index = 0; // of the child at pos
	while ( leaf )
	{
		if ( pos >= leaf->count )
		{
			leaf = leaf->next;
			pos = 0;
			continue;
		}
		DisplayObject* child = leaf->Items()[pos];
		const U32 version = fVersion;
		visit( *child );
		if ( version == fVersion )
		{
			++pos;
			++index;
			continue;
		}
		index = ResumeAfter( child, index );
		if ( index >= fCount ) { break; }
		Locate( index, leaf, pos );
	}
}

S32
GroupObject::ResumeAfter( const DisplayObject* child, S32 index ) const
{
	// A plug-in object's callback changed the list. The child is not read again (it may be
	// gone): found where it was or one before (a child before it taken out), or else by a
	// walk over the list, which only a callback that moves its own object pays.
	if ( index < fCount && &ChildAt( index ) == child ) { return index + 1; }
	if ( index > 0 && index - 1 < fCount && &ChildAt( index - 1 ) == child ) { return index; }
	S32 at = 0;
	for ( const GroupLeaf* leaf = fFirst; leaf; leaf = leaf->next )
	{
		for ( S32 pos = 0; pos < leaf->count; ++pos, ++at )
		{
			if ( leaf->Items()[pos] == child ) { return at + 1; }
		}
	}
	return index;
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

void
GroupObject::Locate( S32 index, GroupLeaf*& leaf, S32& pos ) const
{
	GroupNode* node = fRoot;
	for ( S32 level = fLevels; level > 0; --level )
	{
		const GroupInner* inner = static_cast< const GroupInner* >( node );
		S32 k = 0;
		while ( index >= inner->sizes[k] ) { index -= inner->sizes[k++]; }
		node = inner->kids[k];
	}
	leaf = static_cast< GroupLeaf* >( node );
	pos = index;
}

S32
GroupObject::IndexIn( const GroupLeaf* leaf, S32 pos )
{
	S32 index = pos;
	for ( const GroupNode* node = leaf; node->up; node = node->up )
	{
		const S32* sizes = node->up->sizes;
		for ( S32 k = 0; k < node->slot; ++k ) { index += sizes[k]; }
	}
	return index;
}

void
GroupObject::AddToCounts( GroupNode* node, S32 delta )
{
	for ( ; node->up; node = node->up ) { node->up->sizes[node->slot] += delta; }
}

DisplayObject&
GroupObject::ChildAt( S32 index ) const
{
	// Reads in order (a loop over g[i], a hit test from the top) step from the leaf of the
	// last read; the first and the last child are at hand.
	GroupLeaf* leaf = fReadLeaf;
	if ( leaf )
	{
		S32 pos = index - fReadStart;
		if ( pos >= 0 && pos < leaf->count ) { return *leaf->Items()[pos]; }
		if ( pos == leaf->count && leaf->next )
		{
			fReadLeaf = leaf->next;
			fReadStart += leaf->count;
			return *leaf->next->Items()[0];
		}
		if ( -1 == pos && leaf->prev )
		{
			fReadLeaf = leaf->prev;
			fReadStart -= leaf->prev->count;
			return *leaf->prev->Items()[leaf->prev->count - 1];
		}
	}
	if ( 0 == index ) { return *fFirst->Items()[0]; }
	if ( fCount - 1 == index ) { return *fLast->Items()[fLast->count - 1]; }
	S32 pos;
	Locate( index, leaf, pos );
	fReadLeaf = leaf;
	fReadStart = index - pos;
	return *leaf->Items()[pos];
}

void
GroupObject::InsertInLeaf( GroupLeaf* leaf, S32 pos, DisplayObject* child )
{
	if ( leaf->count == leaf->capacity )
	{
		if ( leaf->capacity < fTree->leafMax )
		{
			leaf = GrowRoot( leaf );
		}
		else if ( pos == leaf->count && ! leaf->next )
		{
			// Appended: a new last leaf, so that a group filled in order has full leaves.
			leaf = AddLeafBeside( leaf, true );
			pos = 0;
		}
		else if ( 0 == pos && ! leaf->prev )
		{
			leaf = AddLeafBeside( leaf, false );
		}
		else
		{
			// The second half moves to a new leaf after this one.
			GroupLeaf* right = AddLeafBeside( leaf, true );
			const S32 keep = leaf->count / 2;
			const S32 moved = leaf->count - keep;
			DisplayObject** from = leaf->Items() + keep;
			DisplayObject** to = right->Items();
			for ( S32 i = 0; i < moved; ++i )
			{
				to[i] = from[i];
				to[i]->fLeafInParent = right;
			}
			leaf->count = keep;
			right->count = moved;
			AddToCounts( leaf, -moved );
			AddToCounts( right, moved );
			if ( pos > keep )
			{
				leaf = right;
				pos -= keep;
			}
		}
	}
	DisplayObject** items = leaf->Items();
	std::copy_backward( items + pos, items + leaf->count, items + leaf->count + 1 );
	items[pos] = child;
	++leaf->count;
	child->fLeafInParent = leaf;
	AddToCounts( leaf, 1 );
}

DisplayObject*
GroupObject::RemoveFromLeaf( GroupLeaf* leaf, S32 pos )
{
	DisplayObject** items = leaf->Items();
	DisplayObject* child = items[pos];
	std::copy( items + pos + 1, items + leaf->count, items + pos );
	--leaf->count;
	child->fLeafInParent = nullptr;
	AddToCounts( leaf, -1 );
	if ( leaf->up && leaf->count < fTree->leafMin ) { RebalanceLeaf( leaf ); }
	return child;
}

GroupLeaf*
GroupObject::GrowRoot( GroupLeaf* leaf )
{
	const S32 capacity = std::min( fTree->leafMax, 4 * leaf->capacity );
	GroupLeaf* grown;
	if ( fTree->leafMax == capacity )
	{
		grown = NewLeaf();
	}
	else
	{
		grown = GroupLeaf::Make( capacity );
		fBytes += GroupLeaf::BytesFor( capacity );
		++fLeaves;
	}
	grown->up = nullptr;
	grown->slot = 0;
	grown->owner = this;
	grown->prev = grown->next = nullptr;
	grown->count = leaf->count;
	DisplayObject** items = grown->Items();
	std::copy( leaf->Items(), leaf->Items() + leaf->count, items );
	for ( S32 i = 0; i < grown->count; ++i ) { items[i]->fLeafInParent = grown; }
	fRoot = fFirst = fLast = grown;
	FreeLeaf( leaf );
	return grown;
}

GroupLeaf*
GroupObject::AddLeafBeside( GroupLeaf* leaf, bool after )
{
	GroupLeaf* added = NewLeaf();
	added->owner = this;
	added->count = 0;
	if ( after )
	{
		added->prev = leaf;
		added->next = leaf->next;
		( leaf->next ? leaf->next->prev : fLast ) = added;
		leaf->next = added;
	}
	else
	{
		added->next = leaf;
		added->prev = leaf->prev;
		( leaf->prev ? leaf->prev->next : fFirst ) = added;
		leaf->prev = added;
	}
	if ( leaf->up )
	{
		InsertKid( leaf->up, leaf->slot + ( after ? 1 : 0 ), added, 0 );
		return added;
	}

	// The only leaf: a root above the two.
	GroupInner* root = NewInner();
	root->up = nullptr;
	root->slot = 0;
	root->count = 0;
	fRoot = root;
	fLevels = 1;
	InsertKid( root, 0, leaf, leaf->count );
	InsertKid( root, after ? 1 : 0, added, 0 );
	return added;
}

void
GroupObject::InsertKid( GroupInner* parent, S32 slot, GroupNode* kid, S32 size )
{
	if ( fTree->innerMax == parent->count )
	{
		// The split moves counts that must add up to what each half holds: a kid placed
		// in a full parent has nothing under it yet.
		Rtt_ASSERT( 0 == size );
		GroupInner* right = SplitInner( parent );
		if ( slot > parent->count )
		{
			slot -= parent->count;
			parent = right;
		}
	}
	std::copy_backward( parent->kids + slot, parent->kids + parent->count, parent->kids + parent->count + 1 );
	std::copy_backward( parent->sizes + slot, parent->sizes + parent->count, parent->sizes + parent->count + 1 );
	parent->kids[slot] = kid;
	parent->sizes[slot] = size;
	++parent->count;
	kid->up = parent;
	for ( S32 k = slot; k < parent->count; ++k ) { parent->kids[k]->slot = k; }
}

void
GroupObject::RemoveKid( GroupInner* parent, S32 slot )
{
	std::copy( parent->kids + slot + 1, parent->kids + parent->count, parent->kids + slot );
	std::copy( parent->sizes + slot + 1, parent->sizes + parent->count, parent->sizes + slot );
	--parent->count;
	for ( S32 k = slot; k < parent->count; ++k ) { parent->kids[k]->slot = k; }
	if ( parent->up )
	{
		if ( parent->count < fTree->innerMin ) { RebalanceInner( parent ); }
	}
	else if ( 1 == parent->count )
	{
		// A root with one kid gives way to it.
		fRoot = parent->kids[0];
		fRoot->up = nullptr;
		fRoot->slot = 0;
		--fLevels;
		FreeInner( parent );
	}
}

GroupInner*
GroupObject::SplitInner( GroupInner* node )
{
	GroupInner* right = NewInner();
	right->count = 0;
	const S32 keep = node->count / 2;
	S32 moved = 0;
	for ( S32 k = keep; k < node->count; ++k )
	{
		right->kids[k - keep] = node->kids[k];
		right->sizes[k - keep] = node->sizes[k];
		node->kids[k]->up = right;
		node->kids[k]->slot = k - keep;
		moved += node->sizes[k];
	}
	right->count = node->count - keep;
	node->count = keep;
	if ( node->up )
	{
		// right goes in with nothing counted under it while node's count still holds the
		// moved children, so that a full parent splits on counts that add up to what it
		// holds. node and right share a parent afterwards (right is placed next to node in
		// whichever half node went to): the moved children change sides there alone.
		InsertKid( node->up, node->slot + 1, right, 0 );
		Rtt_ASSERT( node->up == right->up );
		node->up->sizes[node->slot] -= moved;
		right->up->sizes[right->slot] = moved;
		return right;
	}

	GroupInner* root = NewInner();
	root->up = nullptr;
	root->slot = 0;
	root->count = 0;
	S32 kept = 0;
	for ( S32 k = 0; k < keep; ++k ) { kept += node->sizes[k]; }
	fRoot = root;
	++fLevels;
	InsertKid( root, 0, node, kept );
	InsertKid( root, 1, right, moved );
	return right;
}

void
GroupObject::RebalanceLeaf( GroupLeaf* leaf )
{
	GroupInner* parent = leaf->up;
	const bool left = leaf->slot > 0;
	GroupLeaf* sibling = static_cast< GroupLeaf* >( parent->kids[left ? leaf->slot - 1 : leaf->slot + 1] );
	DisplayObject** items = leaf->Items();
	DisplayObject** others = sibling->Items();
	if ( leaf->count + sibling->count <= fTree->leafMerged )
	{
		// The leaf's children join the sibling's (the fewer children move).
		const S32 n = leaf->count;
		if ( left )
		{
			std::copy( items, items + n, others + sibling->count );
		}
		else
		{
			std::copy_backward( others, others + sibling->count, others + sibling->count + n );
			std::copy( items, items + n, others );
		}
		for ( S32 i = 0; i < n; ++i ) { items[i]->fLeafInParent = sibling; }
		sibling->count += n;
		parent->sizes[sibling->slot] += n;
		( leaf->prev ? leaf->prev->next : fFirst ) = leaf->next;
		( leaf->next ? leaf->next->prev : fLast ) = leaf->prev;
		const S32 slot = leaf->slot;
		FreeLeaf( leaf );
		RemoveKid( parent, slot );
		return;
	}

	// Evened out with the sibling.
	const S32 n = ( sibling->count - leaf->count ) / 2;
	if ( left )
	{
		std::copy_backward( items, items + leaf->count, items + leaf->count + n );
		std::copy( others + sibling->count - n, others + sibling->count, items );
	}
	else
	{
		std::copy( others, others + n, items + leaf->count );
		std::copy( others + n, others + sibling->count, others );
	}
	leaf->count += n;
	sibling->count -= n;
	for ( S32 i = 0; i < leaf->count; ++i ) { items[i]->fLeafInParent = leaf; }
	parent->sizes[leaf->slot] += n;
	parent->sizes[sibling->slot] -= n;
}

void
GroupObject::RebalanceInner( GroupInner* node )
{
	GroupInner* parent = node->up;
	const bool left = node->slot > 0;
	GroupInner* sibling = static_cast< GroupInner* >( parent->kids[left ? node->slot - 1 : node->slot + 1] );
	if ( node->count + sibling->count <= fTree->innerMerged )
	{
		const S32 n = node->count;
		const S32 at = left ? sibling->count : 0;
		if ( ! left )
		{
			std::copy_backward( sibling->kids, sibling->kids + sibling->count, sibling->kids + sibling->count + n );
			std::copy_backward( sibling->sizes, sibling->sizes + sibling->count, sibling->sizes + sibling->count + n );
		}
		std::copy( node->kids, node->kids + n, sibling->kids + at );
		std::copy( node->sizes, node->sizes + n, sibling->sizes + at );
		sibling->count += n;
		for ( S32 k = 0; k < sibling->count; ++k )
		{
			sibling->kids[k]->up = sibling;
			sibling->kids[k]->slot = k;
		}
		parent->sizes[sibling->slot] += parent->sizes[node->slot];
		const S32 slot = node->slot;
		FreeInner( node );
		RemoveKid( parent, slot );
		return;
	}

	const S32 n = ( sibling->count - node->count ) / 2;
	S32 moved = 0;
	if ( left )
	{
		std::copy_backward( node->kids, node->kids + node->count, node->kids + node->count + n );
		std::copy_backward( node->sizes, node->sizes + node->count, node->sizes + node->count + n );
		std::copy( sibling->kids + sibling->count - n, sibling->kids + sibling->count, node->kids );
		std::copy( sibling->sizes + sibling->count - n, sibling->sizes + sibling->count, node->sizes );
		for ( S32 k = 0; k < n; ++k ) { moved += node->sizes[k]; }
	}
	else
	{
		std::copy( sibling->kids, sibling->kids + n, node->kids + node->count );
		std::copy( sibling->sizes, sibling->sizes + n, node->sizes + node->count );
		for ( S32 k = 0; k < n; ++k ) { moved += sibling->sizes[k]; }
		std::copy( sibling->kids + n, sibling->kids + sibling->count, sibling->kids );
		std::copy( sibling->sizes + n, sibling->sizes + sibling->count, sibling->sizes );
	}
	node->count += n;
	sibling->count -= n;
	for ( GroupInner* inner : { node, sibling } )
	{
		for ( S32 k = 0; k < inner->count; ++k )
		{
			inner->kids[k]->up = inner;
			inner->kids[k]->slot = k;
		}
	}
	parent->sizes[node->slot] += moved;
	parent->sizes[sibling->slot] -= moved;
}

GroupLeaf*
GroupObject::NewLeaf()
{
	++fLeaves;
	if ( fSpareLeaves )
	{
		GroupLeaf* leaf = fSpareLeaves;
		fSpareLeaves = leaf->next;
		--fSpareLeafCount;
		return leaf;
	}
	fBytes += GroupLeaf::BytesFor( fTree->leafMax );
	return GroupLeaf::Make( fTree->leafMax );
}

void
GroupObject::FreeLeaf( GroupLeaf* leaf )
{
	// Spare leaves are kept up to as many as are in use, so that a group whose children
	// move from leaf to leaf every frame finds them there; the rest are given back.
	--fLeaves;
	if ( fReadLeaf == leaf ) { fReadLeaf = nullptr; }
	if ( fTree->leafMax == leaf->capacity )
	{
		leaf->next = fSpareLeaves;
		fSpareLeaves = leaf;
		++fSpareLeafCount;
	}
	else
	{
		fBytes -= GroupLeaf::BytesFor( leaf->capacity );
		GroupLeaf::Delete( leaf );
	}
	while ( fSpareLeafCount > fLeaves + kSpareExtra )
	{
		GroupLeaf* spare = fSpareLeaves;
		fSpareLeaves = spare->next;
		--fSpareLeafCount;
		fBytes -= GroupLeaf::BytesFor( fTree->leafMax );
		GroupLeaf::Delete( spare );
	}
}

GroupInner*
GroupObject::NewInner()
{
	++fInners;
	if ( fSpareInners )
	{
		GroupInner* node = fSpareInners;
		fSpareInners = static_cast< GroupInner* >( node->kids[0] );
		--fSpareInnerCount;
		return node;
	}
	fBytes += sizeof( GroupInner );
	return new GroupInner();
}

void
GroupObject::FreeInner( GroupInner* node )
{
	--fInners;
	node->kids[0] = fSpareInners;
	fSpareInners = node;
	++fSpareInnerCount;
	while ( fSpareInnerCount > fInners + kSpareExtra )
	{
		GroupInner* spare = fSpareInners;
		fSpareInners = static_cast< GroupInner* >( spare->kids[0] );
		--fSpareInnerCount;
		fBytes -= sizeof( GroupInner );
		delete spare;
	}
}

void
GroupObject::FreeList()
{
	// Called with no children: the root is the only leaf, if any.
	Rtt_ASSERT( 0 == fCount && 0 == fLevels );
	GroupLeaf* root = static_cast< GroupLeaf* >( fRoot );
	fRoot = nullptr;
	fFirst = fLast = nullptr;
	fReadLeaf = nullptr;
	if ( root ) { --fLeaves; fBytes -= GroupLeaf::BytesFor( root->capacity ); GroupLeaf::Delete( root ); }
	while ( fSpareLeaves )
	{
		GroupLeaf* spare = fSpareLeaves;
		fSpareLeaves = spare->next;
		fBytes -= GroupLeaf::BytesFor( fTree->leafMax );
		GroupLeaf::Delete( spare );
	}
	while ( fSpareInners )
	{
		GroupInner* spare = fSpareInners;
		fSpareInners = static_cast< GroupInner* >( spare->kids[0] );
		fBytes -= sizeof( GroupInner );
		delete spare;
	}
	fSpareLeafCount = fSpareInnerCount = 0;
}

std::string
GroupObject::TreeFault() const
{
	std::string fault;
	auto fail = [&fault]( const std::string& what ) { if ( fault.empty() ) { fault = what; } };
	auto at = []( S32 level, S32 index ) { return " (level " + std::to_string( level ) + ", first child " + std::to_string( index ) + ")"; };

	if ( ! fRoot )
	{
		if ( fFirst || fLast || fCount || fLevels ) { fail( "no root but leaves, children or levels" ); }
	}
	else if ( fRoot->up ) { fail( "the root has a parent" ); }

	// Depth first: each node's children counted and compared with what its parent holds,
	// the leaves met in the order of the list.
	const GroupLeaf* expected = fFirst; // the next leaf of the list
	const GroupLeaf* previous = nullptr;
	S32 index = 0; // of the next child met
	S32 leaves = 0, inners = 0;
	size_t bytes = 0;
	S32 readStart = -1;
	auto walk = [&]( auto& self, const GroupNode* node, S32 level ) -> S32
	{
		if ( 0 == level )
		{
			const GroupLeaf* leaf = static_cast< const GroupLeaf* >( node );
			++leaves;
			bytes += GroupLeaf::BytesFor( leaf->capacity );
			if ( leaf != expected ) { fail( "a leaf out of the list's order" + at( level, index ) ); }
			if ( leaf->prev != previous ) { fail( "a leaf's link back" + at( level, index ) ); }
			if ( leaf->owner != this ) { fail( "a leaf of another group" + at( level, index ) ); }
			if ( leaf->count < 0 || leaf->count > leaf->capacity ) { fail( "a leaf's count past its room" + at( level, index ) ); }
			if ( fLevels > 0 && leaf->capacity != fTree->leafMax ) { fail( "a small leaf under a node" + at( level, index ) ); }
			// Only the two ends are let below the minimum: a leaf added there for one child.
			if ( leaf->prev && leaf->next && leaf->count < fTree->leafMin ) { fail( "a middle leaf below its minimum" + at( level, index ) ); }
			if ( leaf == fReadLeaf ) { readStart = index; }
			for ( S32 pos = 0; pos < leaf->count && pos < leaf->capacity; ++pos )
			{
				const DisplayObject* child = leaf->Items()[pos];
				if ( ! child ) { fail( "a null child" + at( level, index + pos ) ); continue; }
				if ( child->fLeafInParent != leaf ) { fail( "a child that does not know its leaf" + at( level, index + pos ) ); }
				if ( child->GetParent() != this ) { fail( "a child with another parent" + at( level, index + pos ) ); }
			}
			previous = leaf;
			expected = leaf->next;
			index += leaf->count;
			return leaf->count;
		}
		const GroupInner* inner = static_cast< const GroupInner* >( node );
		++inners;
		bytes += sizeof( GroupInner );
		const S32 least = inner->up ? fTree->innerMin : 2;
		if ( inner->count < least || inner->count > fTree->innerMax )
		{
			fail( "an inner node of " + std::to_string( inner->count ) + " nodes" + at( level, index ) );
			if ( inner->count < 0 || inner->count > kInnerLimit ) { return 0; }
		}
		S32 total = 0;
		for ( S32 k = 0; k < inner->count; ++k )
		{
			const GroupNode* kid = inner->kids[k];
			if ( kid->up != inner || kid->slot != k ) { fail( "a node that does not know its place" + at( level, index ) ); }
			const S32 first = index;
			const S32 under = self( self, kid, level - 1 );
			if ( under != inner->sizes[k] )
			{
				fail( "an inner node counts " + std::to_string( inner->sizes[k] ) + " children under its node "
					+ std::to_string( k ) + ", which holds " + std::to_string( under ) + at( level, first ) );
			}
			total += under;
		}
		return total;
	};
	if ( fRoot )
	{
		const S32 total = walk( walk, fRoot, fLevels );
		if ( total != fCount ) { fail( "the tree holds " + std::to_string( total ) + " children, the group counts " + std::to_string( fCount ) ); }
		if ( expected ) { fail( "leaves listed that the tree does not hold" ); }
		if ( previous != fLast ) { fail( "the last leaf is not the list's last" ); }
	}
	if ( fReadLeaf && readStart != fReadStart ) { fail( "the last read's leaf is not where it was read" ); }
	if ( leaves != fLeaves || inners != fInners ) { fail( "the tally of nodes in use" ); }

	S32 spareLeaves = 0, spareInners = 0;
	for ( const GroupLeaf* spare = fSpareLeaves; spare; spare = spare->next ) { ++spareLeaves; bytes += GroupLeaf::BytesFor( spare->capacity ); }
	for ( const GroupInner* spare = fSpareInners; spare; spare = static_cast< const GroupInner* >( spare->kids[0] ) ) { ++spareInners; bytes += sizeof( GroupInner ); }
	if ( spareLeaves != fSpareLeafCount || spareInners != fSpareInnerCount ) { fail( "the tally of spare nodes" ); }
	if ( spareLeaves > fLeaves + kSpareExtra || spareInners > fInners + kSpareExtra ) { fail( "more spare nodes than kept" ); }
	if ( bytes != fBytes ) { fail( "the tally of bytes" ); }
	return fault;
}

// ----------------------------------------------------------------------------
// Children
// ----------------------------------------------------------------------------

DisplayObject*
GroupObject::Unlist( DisplayObject& child )
{
	GroupLeaf* leaf = child.fLeafInParent;
	RemoveFromLeaf( leaf, leaf->PosOf( &child ) );
	--fCount;
	++fVersion;
	fReadLeaf = nullptr;
	return &child;
}

DisplayObject*
GroupObject::TakeOut( DisplayObject& child )
{
	Unlist( child );
	child.SetParent( nullptr );
	MarkHeightsInexact();
	return &child;
}

void
GroupObject::Place( S32 index, DisplayObject* child )
{
	if ( ! fRoot )
	{
		GroupLeaf* leaf = GroupLeaf::Make( fTree->leafFirst );
		fBytes += GroupLeaf::BytesFor( fTree->leafFirst );
		++fLeaves;
		leaf->up = nullptr;
		leaf->slot = 0;
		leaf->count = 0;
		leaf->owner = this;
		leaf->prev = leaf->next = nullptr;
		fRoot = fFirst = fLast = leaf;
	}
	GroupLeaf* leaf = fLast;
	S32 pos = leaf->count;
	if ( index < fCount ) { Locate( index, leaf, pos ); }
	InsertInLeaf( leaf, pos, child );
	++fCount;
	++fVersion;
	fReadLeaf = nullptr;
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
		Unlist( *child );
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
			oldParent->TakeOut( *child );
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
	DisplayObject* child = TakeOut( ChildAt( index ) );
	InvalidateChildren();
	return child;
}

void
GroupObject::DeleteChildAt( S32 index )
{
	if ( index < 0 || index >= fCount ) { return; }
	delete Unlist( ChildAt( index ) );
	MarkHeightsInexact();
	InvalidateChildren();
}

bool
GroupObject::Holds( const DisplayObject* child ) const
{
	return child && child->fLeafInParent && child->fLeafInParent->owner == this;
}

S32
GroupObject::Find( const DisplayObject* child ) const
{
	if ( ! Holds( child ) ) { return -1; }
	const GroupLeaf* leaf = child->fLeafInParent;
	return IndexIn( leaf, leaf->PosOf( child ) );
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
	TakeOut( *child );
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
