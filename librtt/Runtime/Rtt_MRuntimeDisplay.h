// What the Runtime asks of its display: the seam between the engine core and the display
// library, which implements it (the Display class). A Runtime made while no display
// factory is set has no display; its frames then only step physics and send the frame
// events (see Runtime::ProcessFrame).
#ifndef _Rtt_MRuntimeDisplay_H__
#define _Rtt_MRuntimeDisplay_H__

#include "Core/Rtt_Types.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Runtime/Rtt_MPlatform.h"

struct lua_State;

namespace Rtt
{

class MPhysicsStepCallback;
class Runtime;
class String;

class MRuntimeDisplay
{
	public:
		virtual ~MRuntimeDisplay() {}

	public:
		// Runtime::LoadApplication, once: the content table of config.lu is on the stack at
		// contentIndex (an empty table when there was none); the Runtime's content
		// settings hold what it read of it. Answers false when already initialised.
		virtual bool Initialize( lua_State* L, int contentIndex, unsigned int orientation, const char* backendName,
			void* backendParameter ) { return true; }

		// Runtime::LoadApplication, before Initialize: true unless the configuration's
		// permissions grant advancedGraphics.
		virtual void SetRestrictedGraphics( bool restricted ) {}

		// system.getInfo keys the display answers (the GPU's limits and strings, texture
		// memory): pushes one value and answers 1, or pushes nothing and answers 0.
		virtual int PushSystemInfo( lua_State* L, const char* key ) const { return 0; }

		// The orientation the application was launched in (a DeviceOrientation value).
		virtual int GetLaunchOrientationValue() const { return 0; }

		// Runtime::BeginRunLoop: the callback that the update calls once per frame before
		// enterFrame, then the display starts.
		virtual void SetPhysicsStepCallback( MPhysicsStepCallback* callback ) = 0;
		virtual void Start() = 0;

		// One frame: physics step, "enterFrame", "lateUpdate" (and the display's own work).
		virtual void Update() = 0;
		virtual void Render() = 0;

		// Finalizes and deletes the objects removed from the tree (at the end of the
		// outermost RuntimeGuard: after every frame and every dispatched event); does
		// nothing while Runtime::HoldsObjects.
		virtual void Collect( lua_State* L ) = 0;

		// Runtime::CollectGarbage (memory warning): releases and deletes every orphan.
		virtual void ReleaseOrphans( lua_State* L ) = 0;

		// Pushes the Lua proxy table of the current stage; answers false (pushing
		// nothing) when there is none. Becomes Runtime._stage.
		virtual bool PushStage( lua_State* L ) = 0;

		// The Runtime's destructor, before the Lua state closes.
		virtual void Teardown() = 0;

	public:
		// What the host's view asks through the Runtime's forwarders: the content
		// orientation, the window turning or changing size, a restart of the content
		// mapping, the copy of the frame to the screen, the image suffix and file name of
		// the dynamic image-resolution rules, and the viewable and window sizes.
		virtual void SetContentOrientation( DeviceOrientation::Type orientation ) {}
		virtual void WindowDidRotate( DeviceOrientation::Type orientation, bool isNewSize ) {}
		virtual void WindowSizeChanged() {}
		virtual void Restart() {}
		virtual void Restart( DeviceOrientation::Type orientation ) {}
		virtual void Blit() {}
		virtual void GetImageSuffix( String& outSuffix ) const {}
		virtual bool GetImageFilename( const char* filename, MPlatform::Directory baseDirectory, String& outFilename ) const
		{
			return false;
		}
		virtual S32 ViewableContentWidth() const { return 0; }
		virtual S32 ViewableContentHeight() const { return 0; }
		virtual S32 ContentWidth() const { return 0; }
		virtual S32 ContentHeight() const { return 0; }
		// Marks the scene for drawing on the next frame.
		virtual void Invalidate() {}
		virtual S32 WindowWidth() const { return 0; }
		virtual S32 WindowHeight() const { return 0; }
};

// Makes the display of a new Runtime (called from the Runtime's constructor).
typedef MRuntimeDisplay* ( *RuntimeDisplayFactory )( Runtime& runtime );

} // namespace Rtt

#endif // _Rtt_MRuntimeDisplay_H__
