/*
 * Renders off-screen groups into a texture and shows that texture as the fill of a rectangle.
 * Requests collect in fInvalidBits; UpdateTransform, Prepare and Draw then read them in that
 * order, and Draw resets them. UpdateTransform may fold the canvas into the group before anything
 * is prepared, so the later steps must go by the bits it leaves. InitializeTexture has to succeed
 * first: without a frame buffer, Draw renders no group. The off-screen stage and the renderer are
 * shared, so their state is borrowed and put back.
 */
#include "Display/Objects/Rtt_SnapshotObject.h"

#include "Display/Lua/Proxies/Rtt_SnapshotProxyVTable.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_RenderMath.h"
#include "renderer/Rtt_RenderTypes.h"
#include "renderer/Rtt_Renderer.h"

#include <algorithm>

namespace Rtt
{

GroupObject*
SnapshotObject::NewOffscreenGroup( Display& display )
{
	GroupObject* group = new GroupObject( display.GetAllocator(), &display.GetStageOffscreen() );
	group->SetProperty( DisplayObject::kIsRenderTargetRoot, true );
	return group;
}

void
SnapshotObject::TextureFrustum( const Rect& bounds, float view[16], float projection[16] )
{
	// Looking down the z axis. Content y grows downwards while the frame buffer's rows
	// count from the bottom: yMin is given as the bottom of the projection, so that it
	// lands on row 0.
	for ( int i = 0; i < 16; i++ ) { view[i] = ( 0 == i % 5 ) ? 1.0f : 0.0f; }
	// Moves content at z = 0 to -0.5, halfway between the near plane at 0 and the far plane at 1,
	// so that it is not clipped.
	view[14] = -0.5f;
	CreateOrthoMatrix( bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax, 0.0f, 1.0f, projection );
}

void
SnapshotObject::RenderGroup( Renderer& renderer, FrameBufferObject& frameBuffer, const Rect& bounds, GroupObject& group,
	const U32* clearColor, bool restoreView )
{
	// The renderer may be in the middle of another target, so its state is read before anything is
	// changed.
	FrameBufferObject* savedFrameBuffer = renderer.GetFrameBufferObject();
	float savedView[16], savedProjection[16];
	renderer.GetFrustum( savedView, savedProjection );
	int vx, vy, vw, vh;
	renderer.GetViewport( vx, vy, vw, vh );

	float view[16], projection[16];
	TextureFrustum( bounds, view, projection );

	Texture* texture = frameBuffer.GetTexture();
	renderer.SetFrameBufferObject( &frameBuffer );
	// The mask count is pushed for the group's drawing and popped right after it; the two calls
	// must stay paired.
	renderer.PushMaskCount();
	renderer.SetFrustum( view, projection );
	renderer.SetViewport( 0, 0, texture ? (int)texture->GetWidth() : 0, texture ? (int)texture->GetHeight() : 0 );
	// Clearing needs the frame buffer bound above. The colour 0xFF0000FF, for example, gives red
	// 1, green 0, blue 0 and alpha 1. Without a colour the old pixels stay, which lets the canvas
	// draw over them.
	if ( clearColor )
	{
		const U32 c = *clearColor;
		renderer.Clear( ( c & 0xFF ) / 255.0f, ( ( c >> 8 ) & 0xFF ) / 255.0f, ( ( c >> 16 ) & 0xFF ) / 255.0f,
			( ( c >> 24 ) & 0xFF ) / 255.0f );
	}
	renderer.BeginDrawing();
	group.WillDraw( renderer );
	group.Draw( renderer );
	group.DidDraw( renderer );
	renderer.PopMaskCount();

	if ( restoreView )
	{
		renderer.SetViewport( vx, vy, vw, vh );
		renderer.SetFrustum( savedView, savedProjection );
	}
	renderer.SetFrameBufferObject( savedFrameBuffer );
}

SnapshotObject*
SnapshotObject::New( Display& display, float width, float height )
{
	return new SnapshotObject( RectTesselatedPath::NewRect( display.GetAllocator(), width, height ), display );
}

// Starts with the group bit set, so the first draw with a frame buffer renders the group without
// being asked.
SnapshotObject::SnapshotObject( RectTesselatedPath* path, Display& display )
:	Super( path ),
	fDisplay( display ),
	fGroup( NewOffscreenGroup( display ) ),
	fCanvas( NewOffscreenGroup( display ) ),
	fFrameBuffer( nullptr ),
	fClearColor( 0 ),
	fInvalidBits( kGroupBit ),
	fCanvasMode( kAppendMode )
{
	SetTypeName( "SnapshotObject" );
}

SnapshotObject::~SnapshotObject()
{
	// The frame buffer goes to the release queue instead of being deleted here, while both groups
	// are owned and deleted directly.
	if ( fFrameBuffer )
	{
		QueueRelease( fFrameBuffer );
		fFrameBuffer = nullptr;
	}
	delete fCanvas;
	delete fGroup;
}

void
SnapshotObject::InitializeTexture( lua_State* L )
{
	fGroup->InitProxy( L );
	fCanvas->InitProxy( L );

	// The texture covers as many screen pixels as the snapshot's content rectangle, at most
	// the largest texture the GPU makes (the picture is then stretched over the rectangle).
	Rect self;
	GetSelfBoundsForAnchor( self );
	float x = 0.0f, y = 0.0f, fw = self.Width(), fh = self.Height();
	fDisplay.ContentToScreen( x, y, fw, fh );
	// Capped at the largest S32, so that the casts below cannot overflow. With a limit of 2048, a
	// width of 3000 becomes 2048, 100.9 becomes 100 and 0.4 becomes 1.
	const double maxSize = (double)std::min< U32 >( Display::GetMaxTextureSize(), 2147483647u );
	const S32 w = (S32)std::max( 1.0, std::min( (double)fw, maxSize ) );
	const S32 h = (S32)std::max( 1.0, std::min( (double)fh, maxSize ) );
	if ( fw > maxSize || fh > maxSize )
	{
		LumoraLuaWarning( L, "display.newSnapshot() size (%.0f x %.0f pixels) exceeds max texture dimension (%.0f). "
			"The snapshot's texture will be %d x %d pixels", (double)fw, (double)fh, maxSize, (int)w, (int)h );
	}

	const DisplayDefaultValues& defaults = fDisplay.GetDefaults();
	const Texture::Filter filter = RenderTypes::Convert( (RenderTypes::TextureFilter)defaults.GetMagTextureFilter() );
	const Texture::Wrap wrap = RenderTypes::Convert( (RenderTypes::TextureWrap)defaults.GetTextureWrapX() );
	TextureRegistry::Resource resource = fDisplay.GetTextureRegistry().CreateForCapture( (U32)w, (U32)h,
		Texture::kRGBA, filter, wrap, false );
	// On failure the snapshot is left without a frame buffer, and Draw then skips the rendering
	// into a texture.
	if ( resource.IsNull() || ! resource->GetTexture() ) { return; }

	SetFill( new BitmapPaint( resource ) );
	// Locked once it is set: the fill must stay the texture that the frame buffer renders into, or
	// the snapshot would show something other than what it draws.
	GetPath().SetProperty( FilledPath::kIsFillLocked, true );
	if ( ! fFrameBuffer )
	{
		fFrameBuffer = new FrameBufferObject( fDisplay.GetAllocator(), resource->GetTexture() );
	}
}

void
SnapshotObject::InvalidateTexture( U8 bit )
{
	bit = ( kCanvasBit == bit ) ? kCanvasBit : kGroupBit;
	// Makes the rectangle itself go through Prepare again, even if nothing else about it changed.
	// The request bits add up until Draw resets them, so group and canvas can be pending together.
	Invalidate( kPaintFlag );
	fInvalidBits |= bit;
}

Texture*
SnapshotObject::GetTexture() const
{
	Paint* fill = GetFill();
	return fill ? fill->GetTexture() : nullptr;
}

void
SnapshotObject::MoveCanvasToGroup() const
{
	// Relies on Insert taking the child out of the canvas: the next one then becomes child 0, and
	// the loop ends.
	while ( fCanvas->NumChildren() > 0 )
	{
		fGroup->Insert( -1, &fCanvas->ChildAt( 0 ), false );
	}
}

bool
SnapshotObject::UpdateTransform( const Matrix& parentToStage )
{
	if ( 0 != fInvalidBits )
	{
		// Cull the groups against the snapshot's own rectangle while they are updated.
		Rect self;
		GetSelfBounds( self );
		StageObject& stage = fDisplay.GetStageOffscreen();
		const Rect* savedCulling = stage.GetCullingRect();
		stage.SetCullingRect( &self );
		const Matrix identity;

		if ( fInvalidBits & kCanvasBit )
		{
			fCanvas->SetMask( fDisplay.GetAllocator(), nullptr );
			// The canvas takes over the group's alpha, so its objects look the same before and
			// after they join the group.
			fCanvas->SetAlpha( fGroup->GetAlpha() );
			// The canvas is drawn on its own if the group is not rendered this time or if its
			// objects are to be discarded. Otherwise bits 0x3 become 0x1: the children move now,
			// before the group's update below, so that they are updated and drawn with it.
			if ( ! ( fInvalidBits & kGroupBit ) || kDiscardMode == fCanvasMode )
			{
				fCanvas->CopyTransform( fGroup->GetTransform() );
				fCanvas->UpdateTransform( identity );
			}
			else
			{
				// Appended objects are rendered with the group.
				MoveCanvasToGroup();
				fInvalidBits &= ~kCanvasBit;
			}
		}
		if ( fInvalidBits & kGroupBit )
		{
			fGroup->UpdateTransform( identity );
		}
		stage.SetCullingRect( savedCulling );
	}
	return Super::UpdateTransform( parentToStage );
}

void
SnapshotObject::Prepare( const Display& display )
{
	// An empty group needs no preparation, yet Draw still renders it, which clears the texture.
	if ( ( fInvalidBits & kGroupBit ) && fGroup->NumChildren() > 0 ) { fGroup->Prepare( display ); }
	if ( ( fInvalidBits & kCanvasBit ) && fCanvas->NumChildren() > 0 ) { fCanvas->Prepare( display ); }
	Super::Prepare( display );
}

void
SnapshotObject::Draw( Renderer& renderer ) const
{
	if ( fFrameBuffer && 0 != fInvalidBits )
	{
		Rect bounds;
		GetSelfBoundsForAnchor( bounds );
		// The group comes first because it clears the texture; the canvas is then drawn on top
		// without clearing.
		if ( fInvalidBits & kGroupBit )
		{
			RenderGroup( renderer, *fFrameBuffer, bounds, *fGroup, &fClearColor, true );
		}
		if ( fInvalidBits & kCanvasBit )
		{
			if ( fCanvas->NumChildren() > 0 )
			{
				RenderGroup( renderer, *fFrameBuffer, bounds, *fCanvas, nullptr, true );
			}
			if ( kAppendMode == fCanvasMode )
			{
				// The objects are already in the texture; as children of the group, they are drawn
				// again whenever it is rendered.
				MoveCanvasToGroup();
			}
			else
			{
				StageObject& orphanage = fDisplay.GetOrphanage();
				// Runs backwards, so that the remaining indices stay valid while children leave
				// the canvas.
				for ( S32 i = fCanvas->NumChildren() - 1; i >= 0; --i )
				{
					orphanage.Insert( -1, &fCanvas->ChildAt( i ), false );
				}
			}
		}
	}
	// Reset even if nothing could be rendered. The rectangle is drawn last, so that it shows the
	// new pixels in the same frame.
	fInvalidBits = 0;
	Super::Draw( renderer );
}

void
SnapshotObject::FinalizeSelf( lua_State* L )
{
	Super::FinalizeSelf( L );
	// Both groups belong to this object, so it finalizes them and their children itself.
	fGroup->FinalizeSelf( L );
	fCanvas->FinalizeSelf( L );
	fGroup->FinalizeChildren( L );
	fCanvas->FinalizeChildren( L );
}

const LuaProxyVTable&
SnapshotObject::ProxyVTable() const
{
	return SnapshotProxyVTable::Instance();
}

} // namespace Rtt
