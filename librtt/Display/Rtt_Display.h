// The engine's single owner of everything that is drawn: the renderer, the scene with its
// stages, the rendering stream that maps content units to pixels, the screen surface, the
// profiling record and the display defaults. It applies the content settings of the
// configuration (size, scale mode, alignment, image suffixes, compatibility), runs the
// per-frame update (updatables, physics step, "enterFrame", "lateUpdate") and render,
// picks suffixed image files for high-resolution screens, and destroys the objects that
// were removed during a frame.
//
// The Runtime reaches it through MRuntimeDisplay; pointer events through MContentMapping;
// its texture registry through MTextureRegistryHost.
#ifndef _Rtt_Display_H__
#define _Rtt_Display_H__

#include "Core/Rtt_Rect.h"
#include "Core/Rtt_String.h"
#include "Core/Rtt_Types.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Events/Rtt_MContentMapping.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_ProgramHeader.h"
#include "renderer/Rtt_RenderingStream.h"

struct lua_State;
struct luaL_Reg;
struct Rtt_Allocator;

namespace Rtt
{

class BitmapPaint;
class ContainerObject;
class DisplayObject;
class EmitterObject;
class GroupObject;
class ImageSheet;
class LineObject;
class PlatformFont;
class RectTesselatedPath;
class ShapeObject;
class SnapshotObject;
class SpriteObject;
class StrokePath;
class TesselatedPath;
class TextObject;
template < typename T > class SharedPtr;
class MPhysicsStepCallback;
class PlatformSurface;
class Profiling;
class Renderer;
class Runtime;
class Scene;
class SpritePlayer;
class StageObject;

class Display : public MRuntimeDisplay, public MContentMapping, public MTextureRegistryHost
{
	public:
		// Draw modes.
		enum DrawMode
		{
			kForceRender = 0,
			kNormalDraw = 1,
			kWireframeDraw = 2,
			kHybridDraw = 3,
			kDebugDraw = 4
		};

		// Scale modes (stored in the rendering stream).
		enum ScaleMode
		{
			kScaleNone = 0,
			kZoomEven = 1,
			kZoomStretch = 2,
			kLetterbox = 3,
			kAdaptive = 4
		};

		// The renderer Initialize makes; the default makes the OpenGL ES renderer.
		typedef Renderer* ( *RendererFactory )( Rtt_Allocator* allocator );
		static void SetRendererFactory( RendererFactory factory );

		// The factory of Runtime::SetDisplayFactory.
		static MRuntimeDisplay* New( Runtime& runtime );

		// Content units per pixel for content cw x ch on a screen of pw x ph pixels.
		static void CalculateContentScale( S32 cw, S32 ch, U8 mode, float pw, float ph, float& sx, float& sy );

		// A one-shot factory for the next object a display constructor makes: one entry
		// per kind of constructor, each taking the arguments of that constructor's default
		// allocation. A constructor uses its own entry when it is set and allocates as
		// usual otherwise.
		struct ObjectFactory
		{
			ShapeObject* ( *shape )( Rtt_Allocator* allocator, TesselatedPath* path );
			ShapeObject* ( *rect )( Rtt_Allocator* allocator, float width, float height );
			LineObject* ( *line )( Rtt_Allocator* allocator, StrokePath* path );
			GroupObject* ( *group )( Rtt_Allocator* allocator, StageObject* stage );
			ContainerObject* ( *container )( Rtt_Allocator* allocator, StageObject* stage, float width, float height );
			SnapshotObject* ( *snapshot )( Rtt_Allocator* allocator, Display& display, float width, float height );
			SpriteObject* ( *sprite )( Rtt_Allocator* allocator, RectTesselatedPath* path,
				const SharedPtr< ImageSheet >& sheet, SpritePlayer& player );
			TextObject* ( *text )( Rtt_Allocator* allocator, Display& display, const char* text, PlatformFont* font,
				float width, float height, const char* alignment );
			EmitterObject* ( *emitter )( Rtt_Allocator* allocator );
		};

	public:
		explicit Display( Runtime& runtime );
		~Display() override;

		Display( const Display& ) = delete;
		Display& operator=( const Display& ) = delete;

	public:
		// --- MRuntimeDisplay ---

		// Once: makes the renderer, reads the content table at configIndex (when > 0),
		// initialises the stream with the surface. False when already initialised.
		bool Initialize( lua_State* L, int configIndex, unsigned int orientation, const char* backendName,
			void* backendParameter ) override;
		void SetPhysicsStepCallback( MPhysicsStepCallback* callback ) override { fFrameStepHook = callback; }
		// The texture queues are dropped (the Runtime is going).
		void Teardown() override;
		// The stream recomputes its origin offsets.
		void Start() override;
		void Update() override;
		// Draws when the scene was invalidated (or every frame under kForceRender).
		void Render() override;
		// Finalizes and deletes the orphans; a call during a collection, or while a
		// dispatch holds engine objects (Runtime::HoldsObjects), returns at once.
		void Collect( lua_State* L ) override;
		void ReleaseOrphans( lua_State* L ) override;
		bool PushStage( lua_State* L ) override;

	public:
		// --- The display operations ---

		virtual void Restart();
		virtual void Restart( DeviceOrientation::Type orientation );
		virtual void Restart( S32 contentWidth, S32 contentHeight );
		// Invalidates and renders at once, without profiling.
		virtual void Blit();
		virtual void Invalidate();

		virtual StageObject& GetStage() const;
		virtual StageObject& GetStageOffscreen() const;

		// Renders object (null: the whole current stage) into a new texture and answers a
		// bitmap paint on it (owned by the caller). bounds (content units) limits the region;
		// cropToScreen limits an object's region to the screen; without either, an object
		// is drawn whole, off-screen parts included. readPixels keeps the pixels in the
		// paint's bitmap (unpremultiplied when asked); backgroundColor (four bytes RGBA)
		// replaces the clear colour of an object capture; outPixel receives the first
		// pixel's four bytes. Null for empty bounds, a region with nothing in it or below one
		// pixel, or before the display is initialised. A region wider or higher than maxSize
		// pixels (when not 0) is drawn smaller into a texture of at most that size.
		virtual BitmapPaint* Capture( DisplayObject* object, const Rect* bounds, bool readPixels, bool unpremultiply,
			bool cropToScreen, const U8* backgroundColor, U8* outPixel, U32 maxSize = 0 );

		virtual void UnloadResources();
		virtual void ReloadResources();

		// The suffix of the best suffix entry for the content scale (unchanged when none).
		virtual void GetImageSuffix( String& outSuffix ) const;
		// The first suffixed variant of name that exists in baseDirectory; false (out
		// unchanged) when none does. (Also the texture registry's question.)
		bool GetImageFilename( const char* filename, MPlatform::Directory baseDirectory, String& outFilename ) const override;
		virtual bool PushImageSuffixTable() const;

		virtual StageObject* GetOverlay() const;
		virtual StageObject& GetOrphanage() const;
		virtual StageObject& GetStageAux() const;

		virtual S32 ScreenContentWidth() const;
		virtual S32 ScreenContentHeight() const;
		virtual S32 ViewableContentWidth() const;
		virtual S32 ViewableContentHeight() const;
		virtual float ActualContentWidth() const;
		virtual float ActualContentHeight() const;
		virtual S32 WindowWidth() const;
		virtual S32 WindowHeight() const;
		virtual S32 PixelWidth() const;
		virtual S32 PixelHeight() const;
		virtual S32 DeviceWidth() const;
		virtual S32 DeviceHeight() const;
		virtual S32 ContentWidth() const;
		virtual S32 ContentHeight() const;
		virtual S32 ScreenWidth() const;
		virtual S32 ScreenHeight() const;
		// MContentMapping: content units per pixel; the origin offsets in content units.
		float ContentScaleX() const override;
		float ContentScaleY() const override;
		float ContentOriginX() const override;
		float ContentOriginY() const override;
		virtual float SurfaceWidthFloat() const;
		virtual float SurfaceHeightFloat() const;

		virtual void SetScaleMode( U8 mode, float pixelWidth, float pixelHeight );
		virtual U8 GetScaleMode() const;

		// Content to screen: a point (rounded), a float rectangle (truncated), an integer
		// rectangle (rounded).
		virtual void ContentToScreen( S32& x, S32& y ) const;
		virtual void ContentToScreen( float& x, float& y, float& w, float& h ) const;
		virtual void ContentToScreen( S32& x, S32& y, S32& w, S32& h ) const;
		// A content rectangle in the surface's own pixels.
		virtual void ContentToWindow( S32& x, S32& y, S32& w, S32& h ) const;
		// MContentMapping: content units per pixel for the surface's orientation.
		void CalculateContentToScreenScale( float& sx, float& sy ) const override;

		virtual void GetContentRect( Rect& outRect ) const;
		virtual const Rect& GetScreenContentBounds() const;

		virtual void SetContentOrientation( DeviceOrientation::Type orientation );
		virtual void WindowDidRotate( DeviceOrientation::Type orientation, bool isNewSize );
		virtual void WindowSizeChanged();
		virtual bool HasWindowSizeChanged() const;

		virtual DeviceOrientation::Type GetRelativeOrientation() const;
		virtual DeviceOrientation::Type GetLaunchOrientation() const;
		// MRuntimeDisplay (Rtt_DisplaySystemInfo.cpp)
		int PushSystemInfo( lua_State* L, const char* key ) const override;
		int GetLaunchOrientationValue() const override { return GetLaunchOrientation(); }
		virtual DeviceOrientation::Type GetContentOrientation() const;
		virtual DeviceOrientation::Type GetSurfaceOrientation() const;

	public:
		// Stream conversions without rounding: positions (v + origin) / scale, sizes v / scale.
		void ContentToScreenUnrounded( float& x, float& y ) const;
		void ContentToScreenUnrounded( float& x, float& y, float& w, float& h ) const;

		// The colour (four bytes RGBA) at a content point; false when nothing could be read.
		bool ColorSample( float x, float y, U8 outColor[4] );

		// The GPU's limits and strings, and the renderer's switches.
		static U32 GetMaxTextureSize();
		static const char* GetGlString( const char* name );
		static bool GetGpuSupportsHighPrecisionFragmentShaders();
		static U32 GetMaxUniformVectorsCount();
		static int GetMaxVertexTextureUnits();
		// False before the display is initialised.
		bool HasFramebufferBlit( bool* supportsScaled ) const;
		// All zero before the display is initialised.
		void GetVertexAttributes( CommandBuffer::VertexAttributeSupport& support ) const;
		void SetWireframeEnabled( bool enabled );

		// View and projection (4 x 4, column major) of the frame's render pass.
		void GetViewProjectionMatrix( float view[16], float projection[16] ) const;

		// The display library's constructor table for plug-ins: a closure for every entry
		// of list whose name begins with "new", bound to this display as the library binds
		// its functions. Made once, kept in L's registry and never changed, so a game that
		// replaces a function of its display table does not change it.
		void MakeConstructorTable( lua_State* L, const luaL_Reg* list );
		// Pushes the constructor table and answers true; false (nothing pushed) before
		// MakeConstructorTable.
		bool PushConstructorTable( lua_State* L ) const;

		void SetPendingObjectFactory( const ObjectFactory* factory ) { fPendingObjectFactory = factory; }
		// Answers the pending factory and clears it (one object creation consumes it).
		const ObjectFactory* TakePendingObjectFactory();
		bool HasPendingObjectFactory() const { return nullptr != fPendingObjectFactory; }

		U8 GetDrawMode() const { return fDrawMode; }
		void SetDrawMode( U8 mode ) { fDrawMode = mode; Invalidate(); }
		bool IsMultisample() const { return fMultisample; }
		void SetMultisample( bool on ) { fMultisample = on; }

		// Restricted graphics: the configuration does not grant advancedGraphics. The scene
		// marks its stages with it (DisplayObject::kIsRestricted).
		bool IsRestrictedGraphics() const { return fRestrictedGraphics; }
		void SetRestrictedGraphics( bool restricted ) override;

		float GetDeltaTimeInSeconds() const { return fDeltaTime; }
		U64 GetElapsedTime() const;

		// The shader precisions of the configuration.
		const ProgramHeader& GetProgramHeader() const { return fProgramHeader; }

		DisplayDefaultValues& GetDefaults() { return fDefaults; }
		const DisplayDefaultValues& GetDefaults() const { return fDefaults; }

		Runtime& GetRuntime() const { return fRuntime; }
		TextureRegistry& GetTextureRegistry() const { return *fTextureRegistry; }
		// The runtime's main Lua state (null without one): for the engine's own calls, never
		// for the position of a warning about a game's call.
		lua_State* GetLuaState() const;

	public:
		// --- MTextureRegistryHost ---

		Rtt_Allocator* GetAllocator() const override;
		void PathForFile( const char* filename, MPlatform::Directory baseDirectory, String& result ) const override;
		BitmapSource* CreateBitmap( lua_State* L, const char* path, bool isMask ) override;
		TextureDefaults GetTextureDefaults() const override;
		// The scene's deferred release; deleted at once when the scene is gone.
		void QueueRelease( CPUResource* resource ) override;
		// From the start of the game's main chunk.
		bool IsCountingTextureMemory() const override;
		// The scene's deferred proxy release; only detached when the scene is gone.
		void QueueReleaseProxy( LuaUserdataProxy* proxy ) override;

	public:
		Renderer* GetRenderer() const { return fRenderer; }
		Scene& GetScene() const { return *fScene; }
		Profiling& GetProfiling() const { return *fProfiling; }
		SpritePlayer& GetSpritePlayer() const { return *fSpritePlayer; }
		RenderingStream& GetStream() const { return *fStream; }
		PlatformSurface* GetScreenSurface() const { return fScreenSurface; }

		bool IsCollecting() const { return fCollecting; }

	private:
		// The content table at index (Initialize).
		void ReadContentSettings( lua_State* L, int index );
		// Runs the chunk that builds the sorted suffix table from imageSuffix at index.
		void ReadImageSuffixes( lua_State* L, int index );
		// Calls f( suffix ) for every suffix that fits the content scale, best first;
		// stops when f answers true. Answers whether f did.
		template < typename F > bool ForEachSuffix( F f ) const;

	private:
		Runtime& fRuntime;
		MPhysicsStepCallback* fFrameStepHook;
		DisplayDefaultValues fDefaults;
		ProgramHeader fProgramHeader;
		float fDeltaTime;
		U64 fPreviousRenderTime;
		Renderer* fRenderer;
		TextureRegistry* fTextureRegistry;
		Scene* fScene;
		Profiling* fProfiling;
		SpritePlayer* fSpritePlayer;
		RenderingStream* fStream;
		PlatformSurface* fScreenSurface;
		int fImageSuffixTableRef;
		int fLibraryConstructorsRef;
		const ObjectFactory* fPendingObjectFactory;
		U8 fDrawMode;
		bool fMultisample;
		bool fRestrictedGraphics;
		bool fCollecting;
};

} // namespace Rtt

#endif // _Rtt_Display_H__
