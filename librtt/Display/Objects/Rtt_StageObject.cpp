#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_HitResultNode.h"

#include "Display/Rtt_Display.h"
#include "Display/Rtt_Scene.h"

namespace Rtt
{

StageObject::StageObject( Rtt_Allocator* allocator, Scene& scene )
:	Super( allocator, nullptr ),
	fScene( scene ),
	fDisplay( scene.GetDisplay() ),
	fNextStage( nullptr ),
	fGlobalFocus( nullptr ),
	fFocusList( allocator ),
	fCullingRect( nullptr )
{
	SetStageField( this );
	SetTypeName( "StageObject" );
	// Pointer events reach the display tree once there is one.
	HitResultNode::InstallPointerHooks();
}

StageObject::~StageObject()
{
	delete fNextStage;
	fNextStage = nullptr;
	fFocusList.Empty();
	fGlobalFocus = nullptr;

	// The children's destructors look at this stage's focus: delete them while the stage
	// is still whole.
	DeleteChildren();
}

void
StageObject::GetSelfBounds( Rect& rect ) const
{
	fDisplay.GetContentRect( rect );
}

const LuaProxyVTable&
StageObject::ProxyVTable() const
{
	return GetProxyVTable( kStageObjectProxy );
}

bool
StageObject::ShouldOffsetWithAnchor() const
{
	return IsV1Compatibility() || IsAnchorChildren();
}

void
StageObject::SetV1Compatibility( bool newValue )
{
	Super::SetV1Compatibility( newValue );
	if ( newValue )
	{
		SetAnchorX( 0.0f );
		SetAnchorY( 0.0f );
	}
}

// ----------------------------------------------------------------------------
// Focus
// ----------------------------------------------------------------------------

void
StageObject::SetFocus( DisplayObject* object, uintptr_t touchId )
{
	for ( S32 i = 0; i < fFocusList.Length(); i++ )
	{
		DisplayObject* entry = fFocusList[i];
		if ( object && entry == object )
		{
			if ( touchId )
			{
				object->SetFocusId( touchId );
			}
			else
			{
				fFocusList.Remove( i, 1 );
				object->SetFocusId( 0 );
			}
			return;
		}
	}

	if ( ! object && touchId )
	{
		for ( S32 i = 0; i < fFocusList.Length(); i++ )
		{
			DisplayObject* entry = fFocusList[i];
			if ( entry->GetFocusId() == touchId )
			{
				fFocusList.Remove( i, 1 );
				entry->SetFocusId( 0 );
				return;
			}
		}
		return;
	}

	if ( object && touchId )
	{
		fFocusList.Append( object );
		object->SetFocusId( touchId );
	}
}

DisplayObject*
StageObject::GetFocus( uintptr_t touchId )
{
	if ( ! touchId || fFocusList.IsEmpty() ) { return nullptr; }

	DisplayObject* result = nullptr;
	S32 kept = 0;
	for ( S32 i = 0; i < fFocusList.Length(); i++ )
	{
		DisplayObject* entry = fFocusList[i];
		if ( 0 == entry->GetFocusId() ) { continue; }
		fFocusList[kept++] = entry;
		if ( entry->GetFocusId() == touchId ) { result = entry; }
	}
	fFocusList.SetLength( kept );
	return result;
}

// ----------------------------------------------------------------------------
// Stage chain
// ----------------------------------------------------------------------------

bool
StageObject::IsCurrentStage() const
{
	return &fScene.CurrentStage() == this;
}

void
StageObject::LinkNext( StageObject* stage )
{
	if ( ! stage || stage == this ) { return; }
	stage->fNextStage = fNextStage;
	fNextStage = stage;
}

StageObject*
StageObject::UnlinkNext()
{
	StageObject* next = fNextStage;
	if ( next )
	{
		fNextStage = next->fNextStage;
		next->fNextStage = nullptr;
	}
	return next;
}

void
StageObject::InvalidateSceneOfStage()
{
	fScene.Invalidate();
}

// ----------------------------------------------------------------------------
// Orphans
// ----------------------------------------------------------------------------

void
StageObject::ReleaseOrphan( lua_State* L, Scene& scene, DisplayObject& object )
{
	GroupObject* group = object.AsGroupObject();
	if ( group )
	{
		for ( S32 i = group->NumChildren() - 1; i >= 0; --i )
		{
			// Listeners may change the list while it is walked.
			if ( i >= group->NumChildren() ) { continue; }
			ReleaseOrphan( L, scene, group->ChildAt( i ) );
		}
	}

	StageObject& stage = scene.CurrentStage();
	if ( stage.GetGlobalFocus() == &object ) { stage.SetGlobalFocus( nullptr ); }
	stage.SetFocus( &object, 0 );
	object.FinalizeSelf( L );
}

void
StageObject::CollectOrphans( lua_State* L, Scene& scene, GroupObject& orphanage )
{
	// A collection started by a finalize listener (collectgarbage inside it) leaves the
	// orphans to the collection under way, which may still be finalizing one of them.
	if ( orphanage.IsProperty( kIsFinalizing ) ) { return; }
	struct Guard
	{
		GroupObject& group;
		explicit Guard( GroupObject& g ) : group( g ) { group.SetProperty( kIsFinalizing, true ); }
		~Guard() { group.SetProperty( kIsFinalizing, false ); }
	} guard( orphanage );

	for ( S32 i = orphanage.NumChildren() - 1; i >= 0; --i )
	{
		if ( i >= orphanage.NumChildren() ) { continue; }
		DisplayObject* object = &orphanage.ChildAt( i );
		ReleaseOrphan( L, scene, *object );

		// A finalize listener may have put the object back into the tree (it then lives
		// on) or moved other orphans: delete only what still waits here.
		S32 index = orphanage.Find( object );
		if ( index >= 0 )
		{
			orphanage.DeleteChildAt( index );
		}
	}
}

} // namespace Rtt
