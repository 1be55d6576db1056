#include "Display/Texture/Rtt_TextureResourceCanvas.h"

#include "Display/Lua/Adapters/Rtt_TextureResourceCanvasAdapter.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_Display.h"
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

} // anonymous namespace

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
	fDisplay.QueueRelease( fFrameBuffer );
	delete fCanvasGroup;
	delete fCacheGroup;
}

const MUserdataAdapter*
TextureResourceCanvas::GetAdapter() const
{
	return &TextureResourceCanvasAdapter::Constant();
}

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
}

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
		fCacheGroup->Insert( -1, &fCanvasGroup->ChildAt( 0 ), false );
	}
}

void
TextureResourceCanvas::RenderGroup( Renderer& renderer, GroupObject& group, bool clear )
{
	// The drawing region: (width, height) around (-anchorX * width, -anchorY * height).
	const float cx = -fAnchorX * fWidth, cy = -fAnchorY * fHeight;
	const Rect region( cx - 0.5f * fWidth, cy - 0.5f * fHeight, cx + 0.5f * fWidth, cy + 0.5f * fHeight );

	StageObject& stage = fDisplay.GetStageOffscreen();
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
		KeepCanvasObjects();
		RenderGroup( renderer, *fCacheGroup, fClearPending );
	}
	else
	{
		RenderGroup( renderer, *fCanvasGroup, fClearPending );
		KeepCanvasObjects();
	}
	fCachePending = false;
	fClearPending = false;
}

} // namespace Rtt
