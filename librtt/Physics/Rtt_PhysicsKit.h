// The rigid-body kit behind the physics world: the only code that calls the rigid-body
// library (Box2D). The library ends the process on input it cannot handle (its assertions
// stay on), so every operation here checks first and answers a failure instead: a locked
// world, degenerate polygons, boxes without area, chains with coincident points, rays of
// zero length, values that are not finite, and values so large that the library's float
// arithmetic would overflow or lose the precision its checks rely on (coordinates beyond
// kMaxCoordinate metres, forces and speeds beyond kMaxMagnitude, steps beyond kMaxTimeStep).
//
// It also provides what the engine needs beyond the library:
// - ray casts that visit only fixtures sharing a bit with a 16-bit category mask;
// - a polygon set that answers whether the points enclose an area;
// - five settings that can change at run time for every world of the process: the
//   restitution velocity threshold (given to each new fixture and, before solving, to each
//   contact), and time to sleep and the two sleep tolerances: while they hold the
//   library's own values the library's sleeping serves (it needs no pass of its own),
//   otherwise this kit's own sleeping applies them; the sub-step limit is kept only.
//
// Particle systems are layers of the kit (PhysicsKit::Layer): the kit steps them after the
// bodies and knows them only through that interface.
//
// The library's objects are handed out as opaque pointers; only this file pair knows
// what they are.
#ifndef _Rtt_PhysicsKit_H__
#define _Rtt_PhysicsKit_H__

#include "Core/Rtt_Types.h"

#include <cstdint>
#include <vector>

class b2World;
class b2Body;
class b2Fixture;
class b2Contact;
class b2Joint;
class b2Shape;

namespace Rtt
{

class PhysicsKit
{
	public:
		struct Vec2
		{
			float x;
			float y;
		};

		enum BodyType
		{
			kStaticBody = 0,
			kKinematicBody = 1,
			kDynamicBody = 2
		};

		struct Filter
		{
			U16 categoryBits;
			U16 maskBits;
			S16 groupIndex;
		};

		// What a fixture is made with, besides its shape.
		struct FixtureSettings
		{
			float friction;
			float restitution;
			float density;
			bool isSensor;
			Filter filter;
			uintptr_t element; // stored in the fixture (its element index)
		};
		// Friction 0.3, bounce 0.5, density 0.01, no sensor, category 1, mask 0xFFFF, group 0.
		static FixtureSettings DefaultFixture();

		// The run-time settings, process-wide.
		enum Setting
		{
			kVelocityThreshold = 0,
			kTimeToSleep,
			kMaxSubSteps,
			kLinearSleepTolerance,
			kAngularSleepTolerance,

			kNumSettings
		};
		// The setting of an exact (case-sensitive) name; -1 for any other name.
		static int SettingForName( const char* name );
		static double GetSetting( Setting which );
		// Refuses values that are not finite or are negative (answers false).
		static bool SetSetting( Setting which, double value );
		// Back to the initial values (1, 0.5, 8, 0.01, 2 degrees in radians).
		static void ResetSettings();

		// The library's version numbers.
		static void GetVersion( int& major, int& minor, int& revision );

		// The bounds of what the library is given. Coordinates (positions, shape points,
		// radii, anchors, targets) are within kMaxCoordinate metres of the origin; other
		// quantities (forces, impulses, speeds, torques, damping, gravity, joint values)
		// within kMaxMagnitude; a step lasts at most kMaxTimeStep seconds.
		static constexpr float kMaxCoordinate = 1.0e5f;
		static constexpr float kMaxMagnitude = 1.0e15f;
		static constexpr float kMaxTimeStep = 1.0f;
		// Finite and within kMaxCoordinate (both components).
		static bool IsCoordinate( float v );
		static bool IsCoordinate( Vec2 v );

		// The polygon limit of the library.
		static constexpr int kMaxPolygonPoints = 8;
		// The skin radius of polygons and chains, metres.
		static const float kPolygonRadius;
		// The library's linear slop, metres: points about this close are one point to it.
		static const float kLinearSlop;

		// The convex hull the library would make of the first min(count, 8) points, as the
		// library's polygon set computes it (coincident points welded, gift wrapping);
		// false when the points are not coordinates (IsCoordinate) or leave no polygon with
		// an area.
		static bool PolygonSet( const Vec2* points, int count, Vec2 hull[kMaxPolygonPoints], int& hullCount );

		// Answers about one contact, in the form the engine reports.
		struct ContactInfo
		{
			void* object1; // the bodies' user data
			void* object2;
			uintptr_t element1; // the fixtures' element indexes
			uintptr_t element2;
			int pointCount; // manifold points (0..2)
			Vec2 localPoints[2]; // in the reference body's frame, metres
			Vec2 worldPoints[2]; // metres
		};

		class Layer;

		// A particle of a layer (a particle system) touching a fixture.
		struct ParticleContact
		{
			Layer* layer;
			S32 index;
			b2Fixture* fixture;
			Vec2 position; // the particle's, at the end of the step
			Vec2 normal; // from the particle towards the fixture
			U8 r, g, b, a; // the particle's colour
			void* userData; // the particle's
		};

		// The kit calls it from inside Step, with the world locked.
		class ContactObserver
		{
			public:
				// A particle with the fixture-contact-listener flag began or ended touching a
				// fixture (after the particle systems' step; the world is still locked).
				virtual void BeginParticleContact( const ParticleContact& ) {}
				virtual void EndParticleContact( const ParticleContact& ) {}
				virtual void BeginContact( b2Contact* contact ) = 0;
				virtual void EndContact( b2Contact* contact ) = 0;
				virtual void PreSolve( b2Contact* contact ) = 0;
				// The largest normal and tangent impulses of the manifold points (>= 0).
				virtual void PostSolve( b2Contact* contact, float normalImpulse, float tangentImpulse ) = 0;

			protected:
				~ContactObserver() {}
		};

		// The library destroys joints with their bodies, and the world's end destroys the
		// rest; the owner hears of each one that still has user data.
		class JointObserver
		{
			public:
				virtual void JointDestroyed( b2Joint* joint, void* userData ) = 0;

			protected:
				~JointObserver() {}
		};

		// Visited by a ray cast: answers the clip fraction as the library's ray cast does
		// (-1 skip, 0 stop, fraction clip, 1 go on).
		class RayObserver
		{
			public:
				virtual float Hit( b2Fixture* fixture, Vec2 point, Vec2 normal, float fraction ) = 0;

			protected:
				~RayObserver() {}
		};

		// The joint kinds, numbered as the engine reports them.
		enum JointType
		{
			kNoJoint = 0,
			kPivotJoint = 1,
			kPistonJoint,
			kDistanceJoint,
			kPulleyJoint,
			kTouchJoint,
			kGearJoint,
			kWheelJoint,
			kWeldJoint,
			kFrictionJoint,
			kRopeJoint
		};

		// What a joint is made of, in metres. anchorA is the anchor of the one-anchor kinds
		// and the target of a touch joint; rope anchors are local to their bodies.
		struct JointSpec
		{
			JointType type;
			b2Body* bodyA;
			b2Body* bodyB;
			Vec2 anchorA;
			Vec2 anchorB;
			Vec2 groundA;
			Vec2 groundB;
			Vec2 axis;
			bool normalizeAxis;
			float ratio;
			b2Joint* joint1;
			b2Joint* joint2;
		};

		enum JointError
		{
			kJointMade = 0,
			kJointRefused, // locked world, or a value that is not finite
			kJointZeroAxis,
			kJointZeroRatio,
			kJointBadGear // a gear on a joint that is neither a pivot nor a piston
		};

		// A joint's values in the library's units (metres, radians, newtons, hertz).
		enum JointValue
		{
			kAnchorA = 0, kAnchorB, kReactionForce, kReactionTorque, kActive, kCollideConnected,
			kLocalAnchorA, kLocalAnchorB, kMotorEnabled, kMotorSpeed, kMotorTorque,
			kMaxMotorTorque, kMotorForce, kMaxMotorForce, kReferenceAngle, kJointAngle,
			kJointSpeed, kJointTranslation, kLimitEnabled, kLimits, kLocalAxisA, kLength,
			kFrequency, kDampingRatio, kGroundAnchorA, kGroundAnchorB, kLength1, kLength2,
			kRatio, kMaxForce, kMaxTorque, kTarget, kMaxLength, kLimitState
		};

	public:
		// A world with gravity in m/s² (non-finite values become 0); sleeping on or off.
		PhysicsKit( float gravityX, float gravityY, bool allowSleeping );
		~PhysicsKit();

		PhysicsKit( const PhysicsKit& ) = delete;
		PhysicsKit& operator=( const PhysicsKit& ) = delete;

	public:
		// --- World ---

		// Inside Step (during the observers' calls, also while the layers step).
		bool IsLocked() const;
		bool IsSleepingAllowed() const { return fAllowSleeping; }

		void SetContactObserver( ContactObserver* observer ) { fContactObserver = observer; }
		void SetJointObserver( JointObserver* observer ) { fJointObserver = observer; }

		// Refuses values that are not finite or beyond kMaxMagnitude.
		bool SetGravity( float x, float y );
		Vec2 GetGravity() const;
		void SetContinuous( bool on );

		// One step of dt seconds; iterations are clamped to 1..kMaxIterations. A dt that is
		// not finite or is longer than kMaxTimeStep, or a locked world, steps nothing
		// (false). Then applies the sensor changes made during the step and puts to sleep
		// the groups of touching bodies that have been resting for the time to sleep (the
		// library's own sleeping does that while the sleep settings are its own).
		bool Step( float dt, int velocityIterations, int positionIterations );
		static constexpr int kMaxIterations = 100;
		static int ClampIterations( int n );

		// The number of steps taken.
		U32 GetStepCount() const { return fStepCount; }

		// Visits the fixtures the segment p1-p2 crosses whose category shares a bit with
		// mask; false (nothing visited) for coincident or non-finite points.
		bool RayCast( Vec2 p1, Vec2 p2, U16 categoryMask, RayObserver& observer ) const;

		// --- Bodies ---

		// A body at (x, y) metres and angle radians, awake, sleeping allowed, user data
		// userData. Null when the world is locked, the position is not a coordinate or the
		// angle is not finite.
		b2Body* CreateBody( BodyType type, float x, float y, float angle, void* userData );
		// Refused (false) while locked.
		bool DestroyBody( b2Body* body );

		b2Body* GetBodyList() const;
		static b2Body* GetNext( b2Body* body );
		int GetBodyCount() const;

		static void* GetUserData( const b2Body* body );
		static void SetUserData( b2Body* body, void* userData );

		static Vec2 GetPosition( const b2Body* body );
		static float GetAngle( const b2Body* body );
		// Refused while locked, for positions that are not coordinates and angles that are
		// not finite.
		bool SetTransform( b2Body* body, float x, float y, float angle );

		static BodyType GetType( const b2Body* body );
		// Refused while locked; also when the new mass data would trip the library.
		bool SetType( b2Body* body, BodyType type );

		static bool IsAwake( const b2Body* body );
		static void SetAwake( b2Body* body, bool awake );
		static Vec2 GetLinearVelocity( const b2Body* body );
		static int GetFixtureCount( const b2Body* body );

		// Body state. Setters refuse values that are not finite or beyond kMaxMagnitude, and
		// negative damping (false); those that the
		// library allows only outside a step, or that would make a mass it cannot take, are
		// members and refuse those cases too.
		static bool IsEnabled( const b2Body* body );
		bool SetEnabled( b2Body* body, bool enabled );
		static bool IsBullet( const b2Body* body );
		static void SetBullet( b2Body* body, bool on );
		static bool IsSleepingAllowed( const b2Body* body );
		static void SetSleepingAllowed( b2Body* body, bool on );
		static bool IsFixedRotation( const b2Body* body );
		bool SetFixedRotation( b2Body* body, bool on );
		static float GetAngularVelocity( const b2Body* body );
		static bool SetAngularVelocity( b2Body* body, float w );
		static bool SetLinearVelocity( b2Body* body, Vec2 v );
		static float GetLinearDamping( const b2Body* body );
		static bool SetLinearDamping( b2Body* body, float value );
		static float GetAngularDamping( const b2Body* body );
		static bool SetAngularDamping( b2Body* body, float value );
		static float GetGravityScale( const b2Body* body );
		static bool SetGravityScale( b2Body* body, float value );
		static float GetMass( const b2Body* body );
		static float GetInertia( const b2Body* body );
		bool ResetMassData( b2Body* body );
		static Vec2 GetWorldCenter( const b2Body* body );
		static Vec2 GetLocalCenter( const b2Body* body );
		static Vec2 GetWorldVector( const b2Body* body, Vec2 local );
		static Vec2 GetWorldPoint( const b2Body* body, Vec2 local );
		static Vec2 GetLinearVelocityFromWorldPoint( const b2Body* body, Vec2 point );
		// Force and impulse at a world point; torque and angular impulse. Dynamic bodies
		// only (false otherwise; also beyond kMaxMagnitude or off the coordinates); they wake
		// the body.
		static bool ApplyForce( b2Body* body, Vec2 force, Vec2 point );
		static bool ApplyTorque( b2Body* body, float torque );
		static bool ApplyLinearImpulse( b2Body* body, Vec2 impulse, Vec2 point );
		// The sensor flag of every fixture. While the world is locked the library cannot
		// take the change (a contact already judged a sensor's would be solved without
		// points): it is kept and applied when the step is over, and the body's contacts
		// are judged again in the next step.
		void SetSensor( b2Body* body, bool on );

		// --- Fixtures (all refused, null, while locked or with values that are not finite or
		// not coordinates) ---

		// A circle; a negative radius becomes 0.0625.
		b2Fixture* AddCircle( b2Body* body, const FixtureSettings& settings, float radius, Vec2 center );
		// A box of half sizes hx, hy about center, turned by angle radians; null when it has
		// no area.
		b2Fixture* AddBox( b2Body* body, const FixtureSettings& settings, float hx, float hy, Vec2 center, float angle );
		// The convex hull of the first 8 points (PolygonSet); null when it has no area.
		b2Fixture* AddPolygon( b2Body* body, const FixtureSettings& settings, const Vec2* points, int count );
		// Two-sided segments through the points (closed with loop): one fixture per segment,
		// points closer than the library's slop merged first. Answers the number of
		// fixtures made; 0 when fewer than 3 (loop) or 2 distinct points remain.
		int AddChain( b2Body* body, const FixtureSettings& settings, const Vec2* points, int count, bool loop );

		static uintptr_t GetElement( const b2Fixture* fixture );
		static b2Body* GetBody( const b2Fixture* fixture );

		// --- Joints ---

		// Null (with the reason) when the world is locked or an input would trip the library.
		b2Joint* CreateJoint( const JointSpec& spec, void* userData, JointError& error );
		static JointType GetJointType( const b2Joint* joint );
		static void* GetUserData( const b2Joint* joint );
		static void SetUserData( b2Joint* joint, void* userData );
		// The first (which 1) or second (2) joint of a gear; null for other kinds.
		static b2Joint* GetGearJoint( const b2Joint* joint, int which );
		// Clears the user data; the joint (and any gear on it) goes at the end of the next step.
		static void ReleaseJoint( b2Joint* joint );
		// Answers the value into out (one or two numbers); false when the kind has no such
		// value. invDt is the inverse time step of reaction forces and motor torques.
		static bool GetJointValue( const b2Joint* joint, JointValue which, float invDt, float out[2] );
		// Refuses (false) kinds without the value and values the library cannot take.
		// A joint's reaction force and torque read 0 until a step has solved it (the library
		// sets what they are made of only then).
		static bool SetJointValue( b2Joint* joint, JointValue which, float a, float b = 0.0f );

		// --- Queries ---

		// Visited by a region query with every fixture whose broad-phase box overlaps.
		class RegionObserver
		{
			public:
				virtual void Found( b2Fixture* fixture ) = 0;

			protected:
				~RegionObserver() {}
		};
		// False for bounds that are not finite or not ordered.
		bool QueryRegion( Vec2 lower, Vec2 upper, RegionObserver& observer ) const;

		// --- Walking the world (debug drawing) ---

		// A fixture's shape in its body's frame, metres. Chains are made of edge fixtures,
		// so every edge is one link of a chain.
		struct Outline
		{
			enum Kind
			{
				kCircleOutline = 0,
				kEdgeOutline, // points[0] to points[1]
				kPolygonOutline,
				kOtherOutline
			};

			Kind kind;
			Vec2 points[kMaxPolygonPoints]; // the circle's centre is points[0]
			int count;
			float radius;
		};

		static b2Fixture* GetFixtureList( b2Body* body );
		static b2Fixture* GetNext( b2Fixture* fixture );
		static void GetOutline( const b2Fixture* fixture, Outline& out );

		b2Joint* GetJointList() const;
		static b2Joint* GetNext( b2Joint* joint );
		static b2Body* GetBodyA( const b2Joint* joint );
		static b2Body* GetBodyB( const b2Joint* joint );

		// --- Contacts ---

		static void GetContactInfo( b2Contact* contact, ContactInfo& info );
		static bool IsTouching( const b2Contact* contact );
		static bool IsEnabled( const b2Contact* contact );
		static void SetEnabled( b2Contact* contact, bool on );
		static float GetFriction( const b2Contact* contact );
		static float GetRestitution( const b2Contact* contact );
		static float GetTangentSpeed( const b2Contact* contact );
		// Refuse values that are not finite.
		static bool SetFriction( b2Contact* contact, float value );
		static bool SetRestitution( b2Contact* contact, float value );
		static bool SetTangentSpeed( b2Contact* contact, float value );

		// --- Layers: the particle systems, stepped after the bodies in the order added ---

		// What the kit knows of a layer: it steps it, passes on its contact reports and
		// tells it of bodies that go and of its own end.
		class Layer
		{
			public:
				virtual ~Layer() {}

				// One step of dt seconds under gravity (the world is locked meanwhile).
				virtual void Step( float dt, Vec2 gravity ) = 0;
				// Hands the contacts kept by the last step to the observer.
				virtual void ReportContacts( ContactObserver& observer ) = 0;
				// A body is going: what the layer keeps of its fixtures is dropped.
				virtual void ForgetBody( const b2Body* body ) = 0;
				// Destroyed during a step: it takes no further part and tells nobody.
				virtual void Detach() = 0;
				virtual bool IsDetached() const = 0;
				// The kit is going and deletes the layer right after this.
				virtual void KitGone() = 0;
		};

		// The kit takes the layer (and deletes it at its end); refused (false, not taken)
		// while locked.
		bool AddLayer( Layer* layer );
		// Destroys it at once, or at the end of the step when called during one (it is
		// detached then).
		void DestroyLayer( Layer* layer );
		int GetLayerCount() const { return (int)fLayers.size(); }
		Layer* GetLayer( int index ) const { return fLayers[index]; }

		// What particles need of fixtures and bodies, in world units.

		// The signed distance from the point to the fixture's shape (negative inside) and
		// the unit normal of the nearest side, pointing away from the shape. False for
		// sensors and shapes it cannot measure.
		static bool FixtureDistance( const b2Fixture* fixture, Vec2 point, float& distance, Vec2& normal );
		// Where the segment p1-p2 first enters the fixture's shape.
		static bool FixtureRayCast( const b2Fixture* fixture, Vec2 p1, Vec2 p2, Vec2& point, Vec2& normal, float& fraction );
		// The broad-phase bounds of all of the fixture's children.
		static void FixtureBounds( const b2Fixture* fixture, Vec2& lower, Vec2& upper );
		static bool IsSensor( const b2Fixture* fixture );
		// Inverse mass and inverse inertia about the centre of mass (0 for bodies that are
		// not dynamic) and the centre of mass.
		static void GetMassInfo( const b2Body* body, float& inverseMass, float& inverseInertia, Vec2& center );

	private:
		class Bridge;
		struct BodyRecord;

		void StepLayers( float dt );

		b2Fixture* AddShape( b2Body* body, const FixtureSettings& settings, const b2Shape& shape );
		bool CanChange( const b2Body* body ) const;
		void Sleep( float dt );
		bool UsesLibrarySleep() const;
		void ApplySensor( b2Body* body, bool on );
		void ApplyPendingSensors();
		void MarkSolvedJoints();
		static BodyRecord* Record( const b2Body* body );
		struct JointRecord;
		static JointRecord* Record( const b2Joint* joint );
		void DestroyJoint( b2Joint* joint, bool notify );
		void DestroyGearsOn( b2Joint* joint );
		void DestroyReleasedJoints();

	private:
		b2World* fWorld;
		Bridge* fBridge;
		ContactObserver* fContactObserver;
		JointObserver* fJointObserver;
		bool fAllowSleeping;
		U32 fStepCount;
		U32 fSleepPass;
		bool fPendingSensors;
		int fUnsolvedJoints;
		std::vector< b2Body* > fIsland; // reused by the sleep pass
		std::vector< b2Body* > fStack;
		std::vector< Layer* > fLayers;
		std::vector< Layer* > fDoomedLayers;
		bool fSteppingLayers;
};

} // namespace Rtt

#endif // _Rtt_PhysicsKit_H__
