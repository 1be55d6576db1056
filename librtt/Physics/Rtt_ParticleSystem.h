// A particle system of the physics world: fluid, powder and soft-body particles that move
// with the world's steps, push one another and collide with the world's fixtures. The
// rigid-body library has no particles, so this is the engine's own solver: particles are
// points of one diameter; neighbours are found through a grid of cells one diameter wide
// (particles sorted by cell every step); the pressure, damping and the other behaviours are
// impulses between particles closer than a diameter, and between a particle and a fixture
// closer than a diameter to it. A particle moving into a fixture within a step is stopped at
// its surface; the reaction pushes dynamic bodies.
//
// Everything is in the kit's units (metres, seconds, radians). A system is one of the kit's
// layers (PhysicsKit::Layer): the kit owns it and steps it right after the rigid bodies,
// knowing it only through that interface; the fixtures are reached only through the kit. Stepping allocates nothing once the buffers have grown to the particle count.
#ifndef _Rtt_ParticleSystem_H__
#define _Rtt_ParticleSystem_H__

#include "Core/Rtt_Types.h"
#include "Physics/Rtt_PhysicsKit.h"

#include <vector>

class b2Body;
class b2Fixture;

namespace Rtt
{

// The system's settings (the defaults are those of a new system).
struct ParticleSystemDef
{
	bool strictContactCheck = false;
	float density = 1.0f;
	float gravityScale = 1.0f;
	float radius = 1.0f;
	S32 maxCount = 0; // 0: no limit
	float pressureStrength = 0.05f;
	float dampingStrength = 1.0f;
	float elasticStrength = 0.25f;
	float springStrength = 0.25f;
	float viscousStrength = 0.25f;
	float surfaceTensionPressureStrength = 0.2f;
	float surfaceTensionNormalStrength = 0.2f;
	float repulsiveStrength = 1.0f;
	float powderStrength = 0.5f;
	float ejectionStrength = 0.5f;
	float staticPressureStrength = 0.2f;
	float staticPressureRelaxation = 0.2f;
	S32 staticPressureIterations = 8;
	float colorMixingStrength = 0.5f;
	bool destroyByAge = true;
	float lifetimeGranularity = 1.0f / 60.0f;
};

class ParticleSystem : public PhysicsKit::Layer
{
	public:
		typedef PhysicsKit::Vec2 Vec2;

		// Particle flags (a particle's behaviours).
		enum Flag : U32
		{
			kWater = 0,
			kZombie = 0x2, // destroyed at the next step
			kWall = 0x4, // never moves
			kSpring = 0x8,
			kElastic = 0x10,
			kViscous = 0x20,
			kPowder = 0x40,
			kTensile = 0x80,
			kColorMixing = 0x100,
			kDestructionListener = 0x200,
			kBarrier = 0x400,
			kStaticPressure = 0x800,
			kReactive = 0x1000,
			kRepulsive = 0x2000,
			kFixtureContactListener = 0x4000, // its contacts with fixtures are reported
			kParticleContactListener = 0x8000,
			kFixtureContactFilter = 0x10000,
			kParticleContactFilter = 0x20000
		};

		// Group flags.
		enum GroupFlag : U32
		{
			kSolidGroup = 1,
			kRigidGroup = 2, // its particles move as one rigid body
			kCanBeEmpty = 4,
			kWillBeDestroyed = 8,
			kNeedsUpdateDepth = 16
		};

		typedef ParticleSystemDef Def;

		struct Color
		{
			U8 r, g, b, a;
		};

		struct ParticleDef
		{
			U32 flags = kWater;
			Vec2 position = { 0.0f, 0.0f };
			Vec2 velocity = { 0.0f, 0.0f };
			Color color = { 255, 255, 255, 255 };
			float lifetime = 0.0f; // seconds; 0 or less: unlimited
			void* userData = nullptr;
		};

		// A convex shape in the group's (or region's) own frame: a circle, or a polygon of 3
		// to 8 points.
		struct Shape
		{
			enum Kind { kCircle, kPolygon };
			Kind kind = kCircle;
			Vec2 center = { 0.0f, 0.0f };
			float radius = 0.0f;
			Vec2 points[PhysicsKit::kMaxPolygonPoints];
			int count = 0;

			static Shape Circle( Vec2 center, float radius );
			// The box of half sizes hx, hy about the origin (no area when either is 0).
			static Shape Box( float hx, float hy );
			// The convex hull of the first 8 points; false when they enclose no area.
			static bool Polygon( const Vec2* points, int count, Shape& out );

			// Whether the point (in the shape's frame) is inside.
			bool Contains( Vec2 p ) const;
			bool HasArea() const;
			void Bounds( Vec2& lower, Vec2& upper ) const;
		};

		// A place and turn: world = position + R(angle) local.
		struct Transform
		{
			Vec2 position = { 0.0f, 0.0f };
			float angle = 0.0f;
		};

		struct GroupDef
		{
			U32 flags = kWater;
			U32 groupFlags = 0;
			Transform transform;
			Vec2 linearVelocity = { 0.0f, 0.0f };
			float angularVelocity = 0.0f; // radians per second
			Color color = { 255, 255, 255, 255 };
			float strength = 1.0f;
			float stride = 0.0f; // 0: three quarters of the diameter
			float lifetime = 0.0f;
			void* userData = nullptr;
		};

		// A particle touching a fixture, as reported to the kit's contact observer.
		typedef PhysicsKit::ParticleContact FixtureContact;

		// Told when the system goes with its world.
		class Owner
		{
			public:
				virtual void ParticleSystemGone( ParticleSystem* system ) = 0;

			protected:
				~Owner() {}
		};

		// Visited by RayCast with each particle the segment meets: answers as a fixture ray
		// cast does (-1 skip, 0 stop, fraction clip, 1 go on).
		class RayObserver
		{
			public:
				virtual float Hit( S32 index, Vec2 point, Vec2 normal, float fraction ) = 0;

			protected:
				~RayObserver() {}
		};

	public:
		// A new system, taken by the kit; null while the kit is locked or when the radius or
		// the density is not positive and finite. PhysicsKit::DestroyLayer destroys it.
		static ParticleSystem* Create( PhysicsKit& kit, const Def& def );
		~ParticleSystem() override;

		ParticleSystem( const ParticleSystem& ) = delete;
		ParticleSystem& operator=( const ParticleSystem& ) = delete;

	public:
		// --- Particles ---

		// The new particle's index; -1 when the system is full (with destroyByAge the
		// particle that expires soonest, else the oldest, makes room) or a value is not
		// finite.
		S32 CreateParticle( const ParticleDef& def );
		// Fills the shapes (in the group's frame) with particles on a grid of the stride;
		// answers how many were made (none when the grid would hold more than
		// kMaxGroupPoints points).
		static constexpr double kMaxGroupPoints = 1 << 20;
		S32 CreateGroup( const GroupDef& def, const Shape* shapes, int shapeCount );
		// Destroys every particle inside the shape placed by the transform; answers how many.
		S32 DestroyParticlesInShape( const Shape& shape, const Transform& transform );
		// Marks the particle to go at the next step.
		void DestroyParticle( S32 index );

		// Added to every particle: a force (until the next step) and an impulse (now).
		void ApplyForce( Vec2 force );
		void ApplyLinearImpulse( Vec2 impulse );

		// The particles whose centre lies in the box, in index order, into out.
		void QueryBox( Vec2 lower, Vec2 upper, std::vector< S32 >& out ) const;
		// The particles (circles of the particle radius) the segment p1-p2 meets; false for
		// coincident or non-finite points.
		bool RayCast( Vec2 p1, Vec2 p2, RayObserver& observer ) const;

		S32 GetCount() const { return (S32)fPositions.size(); }
		// The particle buffers' allocated size (grows, never shrinks).
		S32 GetCapacity() const { return (S32)fPositions.capacity(); }
		const Vec2* GetPositions() const { return fPositions.data(); }
		const Vec2* GetVelocities() const { return fVelocities.data(); }
		const Color* GetColors() const { return fColors.data(); }
		const U32* GetFlags() const { return fFlags.data(); }
		void SetPosition( S32 index, Vec2 p );
		void SetVelocity( S32 index, Vec2 v );
		void* GetUserData( S32 index ) const { return fUserData[index]; }

		// --- Settings ---

		const Def& GetDef() const { return fDef; }
		float GetDiameter() const { return fDiameter; }
		// Refused (false) unless positive and finite.
		bool SetRadius( float radius );
		bool SetDensity( float density );
		void SetDamping( float value ) { fDef.dampingStrength = value; }
		void SetGravityScale( float value ) { fDef.gravityScale = value; }
		void SetStrictContactCheck( bool on ) { fDef.strictContactCheck = on; }
		void SetMaxCount( S32 count ) { fDef.maxCount = count < 0 ? 0 : count; }
		// Switching it on gives particles without a lifetime none still.
		void SetDestructionByAge( bool on ) { fDef.destroyByAge = on; }
		bool IsPaused() const { return fPaused; }
		void SetPaused( bool on ) { fPaused = on; }
		// density x (0.75 diameter)²
		float GetParticleMass() const;

		// --- Life ---

		Owner* GetOwner() const { return fOwner; }
		void SetOwner( Owner* owner ) { fOwner = owner; }
		// The system is going during a step: the particles forget their user data, no more
		// contacts are reported and the owner is no longer told anything.
		void Detach() override;
		bool IsDetached() const override { return fDetached; }

		// One step of dt seconds under gravity: ages, contacts, impulses, collisions with
		// fixtures, motion. Contacts with fixtures that began or ended are kept for
		// ReportContacts.
		void Step( float dt, Vec2 gravity ) override;
		// Hands the contacts kept by the last step to the observer (began first, then ended).
		void ReportContacts( PhysicsKit::ContactObserver& observer ) override;
		// A body is going: its fixtures' contacts are forgotten without a report.
		void ForgetBody( const b2Body* body ) override;
		// The kit is going: the owner learns that the system goes with it.
		void KitGone() override;

	private:
		ParticleSystem( PhysicsKit& kit, const Def& def );

	private:
		struct Proxy
		{
			U32 tag;
			S32 index;
			bool operator<( const Proxy& other ) const { return tag < other.tag; }
		};

		struct ParticleContact
		{
			S32 a, b;
			float weight;
			Vec2 normal; // from a to b
			U32 flags; // both particles' flags ORed
		};

		struct BodyContact
		{
			S32 index;
			b2Body* body;
			b2Fixture* fixture;
			float weight;
			Vec2 normal; // from the particle towards the fixture
			float mass;
		};

		struct ContactKey
		{
			S32 index;
			b2Fixture* fixture;
			Vec2 normal; // not compared
			bool operator<( const ContactKey& other ) const;
			bool operator==( const ContactKey& other ) const { return index == other.index && fixture == other.fixture; }
		};

		struct Report
		{
			bool began;
			FixtureContact contact;
		};

		struct Pair
		{
			S32 a, b;
			float distance;
			float strength;
			U32 flags;
		};

		struct Group
		{
			U32 groupFlags;
			float strength;
		};

		struct GroupMotion
		{
			float count = 0.0f;
			Vec2 center = { 0.0f, 0.0f };
			Vec2 velocity = { 0.0f, 0.0f };
			float angular = 0.0f;
			float inertia = 0.0f;
		};

		U32 TagOf( Vec2 p ) const;
		bool MakeRoom();
		S32 AddParticle( const ParticleDef& def, S32 group );
		void RemoveDestroyed();
		void SolveLifetimes();
		void UpdateContacts();
		void UpdateBodyContacts();
		void FindFixtures();
		bool NearParticles( const b2Fixture* fixture, Vec2& lower, Vec2& upper ) const;
		void ComputeWeights();
		void SolveViscous();
		void SolveRepulsive( float dt );
		void SolvePowder( float dt );
		void SolveTensile( float dt );
		void SolveSprings( float dt );
		void SolveStaticPressure( float dt );
		void SolvePressure( float dt );
		void SolveDamping( float dt );
		void SolveColorMixing();
		void SolveRigid();
		void SolveCollision( float dt );
		void LimitVelocity( float dt );
		void TrackBodyContacts();
		void ApplyToBody( const BodyContact& c, Vec2 impulse );
		template < typename Visit > void VisitCells( Vec2 lower, Vec2 upper, Visit visit ) const;
		S32 TimeToTicks( double seconds ) const;

	private:
		PhysicsKit& fKit;
		Def fDef;
		float fDiameter;
		float fInverseDiameter;
		bool fPaused;
		bool fDetached;
		Owner* fOwner;
		double fTime;
		U32 fAllFlags; // every particle's flags ORed (recomputed when particles go)

		// Per particle.
		std::vector< Vec2 > fPositions;
		std::vector< Vec2 > fVelocities;
		std::vector< Vec2 > fForces;
		std::vector< U32 > fFlags;
		std::vector< Color > fColors;
		std::vector< void* > fUserData;
		std::vector< S32 > fGroups; // -1: none
		std::vector< S32 > fExpiration; // in lifetime ticks; 0: never
		std::vector< float > fWeights;
		std::vector< float > fAccumulation;
		std::vector< Vec2 > fAccumulation2;
		std::vector< float > fStaticPressure;
		std::vector< S32 > fRemap; // old index to new while particles go

		// Per step.
		std::vector< Proxy > fProxies;
		std::vector< ParticleContact > fContacts;
		std::vector< BodyContact > fBodyContacts;
		std::vector< b2Fixture* > fFixtures;
		std::vector< ContactKey > fTouching; // reported contacts with fixtures, sorted
		std::vector< ContactKey > fTouchingNext;
		std::vector< Report > fReports;
		std::vector< Report > fReporting; // what ReportContacts is handing out
		std::vector< b2Fixture* > fHits; // the fixture each particle runs into
		std::vector< GroupMotion > fGroupMotion;
		Vec2 fLower; // the particles' bounds, widened by two diameters
		Vec2 fUpper;

		std::vector< Pair > fPairs;
		std::vector< Group > fGroupList;
		bool fHasForce;
};

} // namespace Rtt

#endif // _Rtt_ParticleSystem_H__
