// The engine instance. The host creates one on an MPlatform, sets its flags and delegate,
// loads the application through it and then drives it: the platform's frame timer calls
// it once per frame, input and platform events go through DispatchEvent, and the
// application life cycle suspends and resumes it.
//
// The Runtime owns the Lua context, the frame timer, the scheduler and, through narrow
// seams, the display, the physics world, the archive and the sound player. It keeps the
// engine clock, which excludes the time spent suspended, and brackets every entry into Lua
// with the platform's begin-work and end-work hooks.
#ifndef _Rtt_Runtime_H__
#define _Rtt_Runtime_H__

#include "Core/Rtt_String.h"
#include "Core/Rtt_Types.h"
#include "Runtime/Rtt_ContentSettings.h"
#include "Runtime/Rtt_MCallback.h"
#include "Runtime/Rtt_MCriticalSection.h"
#include "Runtime/Rtt_MPhysicsStepCallback.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_MRuntimePhysics.h"

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class Archive;
class CachedResource;
class LuaContext;
class MEvent;
class MPlatform;
class MRuntimeAudioPlayer;
class MRuntimeDelegate;
class PlatformTimer;
class Runtime;
class Scheduler;

// Makes the shared sound player for a Runtime that is loading its application (the sound
// library sets it; without one the Runtime has no sound player).
typedef MRuntimeAudioPlayer* ( *RuntimeAudioPlayerFactory )( Runtime& runtime );

// ----------------------------------------------------------------------------

class Runtime : public MCallback,
	public MCriticalSection,
	public MPhysicsStepCallback
{
	public:
		// A use-ordered table of resources kept in the Lua registry (see CachedResource).
		class ResourceLibrary
		{
			public:
				virtual CachedResource* GetResource( const char* key ) const = 0;
				virtual void SetResource( CachedResource* resource, const char* key ) = 0;
				virtual Rtt_Allocator* Allocator() const = 0;
				virtual void MarkUsed( CachedResource& resource ) = 0;

			protected:
				~ResourceLibrary() {}
		};

	private:
		class Library : public ResourceLibrary
		{
			public:
				explicit Library( Runtime& owner ) : fOwner( owner ) {}
				CachedResource* GetResource( const char* key ) const override;
				void SetResource( CachedResource* resource, const char* key ) override;
				Rtt_Allocator* Allocator() const override;
				void MarkUsed( CachedResource& resource ) override;

			private:
				Runtime& fOwner;
		};

	public:
		// Bits of GetFlags.
		enum
		{
			kIsOrientationLocked = 0x0001, // content orientation fixed by the host
			kIsDebuggerConnected = 0x0002, // copy of launch flag 0x1
			kIsApplicationLoaded = 0x0004, // "system" events are dispatched
			kIsApplicationExecuting = 0x0008, // the main chunk started
			kIsLuaExitOnErrorEnabled = 0x0020, // a Lua error ends the process after reporting
			kShowRuntimeErrors = 0x0040, // config's showRuntimeErrors value
			kIsLuaParserAvailable = 0x0080, // load, dofile and loadfile are kept
			kIsDevelopmentBuild = 0x0100,
			kDeferUpdate = 0x0200, // BeginRunLoop does not run the first frame at once
			kRenderDisabled = 0x0400, // ProcessFrame does not render
			kIsUsingPlainFiles = 0x0800, // config.lua and main.lua run as files
			kIsSimulatorExtension = 0x1000,
			kShowRuntimeErrorsSet = 0x4000 // config had a showRuntimeErrors key
		};

		// Bits of backgroundModes.
		enum
		{
			kBackgroundAudio = 0x1 // sound keeps playing while suspended
		};

		// runState values.
		enum
		{
			kNotStarted = -1,
			kRunning = 0,
			kSuspended = 1
		};

		// What the host asks of LoadApplication.
		struct LoadParameters
		{
			// Bits of launchFlags.
			enum
			{
				kLaunchWithDebugger = 0x1, // copied into kIsDebuggerConnected
				kLaunchWithoutAudio = 0x4 // no sound player is made
			};

			LoadParameters() : launchFlags( 0 ), orientation( 1 ), contentWidth( -1 ), contentHeight( -1 ) {}

			U32 launchFlags;
			U32 orientation; // handed to the display
			// When both are > 0 they replace the configured content width and height.
			S32 contentWidth;
			S32 contentHeight;
		};

	public:
		// Process-wide seams, set by the host before constructing a Runtime (the display
		// and physics libraries are built on top of this one).
		static void SetDisplayFactory( RuntimeDisplayFactory factory );
		static void SetPhysicsFactory( RuntimePhysicsFactory factory );
		static void SetAudioPlayerFactory( RuntimeAudioPlayerFactory factory );
		static RuntimeAudioPlayerFactory GetAudioPlayerFactory();

	public:
		// Construction never fails: a missing Lua context or timer is reported through
		// MPlatform::ReportRuntimeCreationFailure, and the host must not start the runtime.
		// callback, when given, is what the timer calls instead of the Runtime itself.
		explicit Runtime( MPlatform& platform, MCallback* callback = nullptr );
		~Runtime() override;

		Runtime( const Runtime& ) = delete;
		Runtime& operator=( const Runtime& ) = delete;

	public:
		// MCallback: the frame step.
		void operator()() override;

		// MCriticalSection: the platform's begin-work and end-work hooks.
		void Begin() const override;
		void End() const override;

		// MPhysicsStepCallback: the physics step.
		void StepPhysicsWorld() override;

	public:
		// Start-up (see Rtt_RuntimeLoad.cpp), called once between construction and
		// BeginRunLoop: initialises the Lua state, opens the resource archive, runs
		// config.lu, reads the content settings and queues the task that runs main.lu in
		// the first frame. Answers 0 on success (the run loop may start), 1 when the archive
		// path cannot be resolved or no delegate is set, 2 when the delegate declines to load
		// the main chunk.
		int LoadApplication( const LoadParameters& parameters );
		int LoadApplication( U32 launchFlags, U32 orientation );

		// Runs config.lu; on true the table application.content is left on the stack top.
		bool LoadConfig( lua_State* L );
		// Reads the runtime's keys of the content table on the stack top.
		void ReadContentSettings( lua_State* L );

		// Runs the game chunk entryName of the archive (or, with kIsUsingPlainFiles, the
		// file fileName of the resource directory) with the narg values on the stack top as
		// its arguments and no results. The arguments are consumed. A chunk that cannot be
		// loaded is reported with its name and the Lua message, except, unless required, an
		// entry that the archive does not hold. Answers the Lua status.
		int RunGameChunk( lua_State* L, const char* entryName, const char* fileName, int narg, bool required );

		// Reads the plug-in entries of build.settings (resource directory) into a table of
		// rows {pluginName, publisherId, isSupportedOnThisPlatform, json}. The file runs in a
		// private Lua state; every step that runs its code is a protected call, so a broken
		// file is reported and leaves no plug-ins.
		void LoadPluginSettings( const char* owner );
		// Pushes the plug-in settings table (nil when there is none); answers 1.
		int PushPluginSettings( lua_State* L ) const;
		bool HasPlugins() const { return fPluginCount > 0; }
		const char* GetSettingsOwner() const { return fSettingsOwner.GetString(); }

		const ContentSettings& GetContentSettings() const { return fContentSettings; }

		// Lua errors that no unhandledError listener handled (the error path counts them).
		U32 GetUnhandledErrorCount() const { return fUnhandledErrorCount; }
		void NoteUnhandledError() { ++fUnhandledErrorCount; }

		// The status of the main chunk: -1 until it ran, then its Lua status.
		int GetMainChunkStatus() const { return fMainChunkStatus; }
		void SetMainChunkStatus( int status ) { fMainChunkStatus = status; }

	public:
		void ProcessFrame();
		// Renders without updating: begin-work, the display's render and collection, end-work.
		void Render();
		void BeginRunLoop();
		void DispatchEvent( const MEvent& event );

		void Suspend( bool sendApplicationEvents = true );
		void Resume( bool sendApplicationEvents = true );
		void CoreSuspend();
		void CoreResume();

		// Full Lua collection, then the display's orphans are released.
		void CollectGarbage();

		// Removed display objects are freed only when nothing may still point at them:
		// the display's collection waits while a dispatch whose event holds engine objects
		// (a collision's two objects, a pointer event's hit objects) is under way, and a
		// RuntimeGuard collects only when it is the outermost one. See ObjectHold.
		bool HoldsObjects() const { return fObjectHolds > 0; }
		// Scopes of work that enters Lua (RuntimeGuard): Enter, then Leave answers whether
		// the scope left was the outermost.
		void EnterGuard() { ++fGuardDepth; }
		bool LeaveGuard() { return --fGuardDepth <= 0; }

		// Held for the length of a dispatch whose event points at engine objects.
		class ObjectHold
		{
			public:
				explicit ObjectHold( Runtime& runtime ) : fRuntime( runtime ) { ++fRuntime.fObjectHolds; }
				~ObjectHold() { --fRuntime.fObjectHolds; }

				ObjectHold( const ObjectHold& ) = delete;
				ObjectHold& operator=( const ObjectHold& ) = delete;

			private:
				Runtime& fRuntime;
		};

		// 0 applicationExit, 1 applicationStart, 2 applicationSuspend, 3 applicationResume,
		// 4 applicationOpen. Only once the application is loaded (kIsApplicationLoaded).
		void DispatchSystemEvent( int type );
		// The "_internalSystem" event of that type, whether loaded or not.
		void DispatchInternalSystemEvent( int type );

	public:
		// Forwarders to the display (each does nothing, or answers 0 / false, without one).
		void OnOrientationChanged( DeviceOrientation::Type orientation );
		void WindowDidRotate( DeviceOrientation::Type orientation, bool isNewSize );
		void WindowSizeChanged();
		void Restart();
		void Restart( DeviceOrientation::Type orientation );
		void Blit();
		void GetImageSuffix( String& outSuffix ) const;
		bool GetImageFilename( const char* filename, MPlatform::Directory baseDirectory, String& outFilename ) const;
		S32 ViewableContentWidth() const;
		S32 ViewableContentHeight() const;
		S32 WindowWidth() const;
		S32 WindowHeight() const;

	public:
		// The engine clock: time since construction minus the time spent suspended.
		U64 GetElapsedTime() const;
		double GetElapsedMS() const;

		// Pushes the launch-arguments table (nil when none); with create, makes it first.
		int PushLaunchArgs( bool create );
		void ReleaseLaunchArgs();

	public:
		MPlatform& Platform() const { return fPlatform; }
		Rtt_Allocator* Allocator() const { return fAllocator; }
		LuaContext* VMContext() const { return fVMContext; }
		lua_State* VMState() const; // null without a Lua context
		Scheduler& GetScheduler() const { return *fScheduler; }
		PlatformTimer* GetTimer() const { return fTimer; }
		ResourceLibrary& GetResourceLibrary() { return fResourceLibrary; }

		MRuntimeDisplay* GetDisplay() const { return fDisplay; }
		MRuntimePhysics* GetPhysicsWorld() const { return fPhysicsWorld; }

		Archive* GetArchive() const { return fArchive; }
		// Takes ownership of the opened archive; destroy deletes it when the Runtime goes.
		typedef void ( *ArchiveDestructor )( Archive* archive );
		void SetArchive( Archive* archive, ArchiveDestructor destroy );

		MRuntimeAudioPlayer* GetAudioPlayer() const { return fAudioPlayer; }
		// The shared sound player, once made; shut down when the Runtime goes.
		void SetAudioPlayer( MRuntimeAudioPlayer* player ) { fAudioPlayer = player; }

		const MRuntimeDelegate* GetDelegate() const { return fDelegate; }
		void SetDelegate( const MRuntimeDelegate* d ) { fDelegate = d; }

		U16 GetFlags() const { return fFlags; }
		bool IsProperty( U16 mask ) const { return ( fFlags & mask ) != 0; }
		void SetFlags( U16 mask, bool on );
		U32 GetBackgroundModes() const { return fBackgroundModes; }
		void SetBackgroundModes( U32 mask, bool on );

		U8 GetFPS() const { return fFPS; }
		void SetFPS( U8 fps ) { fFPS = fps; }
		S8 GetRunState() const { return fRunState; }
		bool IsSuspended() const { return kSuspended == fRunState; }
		U32 GetFrameCount() const { return fFrameCount; }

		const char* GetBackendName() const { return fBackendName; }
		void* GetBackendParameter() const { return fBackendParameter; }
		void SetBackendParameter( void* p ) { fBackendParameter = p; }

		String& GetLaunchReport() { return fLaunchReport; }

		bool GetHostFlag() const { return fHostFlag; }
		void SetHostFlag( bool on ) { fHostFlag = on; }

		// Guard of the traceback handler against recursion.
		bool IsInErrorHandler() const { return fInErrorHandler; }
		void SetInErrorHandler( bool on ) { fInErrorHandler = on; }

		// Plug-in settings kept for the loader.
		int GetPluginSettingsRef() const { return fPluginSettingsRef; }
		void SetPluginSettings( int ref, int count ) { fPluginSettingsRef = ref; fPluginCount = count; }
		int GetPluginCount() const { return fPluginCount; }

	private:
		// One frame without a display: the physics step and the two frame events.
		void UpdateWithoutDisplay();
		U64 Now() const;

	private:
		String fLaunchReport;
		Rtt_Allocator* fAllocator;
		MPlatform& fPlatform;
		U64 fStartTime;
		U64 fSuspendedTotal;
		U64 fSuspendTime;
		// Set before the display is made: its construction asks for the clock, the frame
		// rate and the flags.
		U8 fFPS;
		S8 fRunState;
		U16 fFlags;
		Library fResourceLibrary;
		CachedResource* fResourceList; // sentinel of the use-ordered list
		MRuntimeDisplay* fDisplay;
		LuaContext* fVMContext;
		PlatformTimer* fTimer;
		Scheduler* fScheduler;
		Archive* fArchive;
		ArchiveDestructor fArchiveDestructor;
		MRuntimePhysics* fPhysicsWorld;
		const char* fBackendName;
		void* fBackendParameter;
		MRuntimeAudioPlayer* fAudioPlayer;
		U32 fBackgroundModes;
		U32 fFrameCount;
		int fLaunchArgsRef;
		String fSettingsOwner;
		int fPluginSettingsRef;
		int fPluginCount;
		const MRuntimeDelegate* fDelegate;
		bool fHostFlag;
		bool fInErrorHandler;
		ContentSettings fContentSettings;
		U32 fUnhandledErrorCount;
		int fMainChunkStatus;
		S32 fGuardDepth;
		S32 fObjectHolds;

		friend class CachedResource;
};

} // namespace Rtt

#endif // _Rtt_Runtime_H__
