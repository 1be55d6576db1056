#include "Display/Rtt_Scene.h"

#include <algorithm>

#include "Display/Rtt_Display.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Rtt_MUpdatable.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Platform/Rtt_PlatformSurface.h"
#include "Profiling/Rtt_ProfilingScope.h"
#include "Core/Rtt_Time.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_Renderer.h"

namespace Rtt
{

namespace
{

void
Mark( ProfilingScope* scope, const char* label )
{
	if ( scope ) { scope->AddEntry( label ); }
}

} // namespace

Scene::Scene( Rtt_Allocator* allocator, Display& owner )
:	fOwner( owner ),
	fCurrentQueue( new ReleaseQueue( allocator ) ),
	fOlderQueue( new ReleaseQueue( allocator ) ),
	fCurrentStage( new StageObject( allocator, *this ) ),
	fOffscreenStage( new StageObject( allocator, *this ) ),
	fOrphanage( new StageObject( allocator, *this ) ),
	fHoldingGroup( new StageObject( allocator, *this ) ),
	fOverlay( new StageObject( allocator, *this ) ),
	fUpdatables(),
	fValid( false ),
	fCollectCount( 0 )
{
	fOffscreenStage->SetProperty( DisplayObject::kIsRenderTargetRoot, true );
	SetRestricted( owner.IsRestrictedGraphics() );
}

void
Scene::SetRestricted( bool restricted )
{
	StageObject* stages[] = { fCurrentStage, fOffscreenStage, fOrphanage, fHoldingGroup };
	for ( StageObject* stage : stages ) { stage->SetProperty( DisplayObject::kIsRestricted, restricted ); }
}

Scene::~Scene()
{
	// Objects may still point at any of the stages (a group's stage pointer is refreshed
	// lazily): empty every stage while all of them exist, then delete them.
	StageObject* stages[] = { fOverlay, fHoldingGroup, fOrphanage, fCurrentStage, fOffscreenStage };
	for ( StageObject* stage : stages )
	{
		while ( stage->NumChildren() > 0 ) { stage->DeleteChildAt( stage->NumChildren() - 1 ); }
	}
	for ( StageObject* stage : stages ) { delete stage; }

	ReleaseAll( *fOlderQueue );
	ReleaseAll( *fCurrentQueue );
	delete fOlderQueue;
	delete fCurrentQueue;
}

bool
Scene::IsValid() const
{
	return fValid && Display::kForceRender != fOwner.GetDrawMode() && fUpdatables.empty();
}

void
Scene::Render( Renderer* renderer, PlatformSurface* surface, ProfilingScope* scope )
{
	if ( renderer && ! IsValid() )
	{
		Display& display = fOwner;
		const DisplayDefaultValues& defaults = display.GetDefaults();

		const float totalTime = (float)Rtt_AbsoluteToMilliseconds( display.GetElapsedTime() ) / 1000.0f;
		renderer->BeginFrame( totalTime, display.GetDeltaTimeInSeconds(), defaults.GetTimeTransform(),
			display.ContentScaleX(), display.ContentScaleY(), false );

		Mark( scope, "Scene: Begin Render" );
		UpdateTextures( *renderer );
		Mark( scope, "Scene: UpdateTextures" );

		renderer->SetMultisampleEnabled( display.IsMultisample() );
		renderer->SetViewport( 0, 0, surface ? surface->Width() : 0, surface ? surface->Height() : 0 );
		float view[16], projection[16];
		display.GetViewProjectionMatrix( view, projection );
		renderer->SetFrustum( view, projection );
		Mark( scope, "Scene: Setup" );

		ClearWithBackground( *renderer );
		renderer->BeginDrawing();

		const Matrix unset;
		fCurrentStage->UpdateTransform( unset );
		fCurrentStage->Prepare( display );
		Mark( scope, "Scene: Issue Clear Command" );

		U8 drawMode = display.GetDrawMode();
		fCurrentStage->WillDraw( *renderer );
		if ( drawMode < Display::kDebugDraw )
		{
			renderer->SetWireframeEnabled( Display::kWireframeDraw == drawMode );
			fCurrentStage->Draw( *renderer );
			renderer->SetWireframeEnabled( false );
		}
		fCurrentStage->DidDraw( *renderer );
		// The physics drawing goes over the scene ("hybrid") or alone ("debug").
		MRuntimePhysics* physics = display.GetRuntime().GetPhysicsWorld();
		if ( drawMode >= Display::kHybridDraw && physics ) { physics->DebugDraw( display, *renderer ); }

		if ( fOverlay )
		{
			fOverlay->UpdateTransform( unset );
			fOverlay->Prepare( display );
			fOverlay->Draw( *renderer );
		}

		renderer->EndFrame();
		// Nothing on screen changes by itself: the next frame may skip drawing.
		if ( 0 == renderer->GetTimeDependencyCount() ) { fValid = true; }

		Mark( scope, "Scene: Issue Draw Commands" );
		renderer->Swap();
		Mark( scope, "Scene: Swap" );
		renderer->Render();
		Mark( scope, "Scene: Process Render Commands" );
		if ( Renderer::AddedUsesTime() ) { fValid = false; }
		if ( surface ) { surface->Flush(); }
		Mark( scope, "Scene: Flush" );
	}

	Collect( fOwner.GetRuntime().VMState() );
	Mark( scope, "Scene: Collect" );
}

void
Scene::UpdateTextures( Renderer& renderer )
{
	TextureRegistry& registry = fOwner.GetTextureRegistry();
	registry.Preload( renderer );
	registry.UpdateTextures( renderer );
}

void
Scene::ClearWithBackground( Renderer& renderer ) const
{
	const DisplayDefaultValues& defaults = fOwner.GetDefaults();
	const U32 c = defaults.GetClearColor(); // red in the lowest byte
	const float k = 1.0f / 255.0f;
	Renderer::ExtraClearOptions options = defaults.GetExtraClearOptions();
	renderer.Clear( k * ( c & 0xFF ), k * ( ( c >> 8 ) & 0xFF ), k * ( ( c >> 16 ) & 0xFF ), k * ( ( c >> 24 ) & 0xFF ),
		&options );
}

void
Scene::RenderForCapture( Renderer& renderer, DisplayObject& object )
{
	if ( object.GetStage() != fCurrentStage ) { return; }

	ClearWithBackground( renderer );
	renderer.BeginDrawing();
	// The object is drawn as it stands at the call. The stage's transforms are brought up
	// to date first: an ancestor left stale (before the first frame, or moved in this one)
	// would give the object a matrix without its ancestors and mark its children stale
	// again while they are culled, so that they are not drawn. An object whose branch the
	// stage's walk skips (a hidden ancestor) is placed under its parent's matrix.
	const Matrix unset;
	if ( &object != fCurrentStage ) { fCurrentStage->UpdateTransform( unset ); }
	const GroupObject* parent = ( &object != fCurrentStage ) ? object.GetParent() : nullptr;
	object.UpdateTransform( parent ? parent->GetStageMatrix() : unset );
	object.Prepare( fOwner );
	object.WillDraw( renderer );
	object.Draw( renderer );
	object.DidDraw( renderer );
	fValid = true;
}

void
Scene::QueueRelease( CPUResource* resource )
{
	if ( ! resource ) { return; }
	// Doubled when full: deleting many objects in one frame queues their resources in time
	// proportional to their number (an array's own growth steps by a fixed amount).
	ReleaseQueue& queue = *fCurrentQueue;
	if ( queue.Length() == queue.Capacity() ) { queue.Reserve( std::max< S32 >( 8, 2 * queue.Capacity() ) ); }
	queue.Append( resource );
}

void
Scene::ReleaseAll( ReleaseQueue& queue )
{
	S32 n = queue.Length();
	for ( S32 i = 0; i < n; i++ )
	{
		delete queue[i];
	}
	queue.Remove( 0, n );
}

void
Scene::Collect( lua_State* L )
{
	++fCollectCount;
	if ( 0 == ( fCollectCount % 4 ) )
	{
		ReleaseAll( *fOlderQueue );
		ReleaseQueue* emptied = fOlderQueue;
		fOlderQueue = fCurrentQueue;
		fCurrentQueue = emptied;
	}
	if ( 0 == ( fCollectCount % 32 ) && L )
	{
		fOwner.Collect( L );
		for ( LuaUserdataProxy* proxy : fProxyQueue ) { proxy->ReleaseRef( L ); }
		fProxyQueue.clear();
	}
}

void
Scene::QueueReleaseProxy( LuaUserdataProxy* proxy )
{
	if ( ! proxy ) { return; }
	proxy->Detach();
	fProxyQueue.push_back( proxy );
}

void
Scene::QueueReleaseProxy( Scene* scene, LuaUserdataProxy* proxy )
{
	if ( scene ) { scene->QueueReleaseProxy( proxy ); }
	else if ( proxy ) { proxy->Detach(); }
}

void
Scene::AddUpdatable( MUpdatable* updatable )
{
	if ( updatable ) { fUpdatables.insert( updatable ); }
}

void
Scene::RemoveUpdatable( MUpdatable* updatable )
{
	fUpdatables.erase( updatable );
}

void
Scene::QueueUpdateOfUpdatables()
{
	// An update may add or remove members: walk a copy.
	std::set< MUpdatable* > members( fUpdatables );
	for ( MUpdatable* u : members )
	{
		if ( fUpdatables.count( u ) ) { u->QueueUpdate(); }
	}
}

} // namespace Rtt
