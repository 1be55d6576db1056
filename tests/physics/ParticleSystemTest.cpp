// Particle systems in the kit on their own: how a system lives with its world (the owner is
// told when the world goes, systems and bodies destroyed during a step's reports are dealt
// with safely, the world is locked while contacts are reported), the particle flags'
// behaviours, particles pushing bodies, and the count rules of a full system.
#include "Physics/Rtt_ParticleSystem.h"
#include "Physics/Rtt_PhysicsKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using Rtt::ParticleSystem;
using Rtt::ParticleSystemDef;
using Rtt::PhysicsKit;
// Builds a PhysicsKit in each test, creates particle systems in it with ParticleSystem::Create,
// drives them with kit.Step and reads positions, velocities, colours or counts back from the
// system. The small helpers supply a particle definition, a distance, an owner that records the
// systems reported gone, and a contact observer whose reaction runs in the middle of a step.
// Owners are handed over as raw pointers and are told when the kit goes, so an owner has to be
// declared before its kit and outlive it. Several tests are tables of named cases, with a new kit
// for each run that steps.
typedef PhysicsKit::Vec2 Vec2;

// Sixty steps make one simulated second, so a count of 30 steps in the tests below is half a
// second.
const float kStep = 1.0f / 60.0f;

float
Distance( Vec2 a, Vec2 b )
{
	return std::sqrt( ( a.x - b.x ) * ( a.x - b.x ) + ( a.y - b.y ) * ( a.y - b.y ) );
}

// Starts from the default definition and replaces only flags, position and velocity. Lifetime and
// colour keep their defaults until the caller changes them, as the colour and count tests do.
ParticleSystem::ParticleDef
Particle( U32 flags, Vec2 at, Vec2 velocity = { 0.0f, 0.0f } )
{
	ParticleSystem::ParticleDef def;
	def.flags = flags;
	def.position = at;
	def.velocity = velocity;
	return def;
}

// Keeps the pointers for comparison only: the test that finds an entry reads it after the kit is
// destroyed, so nothing may be called through it.
class Owner : public ParticleSystem::Owner
{
	public:
		void ParticleSystemGone( ParticleSystem* system ) override { gone.push_back( system ); }
		std::vector< ParticleSystem* > gone;
};

// Hears particle contacts and runs a reaction on the first one.
class Contacts : public PhysicsKit::ContactObserver
{
	public:
		// Body contacts are ignored, so began and ended hold particle contacts alone.
		void BeginContact( b2Contact* ) override {}
		void EndContact( b2Contact* ) override {}
		void PreSolve( b2Contact* ) override {}
		void PostSolve( b2Contact*, float, float ) override {}
		void BeginParticleContact( const PhysicsKit::ParticleContact& c ) override
		{
			// Recorded before the reaction runs, so the contact counts even when the reaction
			// destroys the system that reported it.
			began.push_back( c );
			if ( onBegin ) { onBegin( c ); }
		}
		void EndParticleContact( const PhysicsKit::ParticleContact& c ) override { ended.push_back( c ); }

		std::vector< PhysicsKit::ParticleContact > began;
		std::vector< PhysicsKit::ParticleContact > ended;
		// Empty unless a test sets it. It is called while the kit is still inside Step.
		std::function< void( const PhysicsKit::ParticleContact& ) > onBegin;
};

// Two systems share one owner and end in different ways: b through DestroyLayer, a with the kit. A
// single entry equal to a tells the two apart.
TEST( ParticleSystemLife, TheOwnerIsToldWhenTheWorldGoes )
{
	Owner owner;
	// Held on the heap so that reset() can end the world while the owner is still there to be
	// told.
	std::unique_ptr< PhysicsKit > kit( new PhysicsKit( 0.0f, 9.8f, true ) );
	ParticleSystem* a = ParticleSystem::Create( *kit, ParticleSystemDef() );
	ParticleSystem* b = ParticleSystem::Create( *kit, ParticleSystemDef() );
	ASSERT_NE( nullptr, a );
	ASSERT_NE( nullptr, b );
	a->SetOwner( &owner );
	b->SetOwner( &owner );
	kit->DestroyLayer( b ); // destroyed by its owner: not told
	EXPECT_EQ( 1, kit->GetLayerCount() );
	kit.reset();
	// The size is asserted first because the next line reads gone[0].
	ASSERT_EQ( 1u, owner.gone.size() );
	EXPECT_EQ( a, owner.gone[0] );
}

// Create answers nullptr for a definition it refuses, while the setters answer false and leave the
// old value in place.
TEST( ParticleSystemLife, ZeroRadiusOrDensityIsRefused )
{
	PhysicsKit kit( 0.0f, 9.8f, true );
	struct Case { const char* what; float radius; float density; bool made; };
	const Case cases[] =
	{
		{ "radius 0", 0.0f, 1.0f, false },
		{ "negative radius", -1.0f, 1.0f, false },
		{ "density 0", 1.0f, 0.0f, false },
		{ "NaN density", 1.0f, std::nanf( "" ), false },
		{ "positive", 0.1f, 2.0f, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		ParticleSystemDef def;
		def.radius = c.radius;
		def.density = c.density;
		// NaN is the telling case: density <= 0 is false for NaN, so a check written that way
		// would let it through.
		EXPECT_EQ( c.made, nullptr != ParticleSystem::Create( kit, def ) );
	}
	// Only the last of the five definitions is accepted, so its system is expected at index 0. The
	// downcast relies on this kit holding no other kind of layer.
	ParticleSystem* system = static_cast< ParticleSystem* >( kit.GetLayer( 0 ) );
	EXPECT_FALSE( system->SetRadius( 0.0f ) );
	EXPECT_FALSE( system->SetDensity( -2.0f ) );
	// The accepted radius 0.1 still gives the diameter 0.2, so the refused SetRadius changed
	// nothing. The density is checked in the same way.
	EXPECT_FLOAT_EQ( 0.2f, system->GetDiameter() );
	EXPECT_FLOAT_EQ( 2.0f, system->GetDef().density );
}

// A particle landing on a floor while its listener destroys the system, a body, and
// particles: the world is locked, nothing dangles, the system goes after the step.
TEST( ParticleSystemLife, ListenersMayDestroyDuringTheReports )
{
	// The action picks both the branch taken inside onBegin and the checks made after the steps.
	struct Case { const char* what; int action; };
	const Case cases[] = { { "destroy the system", 0 }, { "destroy the floor", 1 }, { "destroy particles", 2 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		Owner owner; // outlives the kit, which tells it when it goes
		PhysicsKit kit( 0.0f, 9.8f, true );
		Contacts contacts;
		kit.SetContactObserver( &contacts );
		char tag = 0;
		// Gravity points towards positive y, so the floor lies below the particles. Its top is at
		// 1 - 0.5 = 0.5, and a fall of 0.5 from rest takes about 0.32 s, or 20 steps, well within
		// the 60 allowed below.
		b2Body* floor = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 1.0f, 0.0f, &tag );
		kit.AddBox( floor, PhysicsKit::DefaultFixture(), 5.0f, 0.5f, { 0.0f, 0.0f }, 0.0f );
		ParticleSystemDef def;
		def.radius = 0.1f;
		ParticleSystem* system = ParticleSystem::Create( kit, def );
		system->SetOwner( &owner );
		// Both particles listen for fixtures and start at the same height, clear of each other, so
		// they reach the floor together. In the first case the second one's contact must then stay
		// unreported.
		system->CreateParticle( Particle( ParticleSystem::kFixtureContactListener, { 0.0f, 0.0f } ) );
		system->CreateParticle( Particle( ParticleSystem::kFixtureContactListener, { 0.5f, 0.0f } ) );
		bool locked = false, refused = false;
		contacts.onBegin = [&]( const PhysicsKit::ParticleContact& )
		{
			// Has to be read inside the report, because the lock is gone once Step returns.
			locked = kit.IsLocked();
			if ( 0 == c.action ) { kit.DestroyLayer( system ); }
			else if ( 1 == c.action ) { refused = ! kit.DestroyBody( floor ); }
			else { system->DestroyParticlesInShape( ParticleSystem::Shape::Circle( { 0.0f, 0.0f }, 10.0f ), ParticleSystem::Transform() ); }
			// The reaction runs once. Clearing it comes last because the assignment destroys the
			// closure being run, so nothing it captured may be used afterwards.
			contacts.onBegin = nullptr;
		};
		// Stops at the first contact or after one second. The assertion that follows tells a
		// landing that did not happen from a reaction that went wrong.
		for ( int i = 0; i < 60 && contacts.began.empty(); ++i ) { kit.Step( kStep, 8, 3 ); }
		ASSERT_FALSE( contacts.began.empty() );
		EXPECT_TRUE( locked );
		EXPECT_FALSE( kit.IsLocked() );
		// Half a second more of stepping gives anything left pointing at the destroyed system,
		// floor or particles the chance to show.
		for ( int i = 0; i < 30; ++i ) { kit.Step( kStep, 8, 3 ); }
		if ( 0 == c.action )
		{
			EXPECT_EQ( 0, kit.GetLayerCount() );
			EXPECT_EQ( 1u, contacts.began.size() ) << "a detached system reports nothing more";
		}
		else if ( 1 == c.action )
		{
			EXPECT_TRUE( refused );
			// Outside the step the floor goes; its contacts end without a report.
			EXPECT_TRUE( kit.DestroyBody( floor ) );
			kit.Step( kStep, 8, 3 );
			EXPECT_TRUE( contacts.ended.empty() );
		}
		else
		{
			// The circle of radius 10 round the origin takes in both particles, so none remains,
			// and their contacts end without a report.
			EXPECT_EQ( 0, system->GetCount() );
			EXPECT_TRUE( contacts.ended.empty() );
		}
		// The kit is still alive here, and a system destroyed on request does not count as gone,
		// so no case may have told the owner.
		EXPECT_TRUE( owner.gone.empty() );
	}
}

// Each flag's behaviour against plain water in the same situation, without gravity unless
// the case needs it.
TEST( ParticleSystemFlags, EachBehaviourShowsAgainstWater )
{
	struct Case
	{
		const char* what;
		U32 flags;
		U32 groupFlags;
		// Takes the flags as arguments so that the same scene can be built once with the flag and
		// once as water.
		std::function< void( ParticleSystem&, U32 flags, U32 groupFlags ) > setUp;
		int steps;
		// A measure of the outcome; the flag's run must differ from water's as `differs` says.
		std::function< float( const ParticleSystem& ) > measure;
		std::function< bool( float withFlag, float water ) > differs;
	};
	const float d = 0.2f; // diameter
	// Places two particles 0.75 * 0.2 = 0.15 apart, less than a diameter, so they touch from the
	// start. The red one is created first and has index 0, the blue one index 1, and the measures
	// rely on that order.
	auto pair = [d]( ParticleSystem& s, U32 flags, Vec2 va, Vec2 vb )
	{
		ParticleSystem::ParticleDef a = Particle( flags, { 0.0f, 0.0f }, va );
		a.color = { 255, 0, 0, 255 };
		ParticleSystem::ParticleDef b = Particle( flags, { 0.75f * d, 0.0f }, vb );
		b.color = { 0, 0, 255, 255 };
		s.CreateParticle( a );
		s.CreateParticle( b );
	};
	const Case cases[] =
	{
		{ "a wall particle never moves", ParticleSystem::kWall, 0,
			[]( ParticleSystem& s, U32 f, U32 ) { s.SetGravityScale( 1.0f ); s.CreateParticle( Particle( f, { 0.0f, 0.0f }, { 1.0f, 0.0f } ) ); },
			30, []( const ParticleSystem& s ) { return Distance( s.GetPositions()[0], { 0.0f, 0.0f } ); },
			[]( float flag, float water ) { return 0.0f == flag && water > 0.1f; } },
		{ "a zombie goes at the next step", ParticleSystem::kZombie, 0,
			[]( ParticleSystem& s, U32 f, U32 ) { s.CreateParticle( Particle( f, { 0.0f, 0.0f } ) ); },
			1, []( const ParticleSystem& s ) { return (float)s.GetCount(); },
			[]( float flag, float water ) { return 0.0f == flag && 1.0f == water; } },
		{ "touching colours mix", ParticleSystem::kColorMixing, 0,
			[pair]( ParticleSystem& s, U32 f, U32 ) { pair( s, f, { 0.0f, 0.0f }, { 0.0f, 0.0f } ); },
			10, []( const ParticleSystem& s ) { return (float)s.GetColors()[0].r - (float)s.GetColors()[1].r; },
			[]( float flag, float water ) { return flag < 200.0f && 255.0f == water; } },
		{ "viscous particles share their sliding", ParticleSystem::kViscous, 0,
			[pair]( ParticleSystem& s, U32 f, U32 ) { pair( s, f, { 0.0f, 1.0f }, { 0.0f, -1.0f } ); },
			3, []( const ParticleSystem& s ) { return s.GetVelocities()[0].y - s.GetVelocities()[1].y; },
			[]( float flag, float water ) { return flag < 0.9f * water; } },
		{ "powder pushes apart harder than water's pressure", ParticleSystem::kPowder, 0,
			[d]( ParticleSystem& s, U32 f, U32 )
			{
				// Half a diameter apart: too few neighbours for water's pressure.
				s.CreateParticle( Particle( f, { 0.0f, 0.0f } ) );
				// The two start 0.5 * 0.2 = 0.1 apart. Powder has to end more than 1e-4 farther
				// apart than water, so rounding alone cannot pass the case.
				s.CreateParticle( Particle( f, { 0.5f * d, 0.0f } ) );
			},
			5, []( const ParticleSystem& s ) { return Distance( s.GetPositions()[0], s.GetPositions()[1] ); },
			[]( float flag, float water ) { return flag > water + 1e-4f; } },
		{ "a rigid group turns without spreading", ParticleSystem::kWater, ParticleSystem::kRigidGroup,
			[]( ParticleSystem& s, U32 f, U32 g )
			{
				// Both runs use water particles here, and only the group flag differs. At 3
				// radians a second the group turns 1.5 radians in 30 steps, and a rigid turn keeps
				// distances, so its farthest particle stays under 0.62 while water spreads past
				// 0.65.
				ParticleSystem::GroupDef def;
				def.flags = f;
				def.groupFlags = g;
				def.angularVelocity = 3.0f;
				const ParticleSystem::Shape box = ParticleSystem::Shape::Box( 0.4f, 0.4f );
				s.CreateGroup( def, &box, 1 );
			},
			30, []( const ParticleSystem& s )
			{
				float r = 0.0f;
				for ( S32 i = 0; i < s.GetCount(); ++i ) { r = std::max( r, Distance( s.GetPositions()[i], { 0.0f, 0.0f } ) ); }
				return r;
			},
			[]( float flag, float water ) { return flag < 0.62f && water > 0.65f; } },
		{ "springs hold a stretched group together", ParticleSystem::kSpring, 0,
			[]( ParticleSystem& s, U32 f, U32 )
			{
				// The strip lies along x, and its halves are sent apart at 2 units a second each.
				// Unhindered, 30 steps would widen it by about 2 * 2 * 0.5 = 2, and the springs
				// must keep it below 0.8 of water's width.
				ParticleSystem::GroupDef def;
				def.flags = f;
				const ParticleSystem::Shape box = ParticleSystem::Shape::Box( 0.3f, 0.05f );
				s.CreateGroup( def, &box, 1 );
				// Pull the two ends apart.
				for ( S32 i = 0; i < s.GetCount(); ++i ) { s.SetVelocity( i, { s.GetPositions()[i].x > 0.0f ? 2.0f : -2.0f, 0.0f } ); }
			},
			30, []( const ParticleSystem& s )
			{
				float lo = 1e9f, hi = -1e9f;
				for ( S32 i = 0; i < s.GetCount(); ++i ) { lo = std::min( lo, s.GetPositions()[i].x ); hi = std::max( hi, s.GetPositions()[i].x ); }
				return hi - lo;
			},
			[]( float flag, float water ) { return flag < 0.8f * water; } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		float results[2] = { 0.0f, 0.0f };
		for ( int run = 0; run < 2; ++run )
		{
			PhysicsKit kit( 0.0f, 9.8f, true );
			ParticleSystemDef def;
			def.radius = 0.5f * d;
			// Cancels the world's gravity of 9.8 for this system. The wall case sets the scale
			// back to 1, so that water falls while the wall stays.
			def.gravityScale = 0.0f;
			ParticleSystem* s = ParticleSystem::Create( kit, def );
			// Run 0 uses the case's flags, run 1 plain water without group flags. Each run has its
			// own kit, so nothing carries over.
			c.setUp( *s, 0 == run ? c.flags : (U32)ParticleSystem::kWater, 0 == run ? c.groupFlags : 0u );
			for ( int i = 0; i < c.steps; ++i ) { kit.Step( kStep, 8, 3 ); }
			results[run] = c.measure( *s );
		}
		EXPECT_TRUE( c.differs( results[0], results[1] ) ) << "with the flag " << results[0] << ", water " << results[1];
	}
}

// Particles thrown at a free box push it and stop at its surface; particles resting on a
// dynamic box weigh on it.
TEST( ParticleSystemBodies, ParticlesPushDynamicBodiesAndStopAtTheirSurface )
{
	// Without gravity or sleeping, only the particles can set the box moving.
	PhysicsKit kit( 0.0f, 0.0f, false );
	char tag = 0;
	b2Body* box = kit.CreateBody( PhysicsKit::kDynamicBody, 2.0f, 0.0f, 0.0f, &tag );
	PhysicsKit::FixtureSettings settings = PhysicsKit::DefaultFixture();
	settings.density = 1.0f;
	kit.AddBox( box, settings, 0.5f, 0.5f, { 0.0f, 0.0f }, 0.0f );
	ParticleSystemDef def;
	def.radius = 0.05f;
	ParticleSystem* system = ParticleSystem::Create( kit, def );
	// Five particles in a column, one diameter apart from y = -0.2 to 0.2. At 5 units a second the
	// 1.5 units to the box's left side take 0.3 s, or 18 of the 30 steps.
	for ( int i = 0; i < 5; ++i ) { system->CreateParticle( Particle( ParticleSystem::kWater, { 0.0f, -0.2f + 0.1f * i }, { 5.0f, 0.0f } ) ); }
	float rightmost = 0.0f;
	for ( int i = 0; i < 30; ++i )
	{
		kit.Step( kStep, 8, 3 );
		for ( S32 k = 0; k < system->GetCount(); ++k )
		{
			// Never inside the box (its left side at x = 1.5 moves right).
			const float left = PhysicsKit::GetPosition( box ).x - 0.5f;
			// Compares the particle's centre with the side as it stands after this step, allowing
			// 0.01 of overlap.
			EXPECT_LT( system->GetPositions()[k].x, left + 0.01f ) << "step " << i;
			rightmost = std::max( rightmost, system->GetPositions()[k].x );
		}
	}
	EXPECT_GT( PhysicsKit::GetLinearVelocity( box ).x, 0.05f );
	// The bound inside the loop would also hold for particles that stayed far away, so this shows
	// that they arrived.
	EXPECT_GT( rightmost, 1.3f ) << "the particles reached the box";
}

TEST( ParticleSystemCounts, AFullSystemMakesRoomByAgeOrRefuses )
{
	struct Case { const char* what; bool destroyByAge; S32 index; S32 count; float firstLeftX; };
	const Case cases[] =
	{
		// The particle with the soonest end goes (the one with a 1 s lifetime at x = 1).
		{ "by age", true, 2, 3, 0.0f },
		{ "refused", false, -1, 3, 0.0f },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		PhysicsKit kit( 0.0f, 0.0f, true );
		ParticleSystemDef def;
		def.maxCount = 3;
		def.destroyByAge = c.destroyByAge;
		ParticleSystem* s = ParticleSystem::Create( kit, def );
		// One definition is reused for all four particles. The fourth keeps the 5 s lifetime given
		// to the third, since only its position is changed.
		ParticleSystem::ParticleDef p = Particle( ParticleSystem::kWater, { 0.0f, 0.0f } );
		s->CreateParticle( p );
		p.position = { 10.0f, 0.0f };
		p.lifetime = 1.0f;
		s->CreateParticle( p );
		p.position = { 20.0f, 0.0f };
		p.lifetime = 5.0f;
		s->CreateParticle( p );
		p.position = { 30.0f, 0.0f };
		// By age, the particle at x = 10 with 1 s to live goes, 0 and 20 remain, and the new one
		// is answered as index 2. Refused, the answer is -1 and 0, 10 and 20 stay.
		EXPECT_EQ( c.index, s->CreateParticle( p ) );
		ASSERT_EQ( c.count, s->GetCount() );
		EXPECT_EQ( c.firstLeftX, s->GetPositions()[0].x );
		const float second = s->GetPositions()[1].x;
		// The second position shows which particle was dropped: 20 has moved down to index 1, or
		// 10 is still there.
		EXPECT_EQ( c.destroyByAge ? 20.0f : 10.0f, second );
	}
}

} // namespace
