// The kit adapter on its own: inputs that would end the process inside the rigid-body
// library are refused with a failure, the polygon set answers whether there was an area,
// ray casts honour the category mask, and the run-time settings change later steps.
#include "Physics/Rtt_PhysicsKit.h"

#include <box2d/box2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using Rtt::PhysicsKit;
// Calls the kit directly and checks its answers, where nullptr, false, 0 or -1 means a refusal and
// the world must still be able to step afterwards. Tables of named inputs cover shapes, rays and
// settings, while small scenes are stepped to check locking, sleeping and joint reactions, and one
// pile is compared with a plain b2World. The run-time settings belong to the PhysicsKit class and
// not to one kit, so the test fixture puts them back after each test. Observers are local types
// that count calls or try changes from inside a report.
typedef PhysicsKit::Vec2 Vec2;

// NaN compares false with everything, so a range check written as x < low || x > high lets it
// through. It needs a test of its own.
const float kNaN = std::numeric_limits< float >::quiet_NaN();
const float kInf = std::numeric_limits< float >::infinity();

class KitTest : public ::testing::Test
{
	protected:
		// The settings are static and outlive every kit, so a value left by one test would change
		// the results of the next.
		void TearDown() override { PhysicsKit::ResetSettings(); }
};

// One dynamic body takes the shapes of all the tables. Refused ones must leave it usable and
// accepted ones gather on it, and the ordinary step near the end shows that the world still runs.
TEST_F( KitTest, DegenerateInputsAreRefusedWithoutEndingTheProcess )
{
	PhysicsKit kit( 0.0f, 9.8f, true );
	char owner = 0;
	b2Body* body = kit.CreateBody( PhysicsKit::kDynamicBody, 1.0f, 1.0f, 0.0f, &owner );
	ASSERT_NE( nullptr, body );
	const PhysicsKit::FixtureSettings s = PhysicsKit::DefaultFixture();

	struct Case
	{
		const char* what;
		std::vector< Vec2 > points;
		bool accepted;
	};
	// Distinct points are not enough: the sliver's triangle has an area of 1 * 1e-7 / 2 = 5e-8.
	// The bound on coordinates is in metres, at 30 content units each: 1e8 / 30 is about 3.33e6,
	// so 3.4e6 lies just beyond it.
	const Case polygons[] =
	{
		{ "collinear points", { { 0, 0 }, { 1, 1 }, { 2, 2 } }, false },
		{ "collinear with a repeat", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 1, 0 } }, false },
		{ "coincident points", { { 1, 1 }, { 1, 1 }, { 1, 1 } }, false },
		{ "points closer than the weld distance", { { 0, 0 }, { 0.001f, 0 }, { 0, 0.001f } }, false },
		{ "two points", { { 0, 0 }, { 1, 0 } }, false },
		{ "a sliver thinner than the area limit", { { 0, 0 }, { 1, 0 }, { 0.5f, 1e-7f } }, false },
		{ "a NaN point", { { 0, 0 }, { 1, 0 }, { kNaN, 1 } }, false },
		{ "an infinite point", { { 0, 0 }, { kInf, 0 }, { 0, 1 } }, false },
		{ "a coordinate beyond the bound (1e8 content units)", { { 0, 0 }, { 3.4e6f, 0 }, { 0, 1 } }, false },
		{ "coordinates of 1e30", { { -1e30f, 0 }, { 1e30f, 0 }, { 0, 1e30f } }, false },
		{ "a triangle", { { 0, 0 }, { 1, 0 }, { 0, 1 } }, true },
		{ "10 points: the hull of the first 8", { { 0, 0 }, { 1, 0 }, { 2, 0.5f }, { 2, 1 }, { 1, 2 }, { 0.5f, 2 },
			{ 0, 1.5f }, { -0.5f, 1 }, { 50, 50 }, { -50, 50 } }, true },
	};
	for ( const Case& c : polygons )
	{
		SCOPED_TRACE( c.what );
		Vec2 hull[PhysicsKit::kMaxPolygonPoints];
		// Starts at a value that none of the checks accept, so the expected 0 shows that
		// PolygonSet writes the count on a refusal too.
		int n = -1;
		// The same points go in both ways, as a hull computed without a body and as a fixture on
		// one, and the two answers must agree.
		EXPECT_EQ( c.accepted, PhysicsKit::PolygonSet( c.points.data(), (int)c.points.size(), hull, n ) );
		EXPECT_EQ( c.accepted, nullptr != kit.AddPolygon( body, s, c.points.data(), (int)c.points.size() ) );
		if ( c.accepted )
		{
			EXPECT_GE( n, 3 );
			EXPECT_LE( n, 8 );
			// In the ten-point case the last two points have x = 50 and x = -50, so a hull point
			// at 10 or beyond would mean they had been taken in.
			for ( int i = 0; i < n; ++i ) { EXPECT_LT( std::fabs( hull[i].x ), 10.0f ) << "only the first 8 points count"; }
		}
		else
		{
			EXPECT_EQ( 0, n );
		}
	}

	struct Box
	{
		const char* what;
		// Half sizes: 1e-4 for both makes a box of 2e-4 by 2e-4, whose area of 4e-8 is refused
		// although both values are positive.
		float hx, hy;
		Vec2 center;
		float angle;
		bool accepted;
	};
	const Box boxes[] =
	{
		{ "zero width", 0, 1, { 0, 0 }, 0, false },
		{ "zero height", 1, 0, { 0, 0 }, 0, false },
		{ "negative size", -1, -1, { 0, 0 }, 0, false },
		{ "tiny area", 1e-4f, 1e-4f, { 0, 0 }, 0, false },
		{ "NaN size", kNaN, 1, { 0, 0 }, 0, false },
		{ "NaN centre", 1, 1, { kNaN, 0 }, 0, false },
		{ "infinite angle", 1, 1, { 0, 0 }, kInf, false },
		{ "half size of 1e30", 1e30f, 1, { 0, 0 }, 0, false },
		{ "centre at 1e30", 1, 1, { 1e30f, 0 }, 0, false },
		{ "a box", 1, 0.5f, { 0.5f, 0 }, 0.3f, true },
	};
	for ( const Box& b : boxes )
	{
		SCOPED_TRACE( b.what );
		EXPECT_EQ( b.accepted, nullptr != kit.AddBox( body, s, b.hx, b.hy, b.center, b.angle ) );
	}

	// Chains: points the library takes as coincident are merged before counting.
	struct Chain
	{
		const char* what;
		std::vector< Vec2 > points;
		bool loop;
		// What AddChain answers: the number of segments made, with 0 for a refusal. After merging,
		// an open chain of n points has n - 1 segments and a loop has n.
		int segments;
	};
	// The first row merges five points into three and so gives 2 segments. The loop that ends on
	// its first point drops the repeat and keeps three points, giving 3. A loop left with two
	// distinct points encloses nothing and is refused.
	const Chain chains[] =
	{
		{ "duplicate points, open", { { 0, 0 }, { 0, 0 }, { 1, 0 }, { 1, 0 }, { 2, 1 } }, false, 2 },
		{ "only duplicates", { { 3, 3 }, { 3, 3 }, { 3, 3 } }, false, 0 },
		{ "loop closing on its first point", { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 0 } }, true, 3 },
		{ "loop of two distinct points", { { 0, 0 }, { 1, 0 }, { 1, 0 } }, true, 0 },
		{ "one point", { { 0, 0 } }, false, 0 },
		{ "a NaN point", { { 0, 0 }, { kNaN, 1 }, { 2, 2 } }, false, 0 },
		{ "an edge of 1e30", { { -1e30f, 0 }, { 1e30f, 0 } }, false, 0 },
		{ "an open chain", { { 0, 0 }, { 1, 0 }, { 2, 1 } }, false, 2 },
	};
	for ( const Chain& c : chains )
	{
		SCOPED_TRACE( c.what );
		EXPECT_EQ( c.segments, kit.AddChain( body, s, c.points.data(), (int)c.points.size(), c.loop ) );
	}

	// Circles: a negative radius becomes the default; values that are not finite are refused.
	EXPECT_NE( nullptr, kit.AddCircle( body, s, -1.0f, { 0, 0 } ) );
	EXPECT_EQ( nullptr, kit.AddCircle( body, s, kNaN, { 0, 0 } ) );
	EXPECT_EQ( nullptr, kit.AddCircle( body, s, 1.0f, { 0, kInf } ) );

	// Bodies and transforms at positions that are not finite.
	EXPECT_EQ( nullptr, kit.CreateBody( PhysicsKit::kDynamicBody, kNaN, 0.0f, 0.0f, &owner ) );
	EXPECT_EQ( nullptr, kit.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 0.0f, kInf, &owner ) );
	EXPECT_FALSE( kit.SetTransform( body, kNaN, 0.0f, 0.0f ) );
	EXPECT_FALSE( kit.SetGravity( kNaN, 1.0f ) );
	EXPECT_FALSE( kit.Step( kNaN, 8, 3 ) );
	EXPECT_FALSE( kit.Step( kInf, 8, 3 ) );
	// An ordinary step after all the refusals: a bad value that had slipped into the body or the
	// gravity would now spread to the position checked below.
	EXPECT_TRUE( kit.Step( 1.0f / 60.0f, 8, 3 ) );
	Vec2 p = PhysicsKit::GetPosition( body );
	EXPECT_TRUE( std::isfinite( p.x ) && std::isfinite( p.y ) );

	// Rays of zero length.
	struct Counter : PhysicsKit::RayObserver
	{
		int hits = 0;
		// Returning 1 lets the cast go on at its full length, so hits would count each fixture
		// met.
		float Hit( b2Fixture*, Vec2, Vec2, float ) override { ++hits; return 1.0f; }
	} counter;
	// A ray needs a direction, which equal end points do not give. The cast answers false and does
	// not call the observer.
	EXPECT_FALSE( kit.RayCast( { 1, 1 }, { 1, 1 }, 0xFFFF, counter ) );
	EXPECT_FALSE( kit.RayCast( { 1, 1 }, { kNaN, 1 }, 0xFFFF, counter ) );
	EXPECT_EQ( 0, counter.hits );
}

// The changes are tried from BeginContact, which the library calls in the middle of a step, when
// altering bodies or fixtures would upset the lists it is walking.
TEST_F( KitTest, ChangesAreRefusedWhileTheWorldSteps )
{
	PhysicsKit kit( 0.0f, 10.0f, false );
	char a = 0, b = 0;
	b2Body* ground = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 5.0f, 0.0f, &a );
	// The ground's top is at 5 - 0.5 = 4.5, the height of the ball's centre, so the two overlap
	// from the start and no fall is needed.
	b2Body* ball = kit.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 4.5f, 0.0f, &b );
	ASSERT_NE( nullptr, kit.AddBox( ground, PhysicsKit::DefaultFixture(), 5.0f, 0.5f, { 0, 0 }, 0.0f ) );
	ASSERT_NE( nullptr, kit.AddCircle( ball, PhysicsKit::DefaultFixture(), 0.25f, { 0, 0 } ) );

	// Every change tried from inside a contact report.
	struct Meddler : PhysicsKit::ContactObserver
	{
		PhysicsKit& kit;
		b2Body* ground;
		b2Body* ball;
		int calls = 0;
		// Each line in Try adds 1 when its call is refused, so the total can be compared with the
		// number of calls.
		int refused = 0;
		explicit Meddler( PhysicsKit& k, b2Body* g, b2Body* b ) : kit( k ), ground( g ), ball( b ) {}
		void Try()
		{
			++calls;
			EXPECT_TRUE( kit.IsLocked() );
			char c = 0;
			refused += nullptr == kit.CreateBody( PhysicsKit::kDynamicBody, 0, 0, 0, &c );
			refused += ! kit.DestroyBody( ball );
			refused += ! kit.SetTransform( ball, 1, 1, 0 );
			refused += ! kit.SetType( ground, PhysicsKit::kDynamicBody );
			refused += nullptr == kit.AddCircle( ball, PhysicsKit::DefaultFixture(), 1, { 0, 0 } );
			// A well-formed open chain, so that an answer of 0 comes from the lock and not from
			// the points.
			const Vec2 chain[] = { { -1, 0 }, { 0, -1 }, { 1, 0 } };
			refused += 0 == kit.AddChain( ground, PhysicsKit::DefaultFixture(), chain, 3, false );
			// A step inside a step is refused as well. Otherwise the solver would start again on
			// data it is still using.
			refused += ! kit.Step( 0.1f, 8, 3 );
		}
		void BeginContact( b2Contact* ) override { Try(); }
		void EndContact( b2Contact* ) override {}
		void PreSolve( b2Contact* ) override {}
		void PostSolve( b2Contact*, float, float ) override {}
	} meddler( kit, ground, ball );
	kit.SetContactObserver( &meddler );
	for ( int i = 0; i < 60 && 0 == meddler.calls; ++i ) { kit.Step( 1.0f / 60.0f, 8, 3 ); }
	// Two bodies with one fixture each begin a single contact, so Try runs once. The 7 below is
	// the number of changes in Try and has to follow when one is added.
	ASSERT_EQ( 1, meddler.calls );
	EXPECT_EQ( 7, meddler.refused );
	EXPECT_FALSE( kit.IsLocked() );
	// Still the ground and the ball: the refused calls neither made a body nor destroyed one.
	EXPECT_EQ( 2, kit.GetBodyCount() );
	// The meddler is declared after the kit and so is destroyed before it. The kit must not be
	// left holding a pointer to it.
	kit.SetContactObserver( nullptr );
}

// Three boxes on one static body sit at x = 2, 4 and 6, each with its own category bit and element
// number. A ray along the x axis from -1 to 10 crosses all three, so only the mask decides which
// are seen.
TEST_F( KitTest, RayCastsVisitOnlyFixturesInTheCategoryMask )
{
	PhysicsKit kit( 0.0f, 0.0f, false );
	char owner = 0;
	b2Body* body = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 0.0f, 0.0f, &owner );
	PhysicsKit::FixtureSettings s = PhysicsKit::DefaultFixture();
	const U16 categories[] = { 0x1, 0x2, 0x4 };
	for ( int i = 0; i < 3; ++i )
	{
		s.filter.categoryBits = categories[i];
		s.element = i + 1;
		ASSERT_NE( nullptr, kit.AddBox( body, s, 0.5f, 0.5f, { 2.0f * ( i + 1 ), 0.0f }, 0.0f ) );
	}
	struct Elements : PhysicsKit::RayObserver
	{
		std::vector< uintptr_t > seen;
		// Returning 1 leaves the ray unclipped. Returning the hit's fraction would shorten it and
		// lose the boxes behind.
		float Hit( b2Fixture* f, Vec2, Vec2, float ) override { seen.push_back( PhysicsKit::GetElement( f ) ); return 1.0f; }
	};
	struct Case { U16 mask; std::vector< uintptr_t > expected; };
	// The mask 0x5 is 0x1 | 0x4 and so selects elements 1 and 3, while 0x8 and 0 match no box.
	const Case cases[] = { { 0xFFFF, { 1, 2, 3 } }, { 0x2, { 2 } }, { 0x5, { 1, 3 } }, { 0x8, {} }, { 0, {} } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.mask );
		Elements e;
		// True even when the mask lets nothing through: the answer says that the ray was valid,
		// not that it hit something.
		ASSERT_TRUE( kit.RayCast( { -1.0f, 0.0f }, { 10.0f, 0.0f }, c.mask, e ) );
		// The library reports fixtures in no fixed order along the ray, so they are sorted before
		// the comparison.
		std::sort( e.seen.begin(), e.seen.end() );
		EXPECT_EQ( c.expected, e.seen );
	}
}

TEST_F( KitTest, SettingsRefuseBadValuesAndKeepTheirInitialValuesUntilSet )
{
	struct Case { const char* name; double initial; };
	// These are the values in force before anything is set. The angular tolerance is 2 degrees in
	// radians, about 0.0349.
	const Case cases[] =
	{
		{ "velocityThreshold", 1.0 }, { "timeToSleep", 0.5 }, { "maxSubSteps", 8.0 },
		{ "linearSleepTolerance", 0.01 }, { "angularSleepTolerance", 2.0 * 3.141592653589793 / 180.0 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// The answer is an int so that -1 can mean an unknown name. It may be cast to a Setting
		// only after the check that follows.
		int which = PhysicsKit::SettingForName( c.name );
		ASSERT_GE( which, 0 );
		PhysicsKit::Setting s = (PhysicsKit::Setting)which;
		EXPECT_DOUBLE_EQ( c.initial, PhysicsKit::GetSetting( s ) );
		EXPECT_FALSE( PhysicsKit::SetSetting( s, -1.0 ) );
		EXPECT_FALSE( PhysicsKit::SetSetting( s, std::nan( "" ) ) );
		EXPECT_FALSE( PhysicsKit::SetSetting( s, HUGE_VAL ) );
		// Read again after the three refusals, to show that a refused value leaves the old one in
		// place.
		EXPECT_DOUBLE_EQ( c.initial, PhysicsKit::GetSetting( s ) );
		// The fraction is there for the whole-number setting: maxSubSteps accepts 3.75 but reads
		// back as 3 below, cut and not rounded to 4.
		EXPECT_TRUE( PhysicsKit::SetSetting( s, 3.75 ) );
	}
	EXPECT_EQ( 3.0, PhysicsKit::GetSetting( PhysicsKit::kMaxSubSteps ) ) << "an integer value";
	// Only the first letter's case differs from timeToSleep, so the lookup is case-sensitive. A
	// null name answers -1 as well.
	EXPECT_EQ( -1, PhysicsKit::SettingForName( "TimeToSleep" ) );
	EXPECT_EQ( -1, PhysicsKit::SettingForName( nullptr ) );
}

TEST_F( KitTest, IterationCountsAreClamped )
{
	EXPECT_EQ( 1, PhysicsKit::ClampIterations( 0 ) );
	EXPECT_EQ( 1, PhysicsKit::ClampIterations( -5 ) );
	EXPECT_EQ( 8, PhysicsKit::ClampIterations( 8 ) );
	// Two thousand million iterations would keep a single step busy for a very long time, so the
	// count is cut to the upper bound. Zero and negative counts become 1, and 8 passes unchanged.
	EXPECT_EQ( PhysicsKit::kMaxIterations, PhysicsKit::ClampIterations( 2000000000 ) );
}

// A resting body sleeps after the time to sleep: counted by the library's own sleeping with
// its settings, by the kit's after a change.
TEST_F( KitTest, SleepingFollowsTheTimeToSleep )
{
	struct Case { double timeToSleep; int steps; };
	// At 60 steps a second, 0.5 s is 30 steps and 2 s is 120. The first is the initial value,
	// which leaves sleeping to the library, and the second makes the kit do the counting.
	for ( const Case& c : { Case{ 0.5, 30 }, Case{ 2.0, 120 } } )
	{
		SCOPED_TRACE( c.timeToSleep );
		ASSERT_TRUE( PhysicsKit::SetSetting( PhysicsKit::kTimeToSleep, c.timeToSleep ) );
		// With no gravity and no speed the body is at rest from the first step, so the loop
		// measures the time to sleep alone.
		PhysicsKit kit( 0.0f, 0.0f, true );
		char owner = 0;
		b2Body* body = kit.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 0.0f, 0.0f, &owner );
		ASSERT_NE( nullptr, kit.AddCircle( body, PhysicsKit::DefaultFixture(), 0.5f, { 0, 0 } ) );
		int steps = 0;
		// The cap ends the loop for a body that stays awake, and the check below then fails
		// instead of the test hanging.
		while ( PhysicsKit::IsAwake( body ) && steps < 1000 )
		{
			kit.Step( 1.0f / 60.0f, 8, 3 );
			++steps;
		}
		// One step either way is allowed, because a sum of many 1/60 floats can reach the limit
		// slightly early or late.
		EXPECT_NEAR( c.steps, steps, 1 );

		// Without sleeping it stays awake.
		PhysicsKit awake( 0.0f, 0.0f, false );
		b2Body* other = awake.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 0.0f, 0.0f, &owner );
		// 200 steps are about 3.3 s, longer than either time to sleep in the table.
		for ( int i = 0; i < 200; ++i ) { awake.Step( 1.0f / 60.0f, 8, 3 ); }
		EXPECT_TRUE( PhysicsKit::IsAwake( other ) );
	}
}

// What the library cannot take is refused and the world steps on: huge forces, speeds,
// gravity, steps and joint values, and far positions.
TEST_F( KitTest, ExtremeValuesAreRefusedAndTheWorldGoesOn )
{
	// The values refused in this test are all finite, so a check for NaN and infinity alone would
	// not stop them. The kit has to bound their size as well.
	PhysicsKit kit( 0.0f, 9.8f, true );
	char owner = 0;
	b2Body* ground = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 10.0f, 0.0f, &owner );
	ASSERT_NE( nullptr, kit.AddBox( ground, PhysicsKit::DefaultFixture(), 20.0f, 0.5f, { 0, 0 }, 0.0f ) );
	b2Body* ball = kit.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 0.0f, 0.0f, &owner );
	ASSERT_NE( nullptr, kit.AddCircle( ball, PhysicsKit::DefaultFixture(), 0.5f, { 0, 0 } ) );

	EXPECT_EQ( nullptr, kit.CreateBody( PhysicsKit::kDynamicBody, 1e30f, 0.0f, 0.0f, &owner ) );
	EXPECT_FALSE( kit.SetTransform( ball, 0.0f, -1e8f, 0.0f ) );
	EXPECT_FALSE( kit.SetGravity( 0.0f, 1e30f ) );
	// 3e38 still fits in a float, whose largest value is about 3.4e38, but its square does not, so
	// a length computed from it would be infinite.
	EXPECT_FALSE( PhysicsKit::SetLinearVelocity( ball, { 3e38f, 0.0f } ) );
	EXPECT_FALSE( PhysicsKit::SetAngularVelocity( ball, 1e30f ) );
	EXPECT_FALSE( PhysicsKit::ApplyForce( ball, { 3e38f, 3e38f }, { 0, 0 } ) );
	// The impulse itself is small. The point it acts on is the trouble, since that far away the
	// lever arm gives an enormous spin.
	EXPECT_FALSE( PhysicsKit::ApplyLinearImpulse( ball, { 1, 1 }, { 1e30f, 0 } ) );
	EXPECT_FALSE( PhysicsKit::ApplyTorque( ball, -3e38f ) );
	EXPECT_FALSE( PhysicsKit::SetLinearDamping( ball, -1.0f ) );
	EXPECT_FALSE( kit.Step( 205.0f, 8, 3 ) ) << "a step longer than the bound";

	// The empty braces zero the fields that are not set below.
	PhysicsKit::JointSpec spec = {};
	spec.type = PhysicsKit::kPivotJoint;
	spec.bodyA = ground;
	spec.bodyB = ball;
	PhysicsKit::JointError error;
	spec.anchorA = { 1e30f, 0.0f };
	EXPECT_EQ( nullptr, kit.CreateJoint( spec, nullptr, error ) );
	// Only the anchor changes between the two attempts, so it must have been the reason for the
	// first refusal.
	spec.anchorA = { 0.0f, 0.0f };
	b2Joint* pivot = kit.CreateJoint( spec, nullptr, error );
	ASSERT_NE( nullptr, pivot );
	EXPECT_FALSE( PhysicsKit::SetJointValue( pivot, PhysicsKit::kLimits, -1e30f, 1e30f ) );
	EXPECT_FALSE( PhysicsKit::SetJointValue( pivot, PhysicsKit::kMotorSpeed, 3e38f ) );
	// Large but within the bounds. This motor speed and torque then drive the ball through the
	// long steps below.
	EXPECT_TRUE( PhysicsKit::SetJointValue( pivot, PhysicsKit::kMotorSpeed, 1e6f ) );
	EXPECT_TRUE( PhysicsKit::SetJointValue( pivot, PhysicsKit::kMaxMotorTorque, 1e12f ) );
	EXPECT_TRUE( PhysicsKit::SetJointValue( pivot, PhysicsKit::kMotorEnabled, 1.0f ) );

	// The longest step the kit takes, sixty times over with the motor running: a harsh mix that
	// the bounds still let through, after which the position must be finite.
	for ( int i = 0; i < 60; ++i ) { ASSERT_TRUE( kit.Step( PhysicsKit::kMaxTimeStep, 8, 3 ) ); }
	const Vec2 p = PhysicsKit::GetPosition( ball );
	EXPECT_TRUE( std::isfinite( p.x ) && std::isfinite( p.y ) );
}

// A joint's reaction reads 0 until a step has solved it (the library fills in what it is
// made of only then), and the reaction of a hanging body after.
TEST_F( KitTest, ReactionForceIsZeroUntilTheJointIsSolved )
{
	PhysicsKit kit( 0.0f, 10.0f, true );
	char owner = 0;
	b2Body* ceiling = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 0.0f, 0.0f, &owner );
	b2Body* bob = kit.CreateBody( PhysicsKit::kDynamicBody, 0.0f, 2.0f, 0.0f, &owner );
	ASSERT_NE( nullptr, kit.AddCircle( bob, PhysicsKit::DefaultFixture(), 0.25f, { 0, 0 } ) );
	// All three joints tie the same two bodies together and are made before any step, so none has
	// been solved when the first readings are taken.
	const PhysicsKit::JointType kinds[] = { PhysicsKit::kDistanceJoint, PhysicsKit::kPistonJoint, PhysicsKit::kWheelJoint };
	std::vector< b2Joint* > joints;
	for ( PhysicsKit::JointType kind : kinds )
	{
		PhysicsKit::JointSpec spec = {};
		spec.type = kind;
		spec.bodyA = ceiling;
		spec.bodyB = bob;
		// The two anchors are the bodies' own positions, and the axis runs from one to the other,
		// along gravity.
		spec.anchorA = { 0.0f, 0.0f };
		spec.anchorB = { 0.0f, 2.0f };
		spec.axis = { 0.0f, 1.0f };
		PhysicsKit::JointError error;
		joints.push_back( kit.CreateJoint( spec, nullptr, error ) );
		ASSERT_NE( nullptr, joints.back() ) << kind;
	}
	for ( b2Joint* joint : joints )
	{
		// Filled with -1 so that reading 0 shows the value was written and not merely left alone.
		float force[2] = { -1.0f, -1.0f }, torque[2] = { -1.0f, -1.0f };
		// 60 is the inverse of the 1/60 s step. The library keeps impulses and multiplies them by
		// it to answer a force or a torque.
		ASSERT_TRUE( PhysicsKit::GetJointValue( joint, PhysicsKit::kReactionForce, 60.0f, force ) );
		ASSERT_TRUE( PhysicsKit::GetJointValue( joint, PhysicsKit::kReactionTorque, 60.0f, torque ) );
		EXPECT_EQ( 0.0f, force[0] );
		EXPECT_EQ( 0.0f, force[1] );
		// A torque in the plane is a single number, so only the first element is checked.
		EXPECT_EQ( 0.0f, torque[0] );
	}
	for ( int i = 0; i < 30; ++i ) { kit.Step( 1.0f / 60.0f, 8, 3 ); }
	float force[2] = { 0.0f, 0.0f };
	ASSERT_TRUE( PhysicsKit::GetJointValue( joints[0], PhysicsKit::kReactionForce, 60.0f, force ) );
	EXPECT_TRUE( std::isfinite( force[0] ) && std::isfinite( force[1] ) );
	// The three joints share the bob's weight in proportions that are not fixed here, so the test
	// asks for a force other than zero and not for an amount.
	EXPECT_GT( std::fabs( force[0] ) + std::fabs( force[1] ), 0.0f ) << "the joints hold the bob up together";
}

// With the sleep settings at their initial values a pile behaves as the library's own pile
// does, step for step: the same positions and the same bodies asleep, all of them within
// ten seconds.
TEST_F( KitTest, APileSleepsAsTheLibrarysOwnPileDoes )
{
	PhysicsKit kit( 0.0f, 9.8f, true );
	b2World bare( b2Vec2( 0.0f, 9.8f ) );
	char owner = 0;
	const float h = 0.25f;
	PhysicsKit::FixtureSettings s = PhysicsKit::DefaultFixture();
	s.density = 1.0f;
	// Adds the same box to both worlds, taking density, friction and restitution from the one
	// settings object. Bodies must be added in the same order too, since the solver's rounding
	// depends on it.
	auto add = [&]( b2BodyType type, float x, float y, float hx, float hy, std::vector< b2Body* >& kitBodies,
		std::vector< b2Body* >& bareBodies )
	{
		b2Body* k = kit.CreateBody( b2_staticBody == type ? PhysicsKit::kStaticBody : PhysicsKit::kDynamicBody, x, y, 0.0f, &owner );
		kit.AddBox( k, s, hx, hy, { 0, 0 }, 0.0f );
		b2BodyDef def;
		def.type = type;
		def.position.Set( x, y );
		b2Body* b = bare.CreateBody( &def );
		b2PolygonShape box;
		box.SetAsBox( hx, hy );
		b2FixtureDef fixture;
		fixture.shape = &box;
		fixture.density = s.density;
		fixture.friction = s.friction;
		fixture.restitution = s.restitution;
		b->CreateFixture( &fixture );
		kitBodies.push_back( k );
		bareBodies.push_back( b );
	};
	std::vector< b2Body* > kitBodies, bareBodies;
	// The ground takes index 0 in both lists, which is why the loops below start at 1.
	add( b2_staticBody, 0.0f, 10.0f, 10.0f, 0.5f, kitBodies, bareBodies );
	// Twenty boxes in four rows of five, 0.6 apart, which leaves gaps of 0.1 between sides of 0.5.
	// Rows rise towards smaller y, away from the floor: box 7 is in column 2 of row 1, at x = -2 +
	// 1.2 = -0.8 and y = 8 - 0.6 = 7.4.
	for ( int i = 0; i < 20; ++i ) { add( b2_dynamicBody, -2.0f + ( i % 5 ) * 0.6f, 8.0f - ( i / 5 ) * 0.6f, h, h, kitBodies, bareBodies ); }

	int asleep = 0;
	for ( int step = 0; step < 600; ++step )
	{
		kit.Step( 1.0f / 60.0f, 8, 3 );
		bare.Step( 1.0f / 60.0f, 8, 3 );
		for ( size_t i = 1; i < kitBodies.size(); ++i )
		{
			const Vec2 p = PhysicsKit::GetPosition( kitBodies[i] );
			// Exact equality is intended: the same library given the same input in the same order
			// yields the same bits, so anything extra the kit did would show. The assertion stops
			// at the first difference, as later ones would only follow from it.
			ASSERT_EQ( bareBodies[i]->GetPosition().x, p.x ) << "step " << step << ", body " << i;
			ASSERT_EQ( bareBodies[i]->GetPosition().y, p.y ) << "step " << step << ", body " << i;
			ASSERT_EQ( bareBodies[i]->IsAwake(), PhysicsKit::IsAwake( kitBodies[i] ) ) << "step " << step << ", body " << i;
		}
	}
	// Counts after all 600 steps, which are 10 s. The ground is left out, so 20 means the whole
	// pile.
	for ( size_t i = 1; i < kitBodies.size(); ++i ) { asleep += PhysicsKit::IsAwake( kitBodies[i] ) ? 0 : 1; }
	EXPECT_EQ( 20, asleep ) << "the pile has fallen asleep within 10 s";
}

} // namespace
