#include "Display/Objects/Rtt_GroupObject.h"

#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "renderer/Rtt_Renderer.h"
#include "Display/Objects/Rtt_StageObject.h"

namespace Rtt
{

GroupObject::GroupObject( Rtt_Allocator* allocator, StageObject* stage )
:	Super(),
	fStage( stage ),
	fChildren( allocator )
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
	return child;
}

void
GroupObject::Insert( S32 index, DisplayObject* child, bool resetTransform )
{
	if ( ! child || static_cast< DisplayObject* >( child->GetStage() ) == child ) { return; }

	// A child is listed by at most one group: the recorded parent gives it up even when
	// the child is a render-target root, which would otherwise end up owned twice.
	GroupObject* oldParent = child->GetParent();
	S32 count = fChildren.Length();
	S32 c = ( index < 0 || index >= count ) ? count : index;

	S32 b = ( oldParent == this ) ? Find( child ) : -1;
	if ( b >= 0 )
	{
		if ( c == b ) { return; }
		fChildren.Array< DisplayObject* >::Remove( b, 1 );
		if ( b < c ) { --c; }
		fChildren.Insert( c, child );
		InvalidateSelf( false );
		return;
	}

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
	InvalidateSelf( true );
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

	child->RemovedFromParent( L, this );

	GroupObject& park = child->IsProperty( kIsHeldByDispatch ) ? display.GetStageAux() : display.GetOrphanage();
	park.Insert( -1, child, false );
	child->RemoveExtensions();
	child->DidLeaveStage();
	return child;
}

} // namespace Rtt
