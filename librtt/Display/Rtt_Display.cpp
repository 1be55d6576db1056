/*
 * Owns what a runtime needs to show its content: the scene, the rendering stream, the screen
 * surface, the texture registry and the renderer. The constructor makes all but the renderer,
 * which Initialize creates before it applies the content settings and installs the default
 * programs. Each frame, Update advances sprites and physics and dispatches the Lua frame events,
 * then Render draws the scene. Sizes, scales and coordinate conversions are answered by the stream
 * or the surface. Captures borrow the same renderer and put its state back afterwards.
 */
#include "Display/Rtt_Display.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_Time.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Display/Shader/Rtt_DefaultShader.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Lua/Library/Rtt_LuaLibGraphics.h"
#include "Display/Lua/Library/Rtt_LuaLibNative.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataLibrary.h"
#include "Display/Texture/Rtt_ResourceObserverSet.h"
#include "Display/Rtt_Scene.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Events/Rtt_FrameEvent.h"
#include "Handles/Rtt_ObjectHandleScope.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Platform/Rtt_PlatformSurface.h"
#include "Display/Objects/Rtt_SpritePlayer.h"
#include "Profiling/Rtt_Profiling.h"
#include "Profiling/Rtt_ProfilingScope.h"
#include "Profiling/Rtt_ProfilingSum.h"
#include "Runtime/Rtt_ContentSettings.h"
#include "Runtime/Rtt_MPhysicsStepCallback.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_RuntimeGuard.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLRenderStream.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_RenderMath.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace Rtt
{

namespace
{

const float kEpsilon = 1.1920929e-7f;

// Shared by the whole process and read in Initialize, so a new factory affects only displays
// initialized later. Null selects the GL renderer.
Display::RendererFactory sRendererFactory = nullptr;

Renderer*
NewGLRenderer( Rtt_Allocator* allocator )
{
	return new GLRenderer( allocator );
}

// A host without a screen: a surface of no size, so that every scale stays 1.
class NoScreenSurface : public PlatformSurface
{
	public:
		void SetCurrent() const override {}
		void Flush() const override {}
		S32 Width() const override { return 0; }
		S32 Height() const override { return 0; }
};

// The handle scopes' group test: objects are stored as DisplayObject*.
bool
IsGroupObject( void* object )
{
	return object && static_cast< DisplayObject* >( object )->AsGroupObject();
}

// The engine library of the display slot: the display table of the runtime's display;
// nothing for a runtime without one.
void
OpenDisplayLibrary( lua_State* L, Runtime& runtime )
{
	Display* display = static_cast< Display* >( runtime.GetDisplay() );
	if ( ! display ) { return; }
	LuaLibDisplayConstructors::Open( L, *display );
	lua_pop( L, 1 );
}

} // namespace

// ----------------------------------------------------------------------------
// Process-wide
// ----------------------------------------------------------------------------

void
Display::SetRendererFactory( RendererFactory factory )
{
	sRendererFactory = factory;
}

MRuntimeDisplay*
Display::New( Runtime& runtime )
{
	// Runtimes with a display open the display library among their engine libraries.
	LuaContext::RegisterEngineLibrary( LuaContext::kDisplayLibrary, &OpenDisplayLibrary );
	// The engine libraries are registered before the display exists; OpenDisplayLibrary asks the
	// runtime for its display only when it is called.
	LuaContext::RegisterEngineLibrary( LuaContext::kUserdataProxyLibrary, &LuaUserdataLibrary::Open );
	LuaContext::RegisterEngineLibrary( LuaContext::kGraphicsLibrary, &LuaLibGraphics::OpenLibrary );
	LuaContext::RegisterEngineLibrary( LuaContext::kNativeLibrary, &LuaLibNative::Open );
	return new Display( runtime );
}

void
Display::CalculateContentScale( S32 cw, S32 ch, U8 mode, float pw, float ph, float& sx, float& sy )
{
	// Both scales start at 1, so the outputs hold a defined value whatever the calculation leaves
	// untouched.
	sx = 1.0f;
	sy = 1.0f;
	RenderingStream::CalculateContentScale( cw, ch, mode, pw, ph, sx, sy );
}

// ----------------------------------------------------------------------------
// Life
// ----------------------------------------------------------------------------

Display::Display( Runtime& runtime )
:	fRuntime( runtime ),
	fFrameStepHook( nullptr ),
	fDefaults(),
	fProgramHeader(),
	fDeltaTime( 0.0f ),
	fPreviousRenderTime( runtime.GetElapsedTime() ),
	fRenderer( nullptr ),
	fTextureRegistry( nullptr ),
	fScene( nullptr ),
	fProfiling( nullptr ),
	fSpritePlayer( new SpritePlayer() ),
	fStream( nullptr ),
	fScreenSurface( nullptr ),
	fImageSuffixTableRef( LUA_NOREF ),
	fLibraryConstructorsRef( LUA_NOREF ),
	fPendingObjectFactory( nullptr ),
	fDrawMode( kNormalDraw ),
	fMultisample( false ),
	fRestrictedGraphics( false ),
	fCollecting( false )
{
	Rtt_Allocator* allocator = runtime.Allocator();
	fTextureRegistry = new TextureRegistry( *this );
	fScene = new Scene( allocator, *this );
	fProfiling = new Profiling( allocator );
	fStream = new GLRenderStream( allocator );
	fScreenSurface = runtime.Platform().CreateScreenSurface();
	if ( ! fScreenSurface ) { fScreenSurface = new NoScreenSurface; }

	ObjectHandleScope::SetGroupQuery( &IsGroupObject );
}

Display::~Display()
{
	lua_State* L = fRuntime.VMState();
	// The references can only be given back while the runtime still has a Lua state.
	if ( L )
	{
		luaL_unref( L, LUA_REGISTRYINDEX, fImageSuffixTableRef );
		luaL_unref( L, LUA_REGISTRYINDEX, fLibraryConstructorsRef );
	}
	fImageSuffixTableRef = LUA_NOREF;
	fLibraryConstructorsRef = LUA_NOREF;

	// Objects going with the scene release their textures into the registry, and the
	// registry's last releases go straight to deletion once the scene is gone.
	delete fStream;
	fStream = nullptr;
	delete fScreenSurface;
	fScreenSurface = nullptr;
	delete fScene;
	// QueueRelease tests this pointer: the null is what makes it delete a resource at once instead
	// of handing it to the scene.
	fScene = nullptr;
	delete fSpritePlayer; // after the sprites, which leave it when destroyed
	fSpritePlayer = nullptr;
	delete fProfiling;
	fProfiling = nullptr;
	delete fTextureRegistry;
	fTextureRegistry = nullptr;
	DefaultShader::Uninstall( *this ); // programs go before their renderer
	delete fRenderer;
	fRenderer = nullptr;
}

bool
Display::Initialize( lua_State* L, int configIndex, unsigned int orientation, const char*, void* )
{
	// An existing renderer marks the display as initialized; a second call changes nothing and
	// reports false.
	if ( fRenderer ) { return false; }

	fRenderer = sRendererFactory ? sRendererFactory( GetAllocator() ) : NewGLRenderer( GetAllocator() );
	fRenderer->Initialize();
	fRenderer->SetCPUResourceObserver( new ResourceObserverSet );

	// The index must be absolute. ReadImageSuffixes pushes values before it reads the table again,
	// and a negative index would then point at another slot.
	if ( L && configIndex > 0 && lua_istable( L, configIndex ) )
	{
		ReadContentSettings( L, configIndex );
		GetStage().SetV1Compatibility( fDefaults.IsV1Compatibility() );
	}

	// A value that is not an interface orientation falls back to upright.
	DeviceOrientation::Type o = DeviceOrientation::IsInterfaceOrientation( (int)orientation )
		? (DeviceOrientation::Type)orientation : DeviceOrientation::kUpright;
	fStream->Initialize( *fScreenSurface, o );

	// After the content settings: the programs take the configured precisions.
	DefaultShader::Install( *this );
	return true;
}

void
Display::ReadContentSettings( lua_State* L, int index )
{
	// The same reading as the Runtime's (raw reads: no game code runs).
	ContentSettings settings;
	settings.ReadDisplayKeys( L, index );

	if ( ! settings.shaderPrecision.empty() )
	{
		// The general precision is applied before the entries for single types, so that where both
		// are given the specific one has the last word.
		fProgramHeader.SetPrecision( ProgramHeader::PrecisionForString( settings.shaderPrecision.c_str() ) );
	}
	for ( const auto& entry : settings.shaderPrecisions )
	{
		fProgramHeader.SetPrecision( ProgramHeader::TypeForString( entry.first.c_str() ),
			ProgramHeader::PrecisionForString( entry.second.c_str() ) );
	}

	// The setting can only switch compatibility on; when it is absent or false the default stays
	// as it was.
	if ( settings.v1Compatibility ) { fDefaults.SetV1Compatibility( true ); }

	S32 width = settings.width;
	S32 height = settings.height;
	// In adaptive mode the surface decides the content size, and a configured width and height are
	// ignored.
	if ( kAdaptive == settings.scaleMode )
	{
		width = fScreenSurface->AdaptiveWidth();
		height = fScreenSurface->AdaptiveHeight();
	}

	// Without a positive width and height the scale mode, the image suffixes and the alignment are
	// all left unapplied.
	if ( width > 0 && height > 0 )
	{
		// With a size, a missing or unknown scale is zoomStretch.
		U8 mode = ( kScaleNone == settings.scaleMode ) ? (U8)kZoomStretch : settings.scaleMode;
		fStream->SetContentSize( width, height );
		fStream->SetScaleMode( (RenderingStream::ScaleMode)mode, (float)fScreenSurface->ScaledWidth(),
			(float)fScreenSurface->ScaledHeight() );
		ReadImageSuffixes( L, index );
		fStream->SetAlignment( settings.xAlign, settings.yAlign );
	}
}

void
Display::ReadImageSuffixes( lua_State* L, int index )
{
	int top = lua_gettop( L );
	// The chunk has to run first, as the helper fetched below as a global is expected from it. If
	// loading or running it fails, the stack is levelled and the suffix reference stays as it was.
	int status = LuaContext::LoadEmbeddedChunk( L, "runtime" );
	if ( 0 == status ) { status = LuaContext::DoCall( L, 0, 0 ); }
	lua_settop( L, top );
	if ( 0 != status ) { return; }

	lua_pushliteral( L, "imageSuffix" );
	lua_rawget( L, index );
	if ( lua_istable( L, -1 ) )
	{
		int suffixes = lua_gettop( L );
		lua_getglobal( L, "_createImageSuffixTable" );
		lua_pushvalue( L, suffixes );
		// The call takes the suffix table and leaves one result. Anything but a table is dropped,
		// so the stored reference never names another kind of value from here.
		if ( 0 == LuaContext::DoCall( L, 1, 1 ) && lua_istable( L, -1 ) )
		{
			// The earlier reference is released before it is overwritten; releasing LUA_NOREF does
			// nothing, so the first call needs no special case.
			luaL_unref( L, LUA_REGISTRYINDEX, fImageSuffixTableRef );
			fImageSuffixTableRef = luaL_ref( L, LUA_REGISTRYINDEX );
		}
	}
	lua_settop( L, top );

	// The helper was needed for this one call and is taken out of the globals, whether or not the
	// game has an imageSuffix table.
	lua_pushnil( L );
	lua_setglobal( L, "_createImageSuffixTable" );
}

void
Display::Teardown()
{
	fTextureRegistry->Teardown();
}

void
Display::Start()
{
	RuntimeGuard guard( fRuntime );
	fStream->RefreshOrigin();
}

// ----------------------------------------------------------------------------
// The frame
// ----------------------------------------------------------------------------

void
Display::Update()
{
	ProfilingScope scope( *fProfiling, fProfiling->GetUpdateIndex() );
	scope.AddEntry( "Display::Update Begin" );

	lua_State* L = fRuntime.VMState();
	// The order of the steps matters to game code: sprites and physics have already moved on when
	// the frame listeners run, and the late update listeners run after the frame listeners, so
	// they see what those changed.
	fSpritePlayer->Run( L, Rtt_AbsoluteToMilliseconds( GetElapsedTime() ) );
	scope.AddEntry( "Run sprite player" );

	fScene->QueueUpdateOfUpdatables();
	scope.AddEntry( "Queue updatables" );

	if ( fFrameStepHook ) { fFrameStepHook->StepPhysicsWorld(); }
	scope.AddEntry( "Prepare for frame event" );

	if ( L ) { FrameEvent::Constant().Dispatch( L, fRuntime ); }
	scope.AddEntry( "FrameEvent" );

	if ( L ) { LateUpdateEvent::Constant().Dispatch( L, fRuntime ); }
	scope.AddEntry( "LateUpdate" );

	ProfilingSum::ResetAll();
	scope.AddEntry( "Display::Update End" );
}

void
Display::Render()
{
	ProfilingScope scope( *fProfiling, fProfiling->GetRenderIndex() );
	scope.AddEntry( "Display::Render Begin" );

	U64 now = GetElapsedTime();
	// The times are unsigned, so a clock that has not advanced must give 0: 100 minus 120 would
	// wrap to a huge interval. A step of 16 milliseconds becomes a delta of 0.016 seconds.
	U64 elapsed = ( now > fPreviousRenderTime ) ? now - fPreviousRenderTime : 0;
	fDeltaTime = (float)Rtt_AbsoluteToMilliseconds( elapsed ) / 1000.0f;
	fPreviousRenderTime = now;

	fScene->Render( fRenderer, fScreenSurface, &scope );
	scope.AddEntry( "Display::Render End" );
}

void
Display::Collect( lua_State* L )
{
	// While a dispatch points at engine objects, what its listeners removed waits for the
	// collection at the end of the outermost RuntimeGuard.
	if ( fCollecting || ! L || fRuntime.HoldsObjects() ) { return; }

	// The destructor clears the flag on every way out of the function. While it is set, a nested
	// call to Collect returns at once, so a collection cannot start inside another.
	struct Flag
	{
		explicit Flag( bool& f ) : fFlag( f ) { fFlag = true; }
		~Flag() { fFlag = false; }
		bool& fFlag;
	}
	flag( fCollecting );

	StageObject::CollectOrphans( L, *fScene, GetOrphanage() );
}

void
Display::ReleaseOrphans( lua_State* L )
{
	Collect( L );
}

bool
Display::PushStage( lua_State* L )
{
	// On true the stage's table is left on the stack for the caller to pop; on false the stack is
	// back at its former height.
	LuaProxy::PushObject( L, &GetStage() );
	if ( lua_istable( L, -1 ) ) { return true; }
	lua_pop( L, 1 );
	return false;
}

// ----------------------------------------------------------------------------
// The display operations
// ----------------------------------------------------------------------------

void
Display::Restart()
{
	Restart( fStream->GetContentOrientation() );
}

void
Display::Restart( DeviceOrientation::Type orientation )
{
	// The origin is refreshed after the stream has been set up again, because the offsets have to
	// match the new orientation and size.
	fStream->Reinitialize( *fScreenSurface, orientation );
	fStream->RefreshOrigin();
}

void
Display::Restart( S32 contentWidth, S32 contentHeight )
{
	// The new size is set before the restart, so the stream is set up again with it while the
	// orientation is kept.
	fStream->SetContentSize( contentWidth, contentHeight );
	Restart( fStream->GetContentOrientation() );
}

void
Display::Blit()
{
	fRuntime.Begin();
	// The scene is invalidated first so that this pass draws even if nothing has changed. Unlike
	// Render, it leaves the delta time and the previous render time alone.
	Invalidate();
	fScene->Render( fRenderer, fScreenSurface, nullptr );
	fRuntime.End();
}

void
Display::Invalidate()
{
	fScene->Invalidate();
}

void
Display::SetRestrictedGraphics( bool restricted )
{
	fRestrictedGraphics = restricted;
	fScene->SetRestricted( restricted );
}

StageObject&
Display::GetStage() const
{
	return fScene->CurrentStage();
}

StageObject&
Display::GetStageOffscreen() const
{
	return fScene->OffscreenStage();
}

// Draws an object, or the current stage when object is null, into a new texture through a
// temporary frame buffer. Returns a paint that the caller owns, or null without a renderer or when
// the region is empty or smaller than one pixel. Bounds are in content units and can only narrow
// the region. Pixels are read back into the texture's bitmap when readPixels is set or outPixel is
// given.
BitmapPaint*
Display::Capture( DisplayObject* object, const Rect* bounds, bool readPixels, bool unpremultiply, bool cropToScreen,
	const U8* backgroundColor, U8* outPixel, U32 maxSize )
{
	if ( ! fRenderer ) { return nullptr; }
	if ( bounds && ( bounds->xMax <= bounds->xMin || bounds->yMax <= bounds->yMin ) ) { return nullptr; }

	// The region, in content units.
	Rect region;
	if ( ! object )
	{
		// The stage is captured within the visible screen at most, so bounds that reach past its
		// edge are cut there.
		region = GetScreenContentBounds();
		if ( bounds ) { region.Intersect( *bounds ); }
	}
	else
	{
		region = object->GetStageBounds();
		// Cropping to the screen applies only without bounds: explicit bounds may take in parts of
		// the object that lie off screen.
		if ( bounds ) { region.Intersect( *bounds ); }
		else if ( cropToScreen ) { region.Intersect( GetScreenContentBounds() ); }
	}
	if ( region.IsEmpty() ) { return nullptr; }

	float x = region.xMin, y = region.yMin, w = region.Width(), h = region.Height();
	// A colour sample keeps its size in content units. Its region of 1 by 1 then needs a texture
	// of one pixel even on a screen with several pixels per unit.
	if ( ! outPixel ) { ContentToScreen( x, y, w, h ); }
	S32 width = Rtt_ToInt32( w );
	S32 height = Rtt_ToInt32( h );
	if ( width < 1 || height < 1 ) { return nullptr; }
	// A region larger than the limit is drawn smaller, into a texture of the limit's size.
	if ( maxSize > 0 )
	{
		// Each side is limited separately: 4096 by 1024 with a limit of 2048 gives 2048 by 1024,
		// and the projection still covers the whole region. The inner minimum keeps a limit above
		// INT32_MAX from turning negative in the cast.
		width = std::min( width, (S32)std::min< U32 >( maxSize, INT32_MAX ) );
		height = std::min( height, (S32)std::min< U32 >( maxSize, INT32_MAX ) );
	}

	Renderer& renderer = *fRenderer;
	renderer.BeginFrame( 0.1f, 0.1f, fDefaults.GetTimeTransform(), ContentScaleX(), ContentScaleY(), true );
	// Canvases drawn or invalidated since the last frame are brought up to date first, as a
	// frame does: a mask canvas made in this frame masks the capture too.
	fScene->UpdateTextures( renderer );

	// Drawn as snapshots are: the picture stands upright in the texture (shown as an image)
	// and is read back top row first (as image files hold it).
	float view[16], projection[16];
	SnapshotObject::TextureFrustum( region, view, projection );

	// A request for a single pixel needs the bitmap too, even if readPixels is false.
	const bool keepPixels = readPixels || outPixel;
	TextureRegistry::Resource texture = fTextureRegistry->CreateForCapture( (U32)width, (U32)height, Texture::kRGBA,
		Texture::kLinear, Texture::kClampToEdge, keepPixels );
	BitmapPaint* paint = new BitmapPaint( texture );
	FrameBufferObject* fbo = new FrameBufferObject( GetAllocator(), texture->GetTexture() );

	// The frame buffer, the frustum and the viewport are remembered here and put back at the end,
	// since the renderer is the one that draws the normal frames.
	FrameBufferObject* savedFbo = renderer.GetFrameBufferObject();
	float savedView[16], savedProjection[16];
	renderer.GetFrustum( savedView, savedProjection );
	int vx, vy, vw, vh;
	renderer.GetViewport( vx, vy, vw, vh );

	renderer.SetFrameBufferObject( fbo );
	// Paired with PopMaskCount after the drawing, so that the mask count in force outside the
	// capture is restored.
	renderer.PushMaskCount();
	renderer.SetViewport( 0, 0, width, height );
	Renderer::ExtraClearOptions options = fDefaults.GetExtraClearOptions();
	renderer.Clear( 0.0f, 0.0f, 0.0f, 0.0f, &options );

	if ( ! object )
	{
		renderer.SetFrustum( view, projection );
		fScene->RenderForCapture( renderer, GetStage() );
	}
	else
	{
		// The clear colour lives in the display's defaults, which other drawing reads, so it is
		// replaced only while the object is drawn.
		const U32 savedColor = fDefaults.GetClearColor();
		U32 color = 0; // transparent black
		if ( backgroundColor )
		{
			// Byte 0 goes into the lowest bits: the bytes 0x11, 0x22, 0x33, 0x44 give 0x44332211.
			color = (U32)backgroundColor[0] | ( (U32)backgroundColor[1] << 8 ) | ( (U32)backgroundColor[2] << 16 )
				| ( (U32)backgroundColor[3] << 24 );
		}
		else if ( readPixels && ! unpremultiply )
		{
			color = 0x00FFFFFF; // transparent white
		}
		fDefaults.SetClearColor( color );
		renderer.SetFrustum( view, projection );

		// An object drawn whole must not leave out its culled parts.
		StageObject& stage = GetStage();
		const Rect* savedCulling = stage.GetCullingRect();
		// The stage is given the address of this rectangle, not a copy made here; being static, it
		// outlives the drawing.
		static const Rect kNoCulling;
		const bool uncull = ! bounds && ! cropToScreen;
		if ( uncull ) { stage.SetCullingRect( &kNoCulling ); }
		fScene->RenderForCapture( renderer, *object );
		// The former rectangle is put back at once, so that culling works as before in the next
		// frame.
		if ( uncull ) { stage.SetCullingRect( savedCulling ); }
		fDefaults.SetClearColor( savedColor );
	}

	renderer.PopMaskCount();
	// The recorded frame is closed, swapped and executed here. This has to come before the read
	// back, which takes the pixels the drawing left in the frame buffer.
	renderer.EndFrame();
	renderer.Swap();
	renderer.Render();

	if ( keepPixels )
	{
		// The cast gives null for a missing bitmap or one of another class. The read back is then
		// skipped, but the paint is still returned.
		BufferBitmap* bitmap = dynamic_cast< BufferBitmap* >( texture->GetBitmap() );
		if ( bitmap && bitmap->WriteAccess() )
		{
			RenderingStream::PixelBuffer destination = { bitmap->WriteAccess(), bitmap->Width(), bitmap->Height() };
			renderer.CaptureFrameBuffer( *fStream, destination, 0, 0, width, height );
			// The alpha is divided out before the pixel is copied, so outPixel follows the
			// unpremultiply flag as well. The four bytes copied are the first pixel of the bitmap.
			if ( unpremultiply ) { bitmap->UnpremultiplyAlpha(); }
			if ( outPixel ) { memcpy( outPixel, bitmap->WriteAccess(), 4 ); }
		}
	}

	renderer.SetViewport( vx, vy, vw, vh );
	renderer.SetFrustum( savedView, savedProjection );
	// The former frame buffer is set back before the temporary one is deleted, so the renderer is
	// not left holding a deleted object.
	renderer.SetFrameBufferObject( savedFbo );
	delete fbo;
	// The capture used the renderer between frames, so the scene is marked to be drawn again.
	Invalidate();
	return paint;
}

bool
Display::ColorSample( float x, float y, U8 outColor[4] )
{
	Rect r( x, y, x + 1.0f, y + 1.0f );
	// The colour is cleared first: a point off the screen, or a display without a renderer, leaves
	// it transparent black.
	memset( outColor, 0, 4 );
	BitmapPaint* paint = Capture( nullptr, &r, true, false, false, nullptr, outColor );
	// Only the pixel is wanted, so the paint is dropped here. Its pointer is compared with null
	// afterwards merely to tell whether the capture succeeded.
	delete paint;
	return nullptr != paint;
}

void
Display::UnloadResources()
{
	if ( fRenderer ) { fRenderer->ReleaseGPUResources(); }
}

void
Display::ReloadResources()
{
	if ( fRenderer )
	{
		// Releasing comes before initializing, so that the renderer starts again without the GPU
		// objects it had.
		fRenderer->ReleaseGPUResources();
		fRenderer->Initialize();
	}
}

// Offers the suffixes of the stored table to f, from the last entry to the first, skipping entries
// whose scale is above the screen's pixels per content unit. Stops at the first suffix for which f
// returns true, and returns whether there was one. With a content scale of 0.5 the ratio is 2:
// from entries 1.5, 2 and 3 the 3 is skipped and 2 is offered before 1.5.
template < typename F >
bool
Display::ForEachSuffix( F f ) const
{
	float sx = ContentScaleX();
	float sy = ContentScaleY();
	// At a scale of 1 in both directions the plain image already fits, so no suffix is tried.
	if ( std::fabs( sx - 1.0f ) <= kEpsilon && std::fabs( sy - 1.0f ) <= kEpsilon ) { return false; }

	lua_State* L = fRuntime.VMState();
	if ( ! L || LUA_NOREF == fImageSuffixTableRef || LUA_REFNIL == fImageSuffixTableRef ) { return false; }

	// t is the screen's pixels per content unit. The content scale is a float quotient
	// (320 / 960 is a hair above 1/3), so an entry equal to the exact ratio is allowed the
	// float tolerance: a 3x screen picks the 3.0 entry.
	const double t = 1.0 / ( ( sx + sx ) * 0.5 );
	const double limit = t * ( 1.0 + kEpsilon );
	int top = lua_gettop( L );
	lua_rawgeti( L, LUA_REGISTRYINDEX, fImageSuffixTableRef );
	bool done = false;
	if ( lua_istable( L, -1 ) )
	{
		int table = lua_gettop( L );
		for ( int i = (int)lua_objlen( L, table ); i >= 1 && ! done; --i )
		{
			lua_rawgeti( L, table, i );
			if ( lua_istable( L, -1 ) )
			{
				lua_getfield( L, -1, "scale" );
				// The table is now at -2, because the scale was pushed on top of it. After this
				// line the scale is at -2 and the suffix at -1.
				lua_getfield( L, -2, "suffix" );
				// The exact types are tested, so a number written as a string is not taken for a
				// scale and an entry lacking either field is passed over.
				if ( LUA_TNUMBER == lua_type( L, -2 ) && LUA_TSTRING == lua_type( L, -1 )
					&& lua_tonumber( L, -2 ) <= limit )
				{
					// The string is guaranteed to live only while it is on the stack, so f has to
					// copy what it wants to keep.
					done = f( lua_tostring( L, -1 ) );
				}
			}
			// Drops the entry and its two fields, so that the stack does not grow with the number
			// of entries.
			lua_settop( L, table );
		}
	}
	lua_settop( L, top );
	return done;
}

void
Display::GetImageSuffix( String& outSuffix ) const
{
	// Accepts the first suffix offered. When none fits, outSuffix keeps the value the caller gave
	// it.
	ForEachSuffix( [&outSuffix]( const char* suffix )
	{
		outSuffix.Set( suffix );
		return true;
	} );
}

bool
Display::GetImageFilename( const char* filename, MPlatform::Directory baseDirectory, String& outFilename ) const
{
	const char* dot = filename ? strrchr( filename, '.' ) : nullptr;
	// A suffix goes in front of the extension, so a name without a dot has no variants and gives
	// false.
	if ( ! dot ) { return false; }

	const std::string stem( filename, (size_t)( dot - filename ) );
	const MPlatform& platform = fRuntime.Platform();
	return ForEachSuffix( [&]( const char* suffix )
	{
		std::string candidate = stem + suffix + dot;
		String path( GetAllocator() );
		platform.PathForFile( candidate.c_str(), baseDirectory, MPlatform::kTestFileExists, path );
		// An empty path means that the file does not exist; false makes ForEachSuffix go on to the
		// next entry.
		if ( path.IsEmpty() ) { return false; }
		// The caller gets the variant's file name, not the full path found for it, and has to
		// resolve it against the same base directory.
		outFilename.Set( candidate.c_str() );
		return true;
	} );
}

bool
Display::PushImageSuffixTable() const
{
	lua_State* L = fRuntime.VMState();
	if ( ! L || LUA_NOREF == fImageSuffixTableRef || LUA_REFNIL == fImageSuffixTableRef ) { return false; }
	// On true one value is left on the stack for the caller to pop; on false nothing is pushed.
	lua_rawgeti( L, LUA_REGISTRYINDEX, fImageSuffixTableRef );
	return true;
}

StageObject*
Display::GetOverlay() const
{
	return fScene->GetOverlay();
}

StageObject&
Display::GetOrphanage() const
{
	return fScene->Orphanage();
}

StageObject&
Display::GetStageAux() const
{
	return fScene->HoldingGroup();
}

S32 Display::ScreenContentWidth() const { return fStream->GetScreenContentWidth(); }
S32 Display::ScreenContentHeight() const { return fStream->GetScreenContentHeight(); }

S32
Display::ViewableContentWidth() const
{
	S32 screen = ScreenContentWidth();
	S32 content = ContentWidth();
	// The smaller of the two is what can be seen: a screen 380 units wide shows all 320 of the
	// content, and one 280 units wide shows 280.
	return screen < content ? screen : content;
}

S32
Display::ViewableContentHeight() const
{
	S32 screen = ScreenContentHeight();
	S32 content = ContentHeight();
	return screen < content ? screen : content;
}

float Display::ActualContentWidth() const { return fStream->GetActualContentWidth(); }
float Display::ActualContentHeight() const { return fStream->GetActualContentHeight(); }
// Window, pixel and device sizes are read from the surface at each call, while content and screen
// sizes come from the stream. After a resize the two can therefore disagree until
// WindowSizeChanged has run.
S32 Display::WindowWidth() const { return fScreenSurface->Width(); }
S32 Display::WindowHeight() const { return fScreenSurface->Height(); }
S32 Display::PixelWidth() const { return fScreenSurface->ScaledWidth(); }
S32 Display::PixelHeight() const { return fScreenSurface->ScaledHeight(); }
S32 Display::DeviceWidth() const { return fScreenSurface->DeviceWidth(); }
S32 Display::DeviceHeight() const { return fScreenSurface->DeviceHeight(); }
S32 Display::ContentWidth() const { return fStream->GetContentWidth(); }
S32 Display::ContentHeight() const { return fStream->GetContentHeight(); }
S32 Display::ScreenWidth() const { return fStream->ScreenWidth(); }
S32 Display::ScreenHeight() const { return fStream->ScreenHeight(); }
float Display::ContentScaleX() const { return fStream->GetXContentScale(); }
float Display::ContentScaleY() const { return fStream->GetYContentScale(); }
float Display::ContentOriginX() const { return fStream->GetXOriginOffset(); }
float Display::ContentOriginY() const { return fStream->GetYOriginOffset(); }
float Display::SurfaceWidthFloat() const { return (float)fScreenSurface->DeviceWidth(); }
float Display::SurfaceHeightFloat() const { return (float)fScreenSurface->DeviceHeight(); }

void
Display::SetScaleMode( U8 mode, float pixelWidth, float pixelHeight )
{
	fStream->SetScaleMode( (RenderingStream::ScaleMode)mode, pixelWidth, pixelHeight );
}

U8
Display::GetScaleMode() const
{
	return fStream->GetScaleMode();
}

void
Display::ContentToScreen( S32& x, S32& y ) const
{
	// The stream converts rectangles; for a point the size is a dummy of 0 whose result is
	// dropped.
	S32 w = 0, h = 0;
	fStream->ContentToScreenInt( x, y, w, h );
}

void
Display::ContentToScreen( float& x, float& y, float& w, float& h ) const
{
	fStream->ContentToScreenTruncated( x, y, w, h );
}

void
Display::ContentToScreen( S32& x, S32& y, S32& w, S32& h ) const
{
	fStream->ContentToScreenInt( x, y, w, h );
}

void
Display::ContentToWindow( S32& x, S32& y, S32& w, S32& h ) const
{
	fStream->ContentToScreen( x, y, w, h );
}

void
Display::CalculateContentToScreenScale( float& sx, float& sy ) const
{
	float pw = (float)Rtt_ToInt32( SurfaceWidthFloat() );
	float ph = (float)Rtt_ToInt32( SurfaceHeightFloat() );
	// When the content is sideways but the surface is not, the surface is measured turned: 640 by
	// 960 pixels count as 960 by 640. If both are sideways the sizes already match the content.
	if ( RenderingStream::IsSideways( GetContentOrientation() )
		&& ! RenderingStream::IsSideways( fScreenSurface->GetOrientation() ) )
	{
		std::swap( pw, ph );
	}
	CalculateContentScale( ContentWidth(), ContentHeight(), GetScaleMode(), pw, ph, sx, sy );
}

void
Display::GetContentRect( Rect& outRect ) const
{
	outRect.Initialize( 0.0f, 0.0f, (float)ContentWidth(), (float)ContentHeight() );
}

const Rect&
Display::GetScreenContentBounds() const
{
	return fStream->GetScreenBounds();
}

void
Display::SetContentOrientation( DeviceOrientation::Type orientation )
{
	// A locked orientation is kept silently, without a redraw.
	if ( fRuntime.IsProperty( Runtime::kIsOrientationLocked ) ) { return; }
	fStream->SetOrientation( orientation );
	Invalidate();
}

void
Display::WindowDidRotate( DeviceOrientation::Type orientation, bool isNewSize )
{
	// The stream keeps no state of a rotation of the surface itself: the next render draws.
	fRuntime.Begin();
	Invalidate();
	fRuntime.End();
}

void
Display::WindowSizeChanged()
{
	// A resize can arrive before Initialize has set up the stream; there is no scale to update
	// then.
	if ( ! fStream->IsFlag( RenderingStream::kInitialized ) ) { return; }

	fRuntime.Begin();

	S32 pw = fScreenSurface->ScaledWidth();
	S32 ph = fScreenSurface->ScaledHeight();
	bool sideways = RenderingStream::IsSideways( fScreenSurface->GetOrientation() );
	// The pixel sizes are the view's, already turned with the interface: content that turned
	// with it measures them as they are; content held upright measures them exchanged.
	if ( sideways && ! RenderingStream::IsSideways( fStream->GetContentOrientation() ) ) { std::swap( pw, ph ); }

	if ( kAdaptive == GetScaleMode() )
	{
		S32 aw = fScreenSurface->AdaptiveWidth();
		S32 ah = fScreenSurface->AdaptiveHeight();
		if ( sideways ) { std::swap( aw, ah ); }
		fStream->SetContentSize( aw, ah );
	}
	else if ( kScaleNone == GetScaleMode() )
	{
		// Unscaled content follows the window, one content unit for each pixel. In the other modes
		// apart from adaptive, the content size stays as configured and only the scale changes.
		fStream->SetContentSize( pw, ph );
	}
	// Comes after the content size is settled, since the scale relates that size to the pixels
	// given here.
	fStream->UpdateContentScale( (float)pw, (float)ph );
	fRuntime.End();
}

bool
Display::HasWindowSizeChanged() const
{
	if ( ! fStream->IsFlag( RenderingStream::kInitialized ) ) { return false; }
	// The stream holds the surface size it last worked with; a difference in either direction
	// means that it has not yet taken in a resize.
	return fScreenSurface->ScaledWidth() != fStream->GetSurfaceWidth()
		|| fScreenSurface->ScaledHeight() != fStream->GetSurfaceHeight();
}

DeviceOrientation::Type Display::GetRelativeOrientation() const { return fStream->GetRelativeOrientation(); }
DeviceOrientation::Type Display::GetLaunchOrientation() const { return fStream->GetLaunchOrientation(); }
DeviceOrientation::Type Display::GetContentOrientation() const { return fStream->GetContentOrientation(); }
DeviceOrientation::Type Display::GetSurfaceOrientation() const { return fStream->GetSurfaceOrientation(); }

// ----------------------------------------------------------------------------
// Further services
// ----------------------------------------------------------------------------

void
Display::ContentToScreenUnrounded( float& x, float& y ) const
{
	float w = 0.0f, h = 0.0f;
	fStream->ContentToScreenFloat( x, y, w, h );
}

void
Display::ContentToScreenUnrounded( float& x, float& y, float& w, float& h ) const
{
	fStream->ContentToScreenFloat( x, y, w, h );
}

// Fills both matrices in column order, with translations in elements 12 to 14. The view only moves
// the scene back by 0.5; the projection shifts by the content origin, turns by the device rotation
// if there is one, and then scales to clip space.
void
Display::GetViewProjectionMatrix( float view[16], float projection[16] ) const
{
	// The elements whose index is a multiple of 5 (0, 5, 10 and 15) form the diagonal, so this is
	// the identity.
	for ( int i = 0; i < 16; i++ ) { view[i] = ( 0 == i % 5 ) ? 1.0f : 0.0f; }
	view[14] = -0.5f; // eye at z 0.5 looking at the origin

	const float w = (float)ScreenContentWidth();
	const float h = (float)ScreenContentHeight();
	const float ox = ContentOriginX();
	const float oy = ContentOriginY();

	float ortho[16] = { 0 };
	// Maps x from 0..w to -1..1 and y from 0..h to 1..-1, which makes y point down. With w at 320,
	// x = 320 gives 2 - 1 = 1. A size of 0 gives a factor of 0 instead of a division by zero.
	ortho[0] = ( w > 0.0f ) ? 2.0f / w : 0.0f;
	ortho[5] = ( h > 0.0f ) ? -2.0f / h : 0.0f;
	// Together with the view's shift of -0.5, a point at z = 0 ends at -2 * -0.5 - 1 = 0 in clip
	// space.
	ortho[10] = -2.0f;
	ortho[12] = -1.0f;
	ortho[13] = 1.0f;
	ortho[14] = -1.0f;
	ortho[15] = 1.0f;

	auto translation = []( float tx, float ty, float out[16] )
	{
		for ( int i = 0; i < 16; i++ ) { out[i] = ( 0 == i % 5 ) ? 1.0f : 0.0f; }
		out[12] = tx;
		out[13] = ty;
	};

	float t[16];
	DeviceOrientation::Type angleType = DeviceOrientation::TypeForAngle( fStream->GetDeviceRotation() );
	if ( DeviceOrientation::kUpright == angleType )
	{
		translation( ox, oy, t );
	}
	else
	{
		// Rotate about the screen's centre.
		const float radians = (float)fStream->GetDeviceRotation() * 3.14159265358979f / 180.0f;
		float r[16];
		translation( 0.0f, 0.0f, r );
		r[0] = std::cos( radians );
		r[1] = std::sin( radians );
		r[4] = -r[1];
		r[5] = r[0];

		bool sideways = RenderingStream::IsSideways( angleType );
		float toCentre[16], fromCentre[16], tmp[16];
		translation( 0.5f * w, 0.5f * h, fromCentre );
		// Sideways content has its width and height exchanged, so its own centre is used. On a
		// screen of 320 by 480 with no origin offset, the content's centre (240, 160) is moved to
		// zero, turned, and then moved to the screen's centre (160, 240).
		translation( ox - 0.5f * ( sideways ? h : w ), oy - 0.5f * ( sideways ? w : h ), toCentre );
		Multiply4x4( fromCentre, r, tmp );
		// The product applies its right-hand factor first: move the centre to zero, rotate, move
		// back.
		Multiply4x4( tmp, toCentre, t );
	}
	Multiply4x4( ortho, t, projection );
}

U32
Display::GetMaxTextureSize()
{
	return GLRenderer::GetMaxTextureSize();
}

const char*
Display::GetGlString( const char* name )
{
	return GLRenderer::GetGlString( name );
}

bool
Display::GetGpuSupportsHighPrecisionFragmentShaders()
{
	return GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders();
}

U32
Display::GetMaxUniformVectorsCount()
{
	return GLRenderer::GetMaxUniformVectorsCount();
}

int
Display::GetMaxVertexTextureUnits()
{
	return GLRenderer::GetMaxVertexTextureUnits();
}

bool
Display::HasFramebufferBlit( bool* supportsScaled ) const
{
	// Cleared before the test, because without a renderer the call on the right is not made and
	// would leave the caller's flag unset.
	if ( supportsScaled ) { *supportsScaled = false; }
	return fRenderer && fRenderer->HasFramebufferBlit( supportsScaled );
}

void
Display::GetVertexAttributes( CommandBuffer::VertexAttributeSupport& support ) const
{
	// The reset drops old values, so that without a renderer the caller gets the default support
	// and not what an earlier query left there.
	support = CommandBuffer::VertexAttributeSupport();
	if ( fRenderer ) { fRenderer->GetVertexAttributes( support ); }
}

void
Display::SetWireframeEnabled( bool enabled )
{
	if ( fRenderer ) { fRenderer->SetWireframeEnabled( enabled ); }
}

void
Display::MakeConstructorTable( lua_State* L, const luaL_Reg* list )
{
	// The table is made once for each display; later calls leave the first one in place.
	if ( ! L || ! list || LUA_NOREF != fLibraryConstructorsRef ) { return; }

	lua_newtable( L );
	for ( const luaL_Reg* entry = list; entry->name; ++entry )
	{
		// Only functions whose name starts with "new" are taken; other entries of the list are
		// skipped.
		if ( 0 != strncmp( entry->name, "new", 3 ) || ! entry->func ) { continue; }
		// Each constructor carries the display as its first upvalue. A light userdata is a bare
		// pointer that keeps nothing alive, so the functions must not be called after the display
		// is gone.
		lua_pushlightuserdata( L, this );
		lua_pushcclosure( L, entry->func, 1 );
		lua_setfield( L, -2, entry->name );
	}
	fLibraryConstructorsRef = luaL_ref( L, LUA_REGISTRYINDEX );
}

bool
Display::PushConstructorTable( lua_State* L ) const
{
	if ( ! L || LUA_NOREF == fLibraryConstructorsRef ) { return false; }
	// Leaves the table on the stack for the caller to pop; the registry reference keeps it alive
	// until the display's destructor releases it.
	lua_rawgeti( L, LUA_REGISTRYINDEX, fLibraryConstructorsRef );
	return true;
}

const Display::ObjectFactory*
Display::TakePendingObjectFactory()
{
	const ObjectFactory* factory = fPendingObjectFactory;
	// Reading the factory also clears it, so that it serves one object and is not picked up by the
	// next one.
	fPendingObjectFactory = nullptr;
	return factory;
}

void
Display::PathForFile( const char* filename, MPlatform::Directory baseDirectory, String& result ) const
{
	fRuntime.Platform().PathForFile( filename, baseDirectory, MPlatform::kTestFileExists, result );
}

BitmapSource*
Display::CreateBitmap( lua_State* L, const char* path, bool isMask )
{
	return fRuntime.Platform().CreateBitmap( L, path, isMask );
}

MTextureRegistryHost::TextureDefaults
Display::GetTextureDefaults() const
{
	// The values are copied at the moment of the call; a later change of the defaults does not
	// reach a struct already returned.
	TextureDefaults d;
	d.magFilter = fDefaults.GetMagTextureFilter();
	d.minFilter = fDefaults.GetMinTextureFilter();
	d.wrapX = fDefaults.GetTextureWrapX();
	d.wrapY = fDefaults.GetTextureWrapY();
	d.preloadTextures = fDefaults.ShouldPreloadTextures();
	d.imageSheetSampledInsideFrame = fDefaults.IsImageSheetSampledInsideFrame();
	d.imageSheetFrameTrimCorrected = fDefaults.IsImageSheetFrameTrimCorrected();
	d.externalTextureRetina = fDefaults.IsExternalTextureRetina();
	return d;
}

void
Display::QueueRelease( CPUResource* resource )
{
	if ( ! resource ) { return; }
	// With a scene, the resource is handed over and its deletion is left to the scene's queue. The
	// destructor has a stretch without a scene, in which the resource is deleted directly.
	if ( fScene ) { fScene->QueueRelease( resource ); } else { delete resource; }
}

bool
Display::IsCountingTextureMemory() const
{
	return fRuntime.IsProperty( Runtime::kIsApplicationExecuting );
}

lua_State*
Display::GetLuaState() const
{
	return fRuntime.VMState();
}

void
Display::QueueReleaseProxy( LuaUserdataProxy* proxy )
{
	// The scene is passed as an argument to a static function, as fScene is already null in the
	// later part of the destructor.
	Scene::QueueReleaseProxy( fScene, proxy );
}

U64
Display::GetElapsedTime() const
{
	return fRuntime.GetElapsedTime();
}

Rtt_Allocator*
Display::GetAllocator() const
{
	return fRuntime.Allocator();
}

} // namespace Rtt
