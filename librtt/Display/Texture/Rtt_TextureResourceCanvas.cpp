/*
 * Draws display objects into a named texture, using two groups and two pending flags. Invalidate
 * raises the flags and queues an update under the canvas's name; Render acts on them, moves newly
 * drawn objects into the cache group and lowers them again. Teardown deletes both groups and ends
 * drawing for good, which is why Render, ReleaseLuaSide and the destructor test HasGroups first.
 */
#include "Display/Texture/Rtt_TextureResourceCanvas.h"

#include "Display/Lua/Adapters/Rtt_TextureResourceCanvasAdapter.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaProxy.h"
#include "renderer/Rtt_FrameBufferObject.h"

namespace Rtt
{

namespace
{

GroupObject*
NewCanvasGroup( Display& display )
{
	GroupObject* group = SnapshotObject::NewOffscreenGroup( display );
	group->SetProperty( DisplayObject::kIsHitTestable, false );
	return group;
}

// Lets go of the Lua side of an object and its descendants without dispatching anything:
// their proxies are cut loose and their tables released, so that deleting them leaves
// nothing behind in Lua.
void
ReleaseProxies( lua_State* L, DisplayObject& object )
{
	if ( GroupObject* group = object.AsGroupObject() )
	{
		// Descendants are handled before the object itself. The child count is read once, which
		// holds because the loop removes no child.
		for ( S32 i = 0, n = group->NumChildren(); i < n; i++ ) { ReleaseProxies( L, group->ChildAt( i ) ); }
	}
	if ( LuaProxy* proxy = object.GetProxy() )
	{
		proxy->Invalidate( L );
		proxy->ReleaseTableRef( L );
	}
}

} // anonymous namespace

// An entry already registered under the name is returned as it is, and the sizes passed in are
// then ignored. Otherwise the new canvas is entered and also listed for teardown, so that its
// groups can be deleted before the display's stages go.
TextureRegistry::Resource
TextureResourceCanvas::Create( Display& display, const char* name, float width, float height, S32 pixelWidth,
	S32 pixelHeight, bool )
{
	TextureRegistry& registry = display.GetTextureRegistry();
	TextureRegistry::Resource found = registry.FindByName( name );
	if ( found.NotNull() ) { return found; }

	Rtt_Allocator* allocator = registry.GetAllocator();
	Texture* texture = registry.NewTargetTexture( (U32)pixelWidth, (U32)pixelHeight, Texture::kRGBA );
	TextureRegistry::Resource resource( Rtt_NEW( allocator, TextureResourceCanvas( display, texture, width, height,
		pixelWidth, pixelHeight ) ) );
	registry.Insert( name, resource );
	registry.QueueTeardown( name );
	return resource;
}

TextureResourceCanvas::TextureResourceCanvas( Display& display, Texture* texture, float width, float height,
	S32 pixelWidth, S32 pixelHeight )
:	Super( display.GetTextureRegistry(), texture, nullptr, kCanvas ),
	fDisplay( display ),
	fCacheGroup( NewCanvasGroup( display ) ),
	fCanvasGroup( NewCanvasGroup( display ) ),
	fFrameBuffer( new FrameBufferObject( display.GetAllocator(), texture ) ),
	fClearColor( 0 ),
	fWidth( width ),
	fHeight( height ),
	fAnchorX( 0.0f ),
	fAnchorY( 0.0f ),
	fPixelWidth( pixelWidth ),
	fPixelHeight( pixelHeight ),
	fCachePending( false ),
	fClearPending( true )
{
}

TextureResourceCanvas::~TextureResourceCanvas()
{
	// Released without releaseSelf (graphics.releaseTextures, or the last image using it
	// went): the groups' Lua side goes with them.
	lua_State* L = fDisplay.GetLuaState();
	// After Teardown both groups are null: there are no proxies left to release here, and the
	// deletes below do nothing.
	if ( L && HasGroups() )
	{
		ReleaseProxies( L, *fCacheGroup );
		ReleaseProxies( L, *fCanvasGroup );
	}
	// Queued rather than deleted, and ahead of the texture it was built over, which the base
	// destructor deals with afterwards.
	fDisplay.QueueRelease( fFrameBuffer );
	delete fCanvasGroup;
	delete fCacheGroup;
}

const MUserdataAdapter*
TextureResourceCanvas::GetAdapter() const
{
	return &TextureResourceCanvasAdapter::Constant();
}

// Nulling the pointers is what makes HasGroups false; a later Render then returns at once, and the
// destructor cannot delete the groups again.
void
TextureResourceCanvas::Teardown()
{
	delete fCanvasGroup;
	fCanvasGroup = nullptr;
	delete fCacheGroup;
	fCacheGroup = nullptr;
}

void
TextureResourceCanvas::ReleaseLuaSide()
{
	lua_State* L = fDisplay.GetLuaState();
	if ( ! L || ! HasGroups() ) { return; }
	fCacheGroup->FinalizeChildren( L );
	fCanvasGroup->FinalizeChildren( L );
	// The groups themselves got proxies when the game drew into them.
	fCacheGroup->FinalizeSelf( L );
	fCanvasGroup->FinalizeSelf( L );
}

// Requests add up until the next Render: Invalidate( true, false ) followed by Invalidate( false,
// true ) leaves both flags set. Without a registry no update is queued, but the flags are still
// kept.
void
TextureResourceCanvas::Invalidate( bool cache, bool clear )
{
	fCachePending = fCachePending || cache;
	fClearPending = fClearPending || clear;
	if ( TextureRegistry* registry = GetRegistry() ) { registry->QueueUpdate( GetName().c_str() ); }
	fDisplay.Invalidate();
}

void
TextureResourceCanvas::KeepCanvasObjects()
{
	while ( fCanvasGroup->NumChildren() > 0 )
	{
		// Takes child 0 each time, because inserting it into the cache group removes it from the
		// canvas group and the next one moves up. Cache [a] with canvas [b, c] ends as [a, b, c],
		// which keeps the drawing order.
		fCacheGroup->Insert( -1, &fCanvasGroup->ChildAt( 0 ), false );
	}
}

void
TextureResourceCanvas::RenderGroup( Renderer& renderer, GroupObject& group, bool clear )
{
	// The drawing region: (width, height) around (-anchorX * width, -anchorY * height).
	const float cx = -fAnchorX * fWidth, cy = -fAnchorY * fHeight;
	// For a 200 x 100 canvas, anchors of 0 give x from -100 to 100 and y from -50 to 50. An
	// anchorX of 0.5 moves the centre to x = -100, so x runs from -200 to 0.
	const Rect region( cx - 0.5f * fWidth, cy - 0.5f * fHeight, cx + 0.5f * fWidth, cy + 0.5f * fHeight );

	StageObject& stage = fDisplay.GetStageOffscreen();
	// The offscreen stage belongs to the display and region is a local, so the earlier culling
	// rectangle is put back once the group is prepared.
	const Rect* savedCulling = stage.GetCullingRect();
	stage.SetCullingRect( &region );
	const Matrix identity;
	group.UpdateTransform( identity );
	group.Prepare( fDisplay );
	stage.SetCullingRect( savedCulling );

	SnapshotObject::RenderGroup( renderer, *fFrameBuffer, region, group, clear ? &fClearColor : nullptr, true );
}

void
TextureResourceCanvas::Render( Renderer& renderer )
{
	if ( ! HasGroups() ) { return; }
	if ( fCachePending )
	{
		// A cache redraw moves the new objects over first, so one pass draws old and new together,
		// the new ones last.
		KeepCanvasObjects();
		RenderGroup( renderer, *fCacheGroup, fClearPending );
	}
	else
	{
		// Only the new objects are drawn, over what the texture already shows. They are moved
		// afterwards, so the next ordinary render does not draw them again.
		RenderGroup( renderer, *fCanvasGroup, fClearPending );
		KeepCanvasObjects();
	}
	fCachePending = false;
	fClearPending = false;
}

} // namespace Rtt
