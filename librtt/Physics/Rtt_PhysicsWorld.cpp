/*
 * Runs the physics simulation for a runtime and carries its results to the display objects.
 * StartWorld builds the kit, its observers and the ground body; each frame Step passes the time to
 * StepWorld, which advances the kit and then lets WriteBack copy positions and angles out. A
 * non-null fKit is what marks the world as started, while the kIsRunning bit separates running
 * from paused. A body's user data decides its treatment: a display object is updated, the ground
 * marker is passed over, and null has the body destroyed.
 */
#include "Physics/Rtt_PhysicsWorld.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Lua/Rtt_LuaContext.h"
#include "Physics/Rtt_DisplayObjectExtensions.h"
#include "Physics/Rtt_LuaLibPhysics.h"
#include "Physics/Rtt_PhysicsContactListener.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_ParticleSystem.h"
#include "Physics/Rtt_ParticleSystemObject.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// Joints that go with their bodies or with the world leave their Lua objects inert.
class JointWrapperObserver : public PhysicsKit::JointObserver
{
	public:
		void JointDestroyed( b2Joint*, void* userData ) override { LuaLibPhysics::JointDestroyed( userData ); }
};

const double kPi = 3.141592653589793;

// Only the address matters: as user data it marks the ground body, and it can equal neither null
// nor a display object's address. The value is not read.
char sGroundBodyMarker;

// system.beginListener and system.endListener (name): the engine's Lua event machinery
// calls them when the first listener of an event source comes and the last goes. The
// collision events switch their world property bit.
int
SwitchListener( lua_State* L, bool on )
{
	const char* name = lua_tostring( L, 1 );
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	if ( ! name || ! world ) { return 0; }
	// An unknown name leaves the mask at 0 and changes nothing, so other event sources may pass
	// through here.
	U32 mask = 0;
	if ( 0 == strcmp( name, "collision" ) ) { mask = PhysicsWorld::kCollisionListenerExists; }
	else if ( 0 == strcmp( name, "preCollision" ) ) { mask = PhysicsWorld::kPreCollisionListenerExists; }
	else if ( 0 == strcmp( name, "postCollision" ) ) { mask = PhysicsWorld::kPostCollisionListenerExists; }
	else if ( 0 == strcmp( name, "particleCollision" ) ) { mask = PhysicsWorld::kParticleCollisionListenerExists; }
	if ( mask ) { world->SetProperty( mask, on ); }
	return 0;
}

int
BeginListener( lua_State* L )
{
	return SwitchListener( L, true );
}

int
EndListener( lua_State* L )
{
	return SwitchListener( L, false );
}

// Adds the two functions to the system table (made when missing) unless it has them.
void
InstallListenerSwitches( lua_State* L )
{
	lua_getglobal( L, "system" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		// lua_setglobal pops one reference; this copy leaves the table on the stack for the loop
		// below.
		lua_pushvalue( L, -1 );
		lua_setglobal( L, "system" );
	}
	const luaL_Reg kSwitches[] = { { "beginListener", &BeginListener }, { "endListener", &EndListener } };
	for ( const luaL_Reg& r : kSwitches )
	{
		lua_getfield( L, -1, r.name );
		// Any value but nil counts as present, even false, so existing fields are not overwritten.
		bool present = ! lua_isnil( L, -1 );
		lua_pop( L, 1 );
		if ( ! present )
		{
			lua_pushcfunction( L, r.func );
			lua_setfield( L, -2, r.name );
		}
	}
	lua_pop( L, 1 );
}

} // namespace

// ----------------------------------------------------------------------------
// Process-wide
// ----------------------------------------------------------------------------

MRuntimePhysics*
PhysicsWorld::New( Rtt_Allocator* allocator )
{
	DisplayObjectExtensions::InstallHooks();
	LuaContext::RegisterPreload( "physics", &LuaLibPhysics::Open );
	LuaContext::RegisterBaseLibraryHook( &InstallListenerSwitches );
	return new PhysicsWorld( allocator );
}

// Answers null when the state has no runtime or the runtime's physics world is missing or of
// another class, so callers must check.
PhysicsWorld*
PhysicsWorld::FromState( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? dynamic_cast< PhysicsWorld* >( runtime->GetPhysicsWorld() ) : nullptr;
}

void*
PhysicsWorld::GroundBodyMarker()
{
	return &sGroundBodyMarker;
}

// ----------------------------------------------------------------------------
// Life
// ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld( Rtt_Allocator* allocator )
:	fAllocator( allocator ),
	fRuntime( nullptr ),
	fBuilding( 0 ),
	fContactListener( nullptr ),
	fDebugRenderer( nullptr ),
	fProperties( 0 ),
	fKit( nullptr ),
	fPixelsPerMeter( 30.0f ),
	fGroundBody( nullptr ),
	fVelocityIterations( 8 ),
	fPositionIterations( 3 ),
	fFrameInterval( -1.0f ),
	fTimeStep( -1.0f ),
	fTimeScale( 1.0f ),
	fPreviousTime( -1.0f ),
	fTimeRemainder( 0.0f ),
	fReportCollisionsInContentCoordinates( false ),
	fDebugErrorsEnabled( false ),
	fAverageCollisionPositions( false )
{
}

PhysicsWorld::~PhysicsWorld()
{
	DetachListener();
	StopWorld();
}

// Cuts the kit off from the contact listener but keeps the bodies, the kit and the listener
// object, which StopWorld deletes. A later DebugDraw makes a new debug renderer.
void
PhysicsWorld::DetachListener()
{
	if ( fKit ) { fKit->SetContactObserver( nullptr ); }
	// The debug drawing holds a texture of the display.
	delete fDebugRenderer;
	fDebugRenderer = nullptr;
}

// ----------------------------------------------------------------------------
// States
// ----------------------------------------------------------------------------

void
PhysicsWorld::StartWorld( Runtime* runtime, bool noSleep )
{
	// With a kit already there, this call only sets the running bit: a paused world resumes with
	// its bodies, and runtime and noSleep are ignored.
	if ( ! fKit )
	{
		fVelocityIterations = 8;
		fPositionIterations = 3;
		// A new world starts with fixed steps; time scale and pixels per meter keep the values set
		// before the start.
		fTimeStep = FrameInterval();
		fPreviousTime = -1.0f;
		fTimeRemainder = 0.0f;

		fRuntime = runtime;
		fKit = new PhysicsKit( 0.0f, 9.8f, ! noSleep );
		fContactListener = new PhysicsContactListener( runtime, *this );
		fKit->SetContactObserver( fContactListener );
		// The observer has no state, so one static instance serves every world and outlives each
		// kit that points to it.
		static JointWrapperObserver sJointObserver;
		fKit->SetJointObserver( &sJointObserver );
		fGroundBody = fKit->CreateBody( PhysicsKit::kStaticBody, 0.0f, 0.0f, 0.0f, GroundBodyMarker() );
	}
	SetProperty( kIsRunning, true );
}

// StepWorld returns at once while the bit is off, so the bodies stay where they are until
// StartWorld sets it again.
void
PhysicsWorld::PauseWorld()
{
	if ( fKit ) { SetProperty( kIsRunning, false ); }
}

void
PhysicsWorld::StopWorld()
{
	if ( ! fKit ) { return; }
	SetProperty( kIsRunning, false );
	// Detached before the bodies go, so that contacts ending with them are not reported to the
	// listener.
	fKit->SetContactObserver( nullptr );

	for ( b2Body* body = fKit->GetBodyList(); body; )
	{
		// Fetched first, because the body is destroyed before the loop moves on.
		b2Body* next = PhysicsKit::GetNext( body );
		void* data = PhysicsKit::GetUserData( body );
		if ( data && data != GroundBodyMarker() )
		{
			static_cast< DisplayObject* >( data )->RemoveExtensions();
		}
		fKit->DestroyBody( body );
		body = next;
	}
	fGroundBody = nullptr;

	delete fKit;
	fKit = nullptr;
	delete fContactListener;
	fContactListener = nullptr;
	delete fDebugRenderer;
	fDebugRenderer = nullptr;
}

namespace
{

// The particles of every system of the kit, where their display objects place them.
class KitParticles : public PhysicsDebugRenderer::ParticleSource
{
	public:
		explicit KitParticles( PhysicsKit& kit ) : fKit( kit ) {}

		void DrawParticles( PhysicsDebugRenderer& renderer ) override
		{
			const float metersPerPixel = renderer.GetMetersPerPixel();
			for ( int i = 0, n = fKit.GetLayerCount(); i < n; ++i )
			{
				const auto* system = dynamic_cast< const ParticleSystem* >( fKit.GetLayer( i ) );
				if ( ! system || system->GetCount() <= 0 ) { continue; }
				// The system's object moves its drawing, not the simulated positions.
				PhysicsKit::Vec2 offset = { 0.0f, 0.0f };
				if ( const auto* object = dynamic_cast< const ParticleSystemObject* >( system->GetOwner() ) )
				{
					const Matrix& toStage = object->GetStageMatrix();
					// Only the translation is used, turned from pixels into meters: at 0.05 meters
					// per pixel a Tx of 60 gives 3.
					offset = PhysicsKit::Vec2{ toStage.Tx() * metersPerPixel, toStage.Ty() * metersPerPixel };
				}
				renderer.DrawParticles( system->GetPositions(), system->GetCount(), 0.5f * system->GetDiameter(), offset );
			}
		}

	private:
		PhysicsKit& fKit;
};

} // namespace

void
PhysicsWorld::DebugDraw( Display& display, Renderer& renderer )
{
	if ( ! fKit ) { return; }
	// Made at the first draw and kept, so the display of that call is the one it was built with
	// until DetachListener or StopWorld deletes it.
	if ( ! fDebugRenderer ) { fDebugRenderer = new PhysicsDebugRenderer( display ); }
	KitParticles particles( *fKit );
	fDebugRenderer->Draw( *this, renderer, &particles );
}

bool
PhysicsWorld::IsLocked() const
{
	return fBuilding > 0 || ( fKit && fKit->IsLocked() );
}

// fRuntime is set by StartWorld and not cleared by StopWorld, so this is null before the first
// start but not after a stop.
lua_State*
PhysicsWorld::GetLuaState() const
{
	return fRuntime ? fRuntime->VMState() : nullptr;
}

bool
PhysicsWorld::SetTimeScale( float value )
{
	// Zero is accepted and gives steps of no length; NaN, infinities and negative values leave the
	// old scale.
	if ( ! std::isfinite( value ) || value < 0.0f ) { return false; }
	fTimeScale = value;
	return true;
}

void
PhysicsWorld::SetProperty( U32 mask, bool on )
{
	fProperties = on ? ( fProperties | mask ) : ( fProperties & ~mask );
}

// ----------------------------------------------------------------------------
// Settings
// ----------------------------------------------------------------------------

float
PhysicsWorld::FrameInterval() const
{
	// SetFrameInterval stores its value unchecked; an unset (-1), zero, negative or non-finite one
	// is replaced by the default here, at each read.
	return ( fFrameInterval > 0.0f && std::isfinite( fFrameInterval ) ) ? fFrameInterval : kDefaultFrameInterval;
}

void
PhysicsWorld::SetFrameInterval( float seconds )
{
	fFrameInterval = seconds;
}

// A positive value fixes the step per frame, and 0 selects stepping by elapsed time. Anything
// else, NaN included, takes the frame interval as it is now; a later SetFrameInterval does not
// change it.
void
PhysicsWorld::SetTimeStep( float value )
{
	if ( value > 0.0f && std::isfinite( value ) )
	{
		fTimeStep = value;
	}
	else if ( 0.0f == value )
	{
		fTimeStep = 0.0f;
		// Forgets the last frame's time, so the first frame in this mode counts one interval
		// instead of the whole gap since then.
		fPreviousTime = -1.0f;
	}
	else
	{
		fTimeStep = FrameInterval();
	}
}

void
PhysicsWorld::SetVelocityIterations( int n )
{
	fVelocityIterations = PhysicsKit::ClampIterations( n );
}

void
PhysicsWorld::SetPositionIterations( int n )
{
	fPositionIterations = PhysicsKit::ClampIterations( n );
}

bool
PhysicsWorld::SetPixelsPerMeter( float value )
{
	// Written as a negated range test so that NaN, which fails both comparisons, is refused too.
	if ( !( value >= kMinPixelsPerMeter && value <= kMaxPixelsPerMeter ) ) { return false; }
	fPixelsPerMeter = value;
	return true;
}

// ----------------------------------------------------------------------------
// Step
// ----------------------------------------------------------------------------

void
PhysicsWorld::Step( Runtime&, float now )
{
	StepWorld( (double)now * 1000.0 );
}

void
PhysicsWorld::RunSteps( float dt, int count )
{
	// Longer steps than the library takes are shortened (the setters warn of it).
	dt = std::min( dt, PhysicsKit::kMaxTimeStep );
	for ( int i = 0; i < count; ++i )
	{
		fKit->Step( dt, fVelocityIterations, fPositionIterations );
	}
}

// Takes milliseconds. A positive fTimeStep makes one step per call whatever the time; otherwise
// elapsed time is gathered and spent in whole intervals.
void
PhysicsWorld::StepWorld( double elapsedMs )
{
	if ( ! IsRunning() ) { return; }

	if ( fTimeStep > 0.0f )
	{
		RunSteps( fTimeStep * fTimeScale, 1 );
	}
	else
	{
		const float interval = FrameInterval();
		float now = (float)( elapsedMs * 0.001 );
		float delta = fPreviousTime > 0.0f ? now - fPreviousTime : interval;
		// A NaN or infinite delta is left out, since once added it would stay in the remainder.
		if ( std::isfinite( delta ) ) { fTimeRemainder += delta; }
		int steps = 0;
		// With an interval of 0.02 and 0.01 left over, a delta of 0.035 makes 0.045: two steps run
		// and about 0.005 carries on. kMaxStepsPerFrame bounds the work of one frame.
		while ( fTimeRemainder >= interval && steps < kMaxStepsPerFrame )
		{
			// The scale changes the length of a step, not the number of steps: at 2 each covers
			// twice the simulated time.
			RunSteps( interval * fTimeScale, 1 );
			fTimeRemainder -= interval;
			++steps;
		}
		// After a hitch the steps left over are dropped; the fraction carries on.
		if ( fTimeRemainder >= interval ) { fTimeRemainder = std::fmod( fTimeRemainder, interval ); }
		fPreviousTime = now;
	}

	// A listener may have stopped the world during the steps.
	if ( fKit ) { WriteBack(); }
}

void
PhysicsWorld::WriteBack()
{
	for ( b2Body* body = fKit->GetBodyList(); body; )
	{
		b2Body* next = PhysicsKit::GetNext( body );
		void* data = PhysicsKit::GetUserData( body );
		// A body without user data has no object to move and is removed here, after the steps.
		if ( ! data )
		{
			fKit->DestroyBody( body );
		}
		else if ( data != GroundBodyMarker() )
		{
			DisplayObject* object = static_cast< DisplayObject* >( data );
			// Objects that are not on a stage keep their old position, though their bodies go on
			// moving.
			if ( object->GetStage() )
			{
				PhysicsKit::Vec2 p = PhysicsKit::GetPosition( body );
				float angle = PhysicsKit::GetAngle( body );
				// Set only around these writes, so the object can tell them from changes made by
				// others.
				object->SetUpdatingFromPhysics( true );
				// Meters to pixels: at 30 pixels per meter, 2 becomes 60.
				object->SetGeometricProperty( DisplayObject::kOriginX, fPixelsPerMeter * p.x );
				object->SetGeometricProperty( DisplayObject::kOriginY, fPixelsPerMeter * p.y );
				// Radians to degrees: half of kPi becomes 90.
				object->SetGeometricProperty( DisplayObject::kRotation, (float)( (double)( angle * 180.0f ) / kPi ) );
				object->SetUpdatingFromPhysics( false );
			}
		}
		body = next;
	}
}

} // namespace Rtt
