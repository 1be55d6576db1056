// The engine's one physics simulation. The Runtime makes it through its physics factory
// (PhysicsWorld::New) and steps it once per frame; the physics Lua library starts, pauses
// and stops it. It owns the kit world (PhysicsKit), keeps the content-units-per-metre scale
// and the clock that turns frame times into fixed steps, and after each frame writes every
// body's position and rotation back to its display object.
//
// Stepping: with a time step > 0 each frame runs one step of that length (times the time
// scale), however long the frame took. With a time step of 0 the engine clock drives it:
// the frame's elapsed time is added to a remainder and whole steps of one frame interval
// run while the remainder allows, at most kMaxStepsPerFrame per frame (the rest of a long
// hitch is dropped, keeping the phase).
#ifndef _Rtt_PhysicsWorld_H__
#define _Rtt_PhysicsWorld_H__

#include "Core/Rtt_Types.h"
#include "Physics/Rtt_PhysicsDebugRenderer.h"
#include "Runtime/Rtt_MRuntimePhysics.h"

struct Rtt_Allocator;
struct lua_State;
class b2Body;

namespace Rtt
{

class DisplayObject;
class PhysicsContactListener;
class PhysicsKit;
class Runtime;

class PhysicsWorld : public MRuntimePhysics
{
	public:
		// Bits of the property word.
		enum Property
		{
			kIsRunning = 0x1,
			kCollisionListenerExists = 0x2,
			kPreCollisionListenerExists = 0x4,
			kPostCollisionListenerExists = 0x8,
			kParticleCollisionListenerExists = 0x10
		};

		// Steps one frame may run in real-time stepping.
		static constexpr int kMaxStepsPerFrame = 10;
		// The step length when no positive frame interval is known.
		static constexpr float kDefaultFrameInterval = 1.0f / 30.0f;

		// The Runtime's physics factory: also installs the display objects' extension
		// hooks and the "physics" preload, process-wide.
		static MRuntimePhysics* New( Rtt_Allocator* allocator );

		// The world of a Lua state's runtime (null when it has none).
		static PhysicsWorld* FromState( lua_State* L );

		// The address kept as the ground body's user data.
		static void* GroundBodyMarker();

	public:
		explicit PhysicsWorld( Rtt_Allocator* allocator );
		~PhysicsWorld() override;

		PhysicsWorld( const PhysicsWorld& ) = delete;
		PhysicsWorld& operator=( const PhysicsWorld& ) = delete;

	public:
		// MRuntimePhysics
		void SetFrameInterval( float seconds ) override;
		void Step( Runtime& runtime, float now ) override;
		void DetachListener() override;
		void StopWorld() override;
		// In the "hybrid" and "debug" draw modes: bodies, particles and joints.
		void DebugDraw( Display& display, Renderer& renderer ) override;

	public:
		// Makes the world when there is none (iterations 8 and 3, one fixed step of one frame
		// interval per frame, gravity (0, 9.8)); sets running. runtime receives the
		// collision events (none without it).
		void StartWorld( Runtime* runtime, bool noSleep );
		void PauseWorld();
		// One frame's simulation at the engine clock (milliseconds), then the write-back.
		void StepWorld( double elapsedMs );

		// > 0 fixed step of that length; 0 real-time stepping; otherwise (negative, NaN,
		// infinite) one fixed step of one frame interval.
		void SetTimeStep( float value );
		float GetTimeStep() const { return fTimeStep; }
		float GetTimeRemainder() const { return fTimeRemainder; }

		float GetTimeScale() const { return fTimeScale; }
		// Refuses values that are not finite or are negative (answers false).
		bool SetTimeScale( float value );

		// Clamped to 1..PhysicsKit::kMaxIterations.
		void SetVelocityIterations( int n );
		void SetPositionIterations( int n );
		int GetVelocityIterations() const { return fVelocityIterations; }
		int GetPositionIterations() const { return fPositionIterations; }

		float GetPixelsPerMeter() const { return fPixelsPerMeter; }
		// Refuses values outside kMinPixelsPerMeter..kMaxPixelsPerMeter (answers false):
		// beyond them content sizes turn into metres the kit cannot take.
		bool SetPixelsPerMeter( float value );
		static constexpr float kMinPixelsPerMeter = 1.0e-3f;
		static constexpr float kMaxPixelsPerMeter = 1.0e6f;

		bool GetReportCollisionsInContentCoordinates() const { return fReportCollisionsInContentCoordinates; }
		void SetReportCollisionsInContentCoordinates( bool on ) { fReportCollisionsInContentCoordinates = on; }
		bool GetDebugErrorsEnabled() const { return fDebugErrorsEnabled; }
		void SetDebugErrorsEnabled( bool on ) { fDebugErrorsEnabled = on; }
		bool GetAverageCollisionPositions() const { return fAverageCollisionPositions; }
		void SetAverageCollisionPositions( bool on ) { fAverageCollisionPositions = on; }

		U32 GetProperties() const { return fProperties; }
		bool IsProperty( U32 mask ) const { return 0 != ( fProperties & mask ); }
		void SetProperty( U32 mask, bool on ) override;

		bool IsRunning() const { return fKit && IsProperty( kIsRunning ); }
		// The kit world, null when not started.
		PhysicsKit* GetKit() const { return fKit; }
		// Inside a step, and while a body is being built from the game's tables (reading
		// them may run the game's code, which must not stop the world under the builder).
		bool IsLocked() const;
		b2Body* GetGroundBody() const { return fGroundBody; }

		// Counts the bodies being built (see IsLocked).
		class BuildScope
		{
			public:
				explicit BuildScope( PhysicsWorld& world ) : fWorld( world ) { ++fWorld.fBuilding; }
				~BuildScope() { --fWorld.fBuilding; }
				BuildScope( const BuildScope& ) = delete;
				BuildScope& operator=( const BuildScope& ) = delete;
			private:
				PhysicsWorld& fWorld;
		};

		// The Lua state of the runtime that started the world (null before a start).
		lua_State* GetLuaState() const;

	private:
		float FrameInterval() const;
		void RunSteps( float dt, int count );
		void WriteBack();

	private:
		Rtt_Allocator* fAllocator;
		Runtime* fRuntime;
		int fBuilding;
		PhysicsContactListener* fContactListener;
		// Made by the first debug draw after the world starts, deleted when it stops.
		PhysicsDebugRenderer* fDebugRenderer;
		U32 fProperties;
		PhysicsKit* fKit;
		float fPixelsPerMeter;
		b2Body* fGroundBody;
		int fVelocityIterations;
		int fPositionIterations;
		float fFrameInterval;
		float fTimeStep;
		float fTimeScale;
		float fPreviousTime;
		float fTimeRemainder;
		bool fReportCollisionsInContentCoordinates;
		bool fDebugErrorsEnabled;
		bool fAverageCollisionPositions;
};

} // namespace Rtt

#endif // _Rtt_PhysicsWorld_H__
