/*
 * Wraps a Box2D world behind checked calls, so that values the library would assert on are turned
 * away with false, null or 0 first. Bodies and joints carry a heap record in their user data
 * pointer, holding what the library has no place for; the kit creates it with the object and frees
 * it when the object goes. Step drives everything in a fixed order: the world, released joints,
 * particle layers, postponed sensor changes, then the kit's own sleep pass. Structural changes are
 * refused or postponed while IsLocked is true, as it is inside callbacks.
 */
#include "Physics/Rtt_PhysicsKit.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Rtt
{

namespace
{

// ----------------------------------------------------------------------------
// Settings
// ----------------------------------------------------------------------------

const char* const kSettingNames[PhysicsKit::kNumSettings] =
{
	"velocityThreshold", "timeToSleep", "maxSubSteps", "linearSleepTolerance", "angularSleepTolerance",
};

// The order must match the Setting enum and the name table above, since all three share one index.
// The last value is 2 degrees in radians, about 0.0349.
const double kInitialSettings[PhysicsKit::kNumSettings] =
{
	1.0, 0.5, 8.0, 0.01, 2.0 / 180.0 * 3.141592653589793,
};

// One set for the whole process: every kit reads it, so a change through SetSetting affects all
// worlds at once.
double sSettings[PhysicsKit::kNumSettings] =
{
	kInitialSettings[0], kInitialSettings[1], kInitialSettings[2], kInitialSettings[3], kInitialSettings[4],
};

inline bool
IsFinite( float v )
{
	// Infinity and NaN both fail, and either would spread through the solver from a single body.
	return std::isfinite( v );
}

inline bool
IsFinite( PhysicsKit::Vec2 v )
{
	return std::isfinite( v.x ) && std::isfinite( v.y );
}

// Finite and within the bound the library's arithmetic takes for forces, speeds and the like.
inline bool
IsMagnitude( float v )
{
	// NaN is caught by the first test; the bound keeps products of such values from overflowing a
	// float too easily.
	return std::isfinite( v ) && std::fabs( v ) <= PhysicsKit::kMaxMagnitude;
}

inline bool
IsMagnitude( PhysicsKit::Vec2 v )
{
	return IsMagnitude( v.x ) && IsMagnitude( v.y );
}

inline b2Vec2
ToB2( PhysicsKit::Vec2 v )
{
	return b2Vec2( v.x, v.y );
}

inline PhysicsKit::Vec2
FromB2( const b2Vec2& v )
{
	return PhysicsKit::Vec2{ v.x, v.y };
}

// The area the library's centroid and mass computations find for a convex polygon (same
// reference point and order of operations).
float
LibraryArea( const b2Vec2* vs, int count )
{
	// A fan of triangles around the first vertex. For the unit square (0,0), (1,0), (1,1), (0,1)
	// the terms are 0, 0.5, 0.5 and 0, in total 1. Clockwise order gives a negative sum, which
	// PolygonIsSound then turns down.
	float area = 0.0f;
	b2Vec2 s = vs[0];
	for ( int i = 0; i < count; ++i )
	{
		b2Vec2 p1 = vs[0] - s;
		b2Vec2 p2 = vs[i] - s;
		b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
		b2Vec2 e1 = p2 - p1;
		b2Vec2 e2 = p3 - p1;
		float D = b2Cross( e1, e2 );
		area += 0.5f * D;
	}
	return area;
}

// Whether the polygon's vertices (in the library's order) pass the library's checks: every
// edge longer than epsilon, an area above epsilon.
bool
PolygonIsSound( const b2Vec2* vs, int count )
{
	if ( count < 3 || count > b2_maxPolygonVertices ) { return false; }
	for ( int i = 0; i < count; ++i )
	{
		b2Vec2 edge = vs[i + 1 < count ? i + 1 : 0] - vs[i];
		// Written as a negated "greater than" so that a NaN length fails as well; "less or equal"
		// would let it pass.
		if ( !( edge.LengthSquared() > b2_epsilon * b2_epsilon ) ) { return false; }
	}
	return LibraryArea( vs, count ) > b2_epsilon;
}

// Whether the body's mass data, once shape (with density) is added and the body has the
// given type and rotation flag, passes the library's check that the rotational inertia
// about the centre of mass stays positive. Mirrors the library's mass computation: the
// newest fixture first, then the body's list.
bool
MassIsSound( const b2Body* body, const b2Shape* shape, float density, b2BodyType type, bool fixedRotation )
{
	// Other types take no part in the check, because the library gives them no mass from their
	// fixtures.
	if ( b2_dynamicBody != type ) { return true; }
	float mass = 0.0f, inertia = 0.0f;
	b2Vec2 center( 0.0f, 0.0f );
	auto add = [&]( const b2Shape& s, float d )
	{
		// A fixture without density adds neither mass nor inertia and is skipped, as in the
		// library's own loop.
		if ( 0.0f == d ) { return; }
		b2MassData md;
		s.ComputeMass( &md, d );
		mass += md.mass;
		center += md.mass * md.center;
		inertia += md.I;
	};
	// The new shape is not in the body's list yet, so it is added by hand, and first, because
	// float sums depend on their order and the result should agree with the library's to the last
	// bit.
	if ( shape ) { add( *shape, density ); }
	for ( const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext() )
	{
		add( *f->GetShape(), f->GetDensity() );
	}
	if ( !std::isfinite( mass ) || !std::isfinite( inertia ) ) { return false; }
	if ( mass > 0.0f ) { center *= 1.0f / mass; }
	if ( inertia > 0.0f && ! fixedRotation )
	{
		// Moves the inertia from the body's origin to the centre of mass. With mass 2, centre (3,
		// 0) and inertia 19 the result is 19 - 2 * 9 = 1 and passes; with inertia 18 it is 0 and
		// the change is refused.
		inertia -= mass * b2Dot( center, center );
		return inertia > 0.0f;
	}
	return true;
}

} // namespace

// ----------------------------------------------------------------------------
// The library's callbacks, handed on to the observers
// ----------------------------------------------------------------------------

struct PhysicsKit::BodyRecord
{
	// The caller's pointer; the kit hands it back without looking into it or owning it.
	void* userData;
	// Seconds the body has rested so far, counted by Sleep alone; the library keeps its own count.
	float sleepTime;
	// The number of the sleep pass that last visited the body. Comparing it with fSleepPass saves
	// clearing a visited flag on every body.
	U32 pass;
	S8 pendingSensor; // -1 none, else the sensor flag to apply once the step is over
};

// The one listener object the world knows. Observers can be swapped or absent without touching the
// world, since every callback looks at the kit's current pointer.
class PhysicsKit::Bridge : public b2ContactListener, public b2DestructionListener
{
	public:
		explicit Bridge( PhysicsKit& kit ) : fKit( kit ) {}

		void BeginContact( b2Contact* contact ) override
		{
			if ( fKit.fContactObserver ) { fKit.fContactObserver->BeginContact( contact ); }
		}

		void EndContact( b2Contact* contact ) override
		{
			if ( fKit.fContactObserver ) { fKit.fContactObserver->EndContact( contact ); }
		}

		void PreSolve( b2Contact* contact, const b2Manifold* ) override
		{
			// The threshold in force now, also for contacts made before it changed.
			contact->SetRestitutionThreshold( (float)sSettings[kVelocityThreshold] );
			if ( fKit.fContactObserver ) { fKit.fContactObserver->PreSolve( contact ); }
		}

		void PostSolve( b2Contact* contact, const b2ContactImpulse* impulse ) override
		{
			if ( ! fKit.fContactObserver ) { return; }
			float normal = 0.0f, tangent = 0.0f;
			// The smaller of the two counts bounds the loop, so no impulse is read that lacks a
			// point in the manifold.
			int count = std::min( impulse->count, contact->GetManifold()->pointCount );
			for ( int i = 0; i < count; ++i )
			{
				// The strongest point stands for the whole contact: normal impulses of 2 and 5 are
				// reported as 5, not as 7.
				normal = std::max( normal, impulse->normalImpulses[i] );
				tangent = std::max( tangent, impulse->tangentImpulses[i] );
			}
			fKit.fContactObserver->PostSolve( contact, normal, tangent );
		}

		void SayGoodbye( b2Joint* joint ) override
		{
			// The library calls this while destroying a body that still has joints, and frees the
			// joint itself afterwards. DestroyJoint therefore just tells the observer and frees
			// the kit's record.
			fKit.DestroyJoint( joint, true );
		}

		void SayGoodbye( b2Fixture* ) override {}

	private:
		PhysicsKit& fKit;
};

// ----------------------------------------------------------------------------
// Process-wide
// ----------------------------------------------------------------------------

const float PhysicsKit::kPolygonRadius = b2_polygonRadius;
const float PhysicsKit::kLinearSlop = b2_linearSlop;

PhysicsKit::FixtureSettings
PhysicsKit::DefaultFixture()
{
	FixtureSettings s;
	s.friction = 0.3f;
	s.restitution = 0.5f;
	s.density = 0.01f;
	s.isSensor = false;
	s.filter.categoryBits = 0x0001;
	// All 16 bits are set, so by default a fixture collides with every category.
	s.filter.maskBits = 0xFFFF;
	s.filter.groupIndex = 0;
	s.element = 0;
	return s;
}

bool
PhysicsKit::IsCoordinate( float v )
{
	// The bound is inclusive and works on both signs. Lengths such as a circle's radius go through
	// the same test.
	return std::isfinite( v ) && std::fabs( v ) <= kMaxCoordinate;
}

bool
PhysicsKit::IsCoordinate( Vec2 v )
{
	return IsCoordinate( v.x ) && IsCoordinate( v.y );
}

void
PhysicsKit::GetVersion( int& major, int& minor, int& revision )
{
	major = b2_version.major;
	minor = b2_version.minor;
	revision = b2_version.revision;
}

int
PhysicsKit::SettingForName( const char* name )
{
	// The result -1 covers a null and an unknown name, and GetSetting and SetSetting in turn
	// reject it as an index.
	if ( ! name ) { return -1; }
	for ( int i = 0; i < kNumSettings; ++i )
	{
		if ( 0 == strcmp( name, kSettingNames[i] ) ) { return i; }
	}
	return -1;
}

double
PhysicsKit::GetSetting( Setting which )
{
	return ( which >= 0 && which < kNumSettings ) ? sSettings[which] : 0.0;
}

bool
PhysicsKit::SetSetting( Setting which, double value )
{
	if ( which < 0 || which >= kNumSettings || !std::isfinite( value ) || value < 0.0 ) { return false; }
	// The number of sub-steps is whole and capped at a million: 2.7 is stored as 2. The other
	// settings are stored as given.
	if ( kMaxSubSteps == which ) { value = std::min( std::trunc( value ), 1.0e6 ); }
	sSettings[which] = value;
	return true;
}

void
PhysicsKit::ResetSettings()
{
	for ( int i = 0; i < kNumSettings; ++i ) { sSettings[i] = kInitialSettings[i]; }
}

bool
PhysicsKit::PolygonSet( const Vec2* points, int count, Vec2 hull[kMaxPolygonPoints], int& hullCount )
{
	hullCount = 0;
	// hullCount is already 0 at this point, so every failing path leaves the caller with an empty
	// hull.
	if ( ! points || count < 3 ) { return false; }
	// Points beyond the library's maximum are ignored and do not cause a refusal.
	int n = std::min( count, (int)b2_maxPolygonVertices );

	// Weld points closer than half the slop, as the library does.
	b2Vec2 ps[b2_maxPolygonVertices];
	int tempCount = 0;
	for ( int i = 0; i < n; ++i )
	{
		if ( ! IsCoordinate( points[i] ) ) { return false; }
		b2Vec2 v = ToB2( points[i] );
		bool unique = true;
		for ( int j = 0; j < tempCount; ++j )
		{
			// Compared with each point kept so far, not just the previous one, so repeated points
			// anywhere in the list collapse into the first of them.
			if ( b2DistanceSquared( v, ps[j] ) < ( ( 0.5f * b2_linearSlop ) * ( 0.5f * b2_linearSlop ) ) )
			{
				unique = false;
				break;
			}
		}
		if ( unique ) { ps[tempCount++] = v; }
	}
	n = tempCount;
	// Welding may leave too few points: a triangle with two corners on the same spot ends here.
	if ( n < 3 ) { return false; }

	// Gift wrapping from the right-most point, as the library does; bounded so that no
	// input can make it loop.
	int i0 = 0;
	float x0 = ps[0].x;
	for ( int i = 1; i < n; ++i )
	{
		float x = ps[i].x;
		// Among equally far right points the lowest y wins, which gives a true corner to start
		// from and not a point in the middle of an edge.
		if ( x > x0 || ( x == x0 && ps[i].y < ps[i0].y ) )
		{
			i0 = i;
			x0 = x;
		}
	}
	int indexes[b2_maxPolygonVertices];
	int m = 0;
	int ih = i0;
	for ( ;; )
	{
		// A proper hull returns to its start within n steps. Rounding could keep the walk from
		// meeting it again, and this test ends that case before indexes overflows.
		if ( m >= n ) { return false; }
		indexes[m] = ih;
		int ie = 0;
		for ( int j = 1; j < n; ++j )
		{
			// The candidate is the current corner itself, which gives no direction to compare
			// with, so the next point takes its place.
			if ( ie == ih )
			{
				ie = j;
				continue;
			}
			b2Vec2 r = ps[ie] - ps[indexes[m]];
			b2Vec2 v = ps[j] - ps[indexes[m]];
			float c = b2Cross( r, v );
			// A negative cross product means point j lies to the right of the candidate direction,
			// so j is the better next corner. The hull therefore comes out counter-clockwise.
			if ( c < 0.0f ) { ie = j; }
			// Of points on one line the farthest wins, which drops those in the middle of an edge.
			// For the corners of the unit square plus its centre the walk gives (1,0), (1,1),
			// (0,1), (0,0) and leaves the centre out.
			if ( c == 0.0f && v.LengthSquared() > r.LengthSquared() ) { ie = j; }
		}
		++m;
		ih = ie;
		if ( ie == i0 ) { break; }
	}
	if ( m < 3 ) { return false; }

	b2Vec2 vs[b2_maxPolygonVertices];
	for ( int i = 0; i < m; ++i ) { vs[i] = ps[indexes[i]]; }
	// Checked in the final order, since edge lengths and area depend on which corners survived.
	if ( ! PolygonIsSound( vs, m ) ) { return false; }
	for ( int i = 0; i < m; ++i ) { hull[i] = FromB2( vs[i] ); }
	hullCount = m;
	return true;
}

// ----------------------------------------------------------------------------
// World
// ----------------------------------------------------------------------------

PhysicsKit::PhysicsKit( float gravityX, float gravityY, bool allowSleeping )
:	fWorld( new b2World( b2Vec2( IsFinite( gravityX ) ? gravityX : 0.0f, IsFinite( gravityY ) ? gravityY : 0.0f ) ) ),
	fBridge( new Bridge( *this ) ),
	fContactObserver( nullptr ),
	fJointObserver( nullptr ),
	fAllowSleeping( allowSleeping ),
	fStepCount( 0 ),
	fSleepPass( 0 ),
	fPendingSensors( false ),
	fUnsolvedJoints( 0 ),
	fIsland(),
	fStack(),
	fLayers(),
	fDoomedLayers(),
	fSteppingLayers( false )
{
	// Listeners are installed before any body can exist, so no contact or joint goes unreported.
	fWorld->SetContactListener( fBridge );
	fWorld->SetDestructionListener( fBridge );
	// Sleeping is the library's while the settings are its own, else Sleep()'s.
	fWorld->SetAllowSleeping( UsesLibrarySleep() );
}

PhysicsKit::~PhysicsKit()
{
	// The layers go first; they tell their owners that the pointers they hold are dead.
	for ( Layer* layer : fLayers )
	{
		layer->KitGone();
		delete layer;
	}
	fLayers.clear();
	fDoomedLayers.clear();
	// The library frees its objects without calling back.
	fWorld->SetContactListener( nullptr );
	// Joints are walked before bodies, while both are still alive. DestroyJoint frees the records
	// and tells the observer but leaves the library's joint in place, so GetNext stays valid.
	fWorld->SetDestructionListener( nullptr );
	for ( b2Joint* j = fWorld->GetJointList(); j; j = j->GetNext() )
	{
		DestroyJoint( j, true );
	}
	for ( b2Body* b = fWorld->GetBodyList(); b; b = b->GetNext() )
	{
		// The record goes but the body stays until the world is deleted; the zeroed pointer makes
		// Record answer null meanwhile.
		delete Record( b );
		b->GetUserData().pointer = 0;
	}
	delete fWorld;
	delete fBridge;
}

bool
PhysicsKit::IsLocked() const
{
	// Layers are stepped after the world has unlocked itself, so their phase needs its own flag to
	// hold off the same changes.
	return fSteppingLayers || fWorld->IsLocked();
}

bool
PhysicsKit::SetGravity( float x, float y )
{
	if ( ! IsMagnitude( x ) || ! IsMagnitude( y ) ) { return false; }
	fWorld->SetGravity( b2Vec2( x, y ) );
	return true;
}

PhysicsKit::Vec2
PhysicsKit::GetGravity() const
{
	return FromB2( fWorld->GetGravity() );
}

void
PhysicsKit::SetContinuous( bool on )
{
	fWorld->SetContinuousPhysics( on );
}

int
PhysicsKit::ClampIterations( int n )
{
	// Zero and negative counts become 1, and large ones stop at kMaxIterations, so a script cannot
	// stall a step with a huge number.
	return std::max( 1, std::min( n, kMaxIterations ) );
}

bool
PhysicsKit::Step( float dt, int velocityIterations, int positionIterations )
{
	// Refusing while locked also stops a listener from starting a step inside a step.
	if ( ! IsFinite( dt ) || dt > kMaxTimeStep || IsLocked() ) { return false; }
	const bool librarySleep = UsesLibrarySleep();
	// Compared on each step because the settings are shared by the process and may have changed
	// since the last one.
	if ( fWorld->GetAllowSleeping() != librarySleep )
	{
		// Switching turns every body's sleep time back to 0 on both sides.
		fWorld->SetAllowSleeping( librarySleep );
		for ( b2Body* b = fWorld->GetBodyList(); b; b = b->GetNext() )
		{
			if ( BodyRecord* r = Record( b ) ) { r->sleepTime = 0.0f; }
		}
	}
	// Has to run before the world's step, which may put bodies to sleep and so hide which joints
	// it solved. The counter skips the walk when there is nothing left to mark, and a step of no
	// length solves no joints.
	if ( fUnsolvedJoints > 0 && dt > 0.0f ) { MarkSolvedJoints(); }
	fWorld->Step( dt, ClampIterations( velocityIterations ), ClampIterations( positionIterations ) );
	++fStepCount;
	// From here on the world is unlocked again, so joints released by listeners during the step
	// can go. Layers follow, then sensor changes, which may have been asked for by either phase.
	DestroyReleasedJoints();
	StepLayers( dt );
	if ( fPendingSensors ) { ApplyPendingSensors(); }
	if ( dt > 0.0f && ! librarySleep ) { Sleep( dt ); }
	return true;
}

// The library's sleeping uses its built-in time to sleep and tolerances: it serves while
// the settings have those values (and sleeping is allowed); once a game changes them the
// kit's own pass takes over.
bool
PhysicsKit::UsesLibrarySleep() const
{
	// The library's values are floats worked out in float arithmetic: the same within
	// rounding counts as the same.
	auto same = []( double setting, float library ) { return std::fabs( setting - library ) <= 1.0e-6 * library; };
	// A setting of 0.5 matches the library's half second, while 0.51 differs by far more than one
	// part in a million and hands sleeping to the kit's pass. With sleeping disallowed the
	// library's is off, and Sleep returns at once.
	return fAllowSleeping && same( sSettings[kTimeToSleep], b2_timeToSleep )
		&& same( sSettings[kLinearSleepTolerance], b2_linearSleepTolerance )
		&& same( sSettings[kAngularSleepTolerance], b2_angularSleepTolerance );
}

void
PhysicsKit::ApplySensor( b2Body* body, bool on )
{
	for ( b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext() )
	{
		// Fixtures that already have the flag are left alone, which spares their contacts a
		// needless new filtering.
		if ( f->IsSensor() != on )
		{
			f->SetSensor( on );
			// Its contacts, judged with the old flag, are judged again before they are solved.
			f->Refilter();
		}
	}
}

void
PhysicsKit::ApplyPendingSensors()
{
	// Cleared first, so the flag stands for requests made after this walk began.
	fPendingSensors = false;
	for ( b2Body* b = fWorld->GetBodyList(); b; b = b->GetNext() )
	{
		BodyRecord* r = Record( b );
		if ( r && r->pendingSensor >= 0 )
		{
			ApplySensor( b, 0 != r->pendingSensor );
			r->pendingSensor = -1;
		}
	}
}

// The library's island rule with the settings of the moment: bodies joined by touching
// contacts or joints (static bodies do not join) sleep together once every one of them has
// rested below the tolerances for the time to sleep.
void
PhysicsKit::Sleep( float dt )
{
	if ( ! fAllowSleeping ) { return; }
	const float linear = (float)sSettings[kLinearSleepTolerance];
	const float angular = (float)sSettings[kAngularSleepTolerance];
	const float timeToSleep = (float)sSettings[kTimeToSleep];

	for ( b2Body* b = fWorld->GetBodyList(); b; b = b->GetNext() )
	{
		BodyRecord* r = Record( b );
		if ( ! r || b2_staticBody == b->GetType() ) { continue; }
		if ( ! b->IsAwake() || ! b->IsEnabled() )
		{
			r->sleepTime = 0.0f;
			continue;
		}
		float w = b->GetAngularVelocity();
		const b2Vec2& v = b->GetLinearVelocity();
		// Squares are compared, which takes care of negative spin and avoids a square root. Any
		// motion above a tolerance starts the count over; a body that may not sleep stays at 0 and
		// so keeps its whole island awake.
		if ( ! b->IsSleepingAllowed() || w * w > angular * angular || b2Dot( v, v ) > linear * linear )
		{
			r->sleepTime = 0.0f;
		}
		else
		{
			// With a time to sleep of 1 second and steps of 0.25 the body qualifies on its fourth
			// quiet step in a row.
			r->sleepTime += dt;
		}
	}

	// A new number makes all bodies count as unvisited. New records start with pass 0, and the
	// increment comes before the first use, so they are not mistaken for visited ones.
	++fSleepPass;
	for ( b2Body* seed = fWorld->GetBodyList(); seed; seed = seed->GetNext() )
	{
		BodyRecord* r = Record( seed );
		if ( ! r || r->pass == fSleepPass || b2_staticBody == seed->GetType() || ! seed->IsAwake() || ! seed->IsEnabled() )
		{
			continue;
		}
		fIsland.clear();
		fStack.clear();
		// Marked when pushed, not when popped, so that a body reached by several contacts enters
		// the stack just once.
		r->pass = fSleepPass;
		fStack.push_back( seed );
		float minSleepTime = std::numeric_limits< float >::max();
		while ( ! fStack.empty() )
		{
			b2Body* b = fStack.back();
			fStack.pop_back();
			fIsland.push_back( b );
			BodyRecord* br = Record( b );
			// The island is as rested as its most restless member: times of 0.6, 0.7 and 0.1 give
			// 0.1, and with 0.5 needed none of the three sleeps.
			minSleepTime = std::min( minSleepTime, br ? br->sleepTime : 0.0f );
			for ( b2ContactEdge* ce = b->GetContactList(); ce; ce = ce->next )
			{
				b2Contact* c = ce->contact;
				// A contact that pushes nothing does not tie bodies together, so sensors, disabled
				// contacts and pairs whose bounds merely overlap are left out.
				if ( ! c->IsTouching() || ! c->IsEnabled() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor() )
				{
					continue;
				}
				b2Body* other = ce->other;
				BodyRecord* o = Record( other );
				// Stopping at static bodies keeps everything that stands on the same floor from
				// becoming one island.
				if ( ! o || o->pass == fSleepPass || b2_staticBody == other->GetType() ) { continue; }
				o->pass = fSleepPass;
				fStack.push_back( other );
			}
			// Joints join bodies even when these do not touch, so a pendulum and what it hangs
			// from rest together unless one is static.
			for ( b2JointEdge* je = b->GetJointList(); je; je = je->next )
			{
				b2Body* other = je->other;
				BodyRecord* o = Record( other );
				if ( ! o || o->pass == fSleepPass || b2_staticBody == other->GetType() ) { continue; }
				o->pass = fSleepPass;
				fStack.push_back( other );
			}
		}
		if ( minSleepTime >= timeToSleep )
		{
			for ( b2Body* b : fIsland )
			{
				b->SetAwake( false );
				// Reset so that the body, once woken, has to rest for the full time again.
				if ( BodyRecord* br = Record( b ) ) { br->sleepTime = 0.0f; }
			}
		}
	}
}

bool
PhysicsKit::RayCast( Vec2 p1, Vec2 p2, U16 categoryMask, RayObserver& observer ) const
{
	if ( ! IsCoordinate( p1 ) || ! IsCoordinate( p2 ) ) { return false; }
	b2Vec2 a = ToB2( p1 ), b = ToB2( p2 );
	// The library needs a direction to cast along, so a ray without length is refused.
	if ( !( ( b - a ).LengthSquared() > 0.0f ) ) { return false; }

	class Callback : public b2RayCastCallback
	{
		public:
			Callback( U16 mask, RayObserver& o ) : fMask( mask ), fObserver( o ) {}
			float ReportFixture( b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction ) override
			{
				// Returning -1 tells the library to carry on as if this fixture were not there.
				// Otherwise the observer's answer from Hit goes back unchanged and steers the rest
				// of the cast.
				if ( 0 == ( fixture->GetFilterData().categoryBits & fMask ) ) { return -1.0f; }
				return fObserver.Hit( fixture, FromB2( point ), FromB2( normal ), fraction );
			}
		private:
			U16 fMask;
			RayObserver& fObserver;
	};
	Callback callback( categoryMask, observer );
	fWorld->RayCast( &callback, a, b );
	return true;
}

// ----------------------------------------------------------------------------
// Bodies
// ----------------------------------------------------------------------------

PhysicsKit::BodyRecord*
PhysicsKit::Record( const b2Body* body )
{
	// The cast away from const is needed because the library's accessor is not const. A zeroed
	// pointer comes out as null, which callers test for.
	return reinterpret_cast< BodyRecord* >( const_cast< b2Body* >( body )->GetUserData().pointer );
}

b2Body*
PhysicsKit::CreateBody( BodyType type, float x, float y, float angle, void* userData )
{
	if ( IsLocked() || ! IsCoordinate( x ) || ! IsCoordinate( y ) || ! IsFinite( angle ) ) { return nullptr; }
	b2BodyDef def;
	// Any type other than static or kinematic becomes dynamic.
	def.type = kStaticBody == type ? b2_staticBody : ( kKinematicBody == type ? b2_kinematicBody : b2_dynamicBody );
	def.position.Set( x, y );
	def.angle = angle;
	// No rest time, no pass and no postponed sensor flag. The record exists before the body so
	// that its address can go into the definition.
	BodyRecord* record = new BodyRecord{ userData, 0.0f, 0, -1 };
	def.userData.pointer = reinterpret_cast< uintptr_t >( record );
	b2Body* body = fWorld->CreateBody( &def );
	if ( ! body ) { delete record; }
	return body;
}

bool
PhysicsKit::DestroyBody( b2Body* body )
{
	if ( ! body || IsLocked() ) { return false; }
	BodyRecord* record = Record( body );
	// A gear keeps pointers into the joints it couples: it goes before them.
	std::vector< b2Joint* > joints;
	// The joints are copied out first, because destroying a gear unlinks its edges from the very
	// list being walked.
	for ( b2JointEdge* je = body->GetJointList(); je; je = je->next ) { joints.push_back( je->joint ); }
	for ( b2Joint* j : joints ) { DestroyGearsOn( j ); }
	// Layers drop what they hold of the body while it is still valid.
	for ( Layer* layer : fLayers ) { layer->ForgetBody( body ); }
	fWorld->DestroyBody( body );
	// Freed after the body, since the library ends the body's contacts while destroying it and
	// those callbacks look up the user data through the record.
	delete record;
	return true;
}

b2Body*
PhysicsKit::GetBodyList() const
{
	return fWorld->GetBodyList();
}

b2Body*
PhysicsKit::GetNext( b2Body* body )
{
	return body ? body->GetNext() : nullptr;
}

int
PhysicsKit::GetBodyCount() const
{
	return fWorld->GetBodyCount();
}

void*
PhysicsKit::GetUserData( const b2Body* body )
{
	BodyRecord* r = body ? Record( body ) : nullptr;
	// Null can mean that there is no body, no record or that the caller stored null; the three are
	// not told apart.
	return r ? r->userData : nullptr;
}

void
PhysicsKit::SetUserData( b2Body* body, void* userData )
{
	if ( BodyRecord* r = body ? Record( body ) : nullptr ) { r->userData = userData; }
}

PhysicsKit::Vec2
PhysicsKit::GetPosition( const b2Body* body )
{
	return FromB2( body->GetPosition() );
}

float
PhysicsKit::GetAngle( const b2Body* body )
{
	return body->GetAngle();
}

bool
PhysicsKit::SetTransform( b2Body* body, float x, float y, float angle )
{
	// The library does not allow moving a body during its step, so a listener that tries gets
	// false and must do it later.
	if ( ! body || IsLocked() || ! IsCoordinate( x ) || ! IsCoordinate( y ) || ! IsFinite( angle ) ) { return false; }
	body->SetTransform( b2Vec2( x, y ), angle );
	return true;
}

PhysicsKit::BodyType
PhysicsKit::GetType( const b2Body* body )
{
	switch ( body->GetType() )
	{
		case b2_staticBody: return kStaticBody;
		case b2_kinematicBody: return kKinematicBody;
		default: return kDynamicBody;
	}
}

bool
PhysicsKit::SetType( b2Body* body, BodyType type )
{
	if ( ! body || IsLocked() ) { return false; }
	b2BodyType t = kStaticBody == type ? b2_staticBody : ( kKinematicBody == type ? b2_kinematicBody : b2_dynamicBody );
	// The new type is judged before it is set: a kinematic body with unsound fixtures is accepted
	// as it is but may not turn dynamic.
	if ( ! MassIsSound( body, nullptr, 0.0f, t, body->IsFixedRotation() ) ) { return false; }
	body->SetType( t );
	return true;
}

bool
PhysicsKit::IsAwake( const b2Body* body )
{
	return body->IsAwake();
}

void
PhysicsKit::SetAwake( b2Body* body, bool awake )
{
	body->SetAwake( awake );
}

PhysicsKit::Vec2
PhysicsKit::GetLinearVelocity( const b2Body* body )
{
	return FromB2( body->GetLinearVelocity() );
}

int
PhysicsKit::GetFixtureCount( const b2Body* body )
{
	// Counted by walking the list, so the cost grows with the number of fixtures.
	int n = 0;
	for ( const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext() ) { ++n; }
	return n;
}

bool
PhysicsKit::IsEnabled( const b2Body* body )
{
	return body->IsEnabled();
}

bool
PhysicsKit::SetEnabled( b2Body* body, bool enabled )
{
	// Enabling and disabling adds or removes the body's collision proxies, which cannot be done
	// while the world is locked.
	if ( ! body || IsLocked() ) { return false; }
	body->SetEnabled( enabled );
	return true;
}

bool
PhysicsKit::IsBullet( const b2Body* body )
{
	return body->IsBullet();
}

void
PhysicsKit::SetBullet( b2Body* body, bool on )
{
	body->SetBullet( on );
}

bool
PhysicsKit::IsSleepingAllowed( const b2Body* body )
{
	return body->IsSleepingAllowed();
}

void
PhysicsKit::SetSleepingAllowed( b2Body* body, bool on )
{
	body->SetSleepingAllowed( on );
}

bool
PhysicsKit::IsFixedRotation( const b2Body* body )
{
	return body->IsFixedRotation();
}

bool
PhysicsKit::SetFixedRotation( b2Body* body, bool on )
{
	if ( ! body || IsLocked() ) { return false; }
	// Passes the wanted flag and not the current one, because letting a body rotate again is what
	// brings the inertia test into play.
	if ( ! MassIsSound( body, nullptr, 0.0f, body->GetType(), on ) ) { return false; }
	body->SetFixedRotation( on );
	return true;
}

float
PhysicsKit::GetAngularVelocity( const b2Body* body )
{
	return body->GetAngularVelocity();
}

bool
PhysicsKit::SetAngularVelocity( b2Body* body, float w )
{
	// A refused value leaves the previous velocity in force; the same holds for the other setters
	// that return false.
	if ( ! IsMagnitude( w ) ) { return false; }
	body->SetAngularVelocity( w );
	return true;
}

bool
PhysicsKit::SetLinearVelocity( b2Body* body, Vec2 v )
{
	if ( ! IsMagnitude( v ) ) { return false; }
	body->SetLinearVelocity( ToB2( v ) );
	return true;
}

float
PhysicsKit::GetLinearDamping( const b2Body* body )
{
	return body->GetLinearDamping();
}

bool
PhysicsKit::SetLinearDamping( b2Body* body, float value )
{
	// A negative damping would speed the body up, so it is refused; 0 is allowed and means none.
	if ( ! IsMagnitude( value ) || value < 0.0f ) { return false; }
	body->SetLinearDamping( value );
	return true;
}

float
PhysicsKit::GetAngularDamping( const b2Body* body )
{
	return body->GetAngularDamping();
}

bool
PhysicsKit::SetAngularDamping( b2Body* body, float value )
{
	if ( ! IsMagnitude( value ) || value < 0.0f ) { return false; }
	body->SetAngularDamping( value );
	return true;
}

float
PhysicsKit::GetGravityScale( const b2Body* body )
{
	return body->GetGravityScale();
}

bool
PhysicsKit::SetGravityScale( b2Body* body, float value )
{
	if ( ! IsMagnitude( value ) ) { return false; }
	body->SetGravityScale( value );
	return true;
}

float
PhysicsKit::GetMass( const b2Body* body )
{
	return body->GetMass();
}

float
PhysicsKit::GetInertia( const b2Body* body )
{
	return body->GetInertia();
}

bool
PhysicsKit::ResetMassData( b2Body* body )
{
	if ( ! body || IsLocked() ) { return false; }
	// The library's recomputation expects a positive inertia, so the same sum is tried here first.
	if ( ! MassIsSound( body, nullptr, 0.0f, body->GetType(), body->IsFixedRotation() ) ) { return false; }
	body->ResetMassData();
	return true;
}

PhysicsKit::Vec2
PhysicsKit::GetWorldCenter( const b2Body* body )
{
	return FromB2( body->GetWorldCenter() );
}

PhysicsKit::Vec2
PhysicsKit::GetLocalCenter( const b2Body* body )
{
	return FromB2( body->GetLocalCenter() );
}

PhysicsKit::Vec2
PhysicsKit::GetWorldVector( const b2Body* body, Vec2 local )
{
	// A vector is rotated by the body's angle only, whereas GetWorldPoint also adds its position.
	// Turned by a quarter, (1, 0) becomes (0, 1) wherever the body is.
	return FromB2( body->GetWorldVector( ToB2( local ) ) );
}

PhysicsKit::Vec2
PhysicsKit::GetWorldPoint( const b2Body* body, Vec2 local )
{
	return FromB2( body->GetWorldPoint( ToB2( local ) ) );
}

PhysicsKit::Vec2
PhysicsKit::GetLinearVelocityFromWorldPoint( const b2Body* body, Vec2 point )
{
	return FromB2( body->GetLinearVelocityFromWorldPoint( ToB2( point ) ) );
}

bool
PhysicsKit::ApplyForce( b2Body* body, Vec2 force, Vec2 point )
{
	// Static and kinematic bodies do not respond to forces, and the false result lets the caller
	// know. The last argument of the call below wakes a sleeping body, which would otherwise
	// ignore the force.
	if ( b2_dynamicBody != body->GetType() || ! IsMagnitude( force ) || ! IsCoordinate( point ) ) { return false; }
	body->ApplyForce( ToB2( force ), ToB2( point ), true );
	return true;
}

bool
PhysicsKit::ApplyTorque( b2Body* body, float torque )
{
	if ( b2_dynamicBody != body->GetType() || ! IsMagnitude( torque ) ) { return false; }
	body->ApplyTorque( torque, true );
	return true;
}

bool
PhysicsKit::ApplyLinearImpulse( b2Body* body, Vec2 impulse, Vec2 point )
{
	if ( b2_dynamicBody != body->GetType() || ! IsMagnitude( impulse ) || ! IsCoordinate( point ) ) { return false; }
	// An impulse changes the velocity at once, whereas a force acts over the next step; a mass of
	// 2 pushed through its centre with an impulse of 6 gains a speed of 3.
	body->ApplyLinearImpulse( ToB2( impulse ), ToB2( point ), true );
	return true;
}

void
PhysicsKit::SetSensor( b2Body* body, bool on )
{
	if ( ! body ) { return; }
	if ( IsLocked() )
	{
		if ( BodyRecord* r = Record( body ) )
		{
			// Inside a callback just the wish is noted, and Step applies it at the end. A second
			// call before then replaces the first, so the last one wins.
			r->pendingSensor = on ? 1 : 0;
			fPendingSensors = true;
		}
		return;
	}
	ApplySensor( body, on );
}

// ----------------------------------------------------------------------------
// Fixtures
// ----------------------------------------------------------------------------

bool
PhysicsKit::CanChange( const b2Body* body ) const
{
	return body && ! IsLocked();
}

b2Fixture*
PhysicsKit::AddShape( b2Body* body, const FixtureSettings& settings, const b2Shape& shape )
{
	// Both entry conditions and settings are checked here once, so the shape builders below only
	// need to vet their own geometry.
	if ( ! CanChange( body ) || ! IsMagnitude( settings.friction ) || ! IsMagnitude( settings.restitution )
		|| ! IsMagnitude( settings.density ) || settings.density < 0.0f )
	{
		return nullptr;
	}
	// A shape without density leaves the body's mass as it is, so the mass check is skipped for
	// it.
	if ( settings.density > 0.0f
		&& ! MassIsSound( body, &shape, settings.density, body->GetType(), body->IsFixedRotation() ) )
	{
		return nullptr;
	}
	b2FixtureDef def;
	def.shape = &shape;
	def.friction = settings.friction;
	def.restitution = settings.restitution;
	// Just the starting value; PreSolve puts the current setting on the contact again before each
	// solve.
	def.restitutionThreshold = (float)sSettings[kVelocityThreshold];
	def.density = settings.density;
	def.isSensor = settings.isSensor;
	def.filter.categoryBits = settings.filter.categoryBits;
	def.filter.maskBits = settings.filter.maskBits;
	def.filter.groupIndex = settings.filter.groupIndex;
	def.userData.pointer = settings.element;
	// The library clones the shape, so callers may pass one that lives on their stack.
	return body->CreateFixture( &def );
}

b2Fixture*
PhysicsKit::AddCircle( b2Body* body, const FixtureSettings& settings, float radius, Vec2 center )
{
	if ( ! IsCoordinate( radius ) || ! IsCoordinate( center ) ) { return nullptr; }
	b2CircleShape circle;
	// A negative radius stands for a default of 0.0625 metres, while 0 is kept: -1 gives 0.0625, 0
	// gives a circle of no size.
	circle.m_radius = radius < 0.0f ? 0.0625f : radius;
	circle.m_p = ToB2( center );
	return AddShape( body, settings, circle );
}

b2Fixture*
PhysicsKit::AddBox( b2Body* body, const FixtureSettings& settings, float hx, float hy, Vec2 center, float angle )
{
	if ( ! IsCoordinate( hx ) || ! IsCoordinate( hy ) || ! IsCoordinate( center ) || ! IsFinite( angle ) || hx <= 0.0f || hy <= 0.0f )
	{
		return nullptr;
	}
	b2PolygonShape box;
	box.SetAsBox( hx, hy, ToB2( center ), angle );
	// Positive half sizes can still be too small for an edge or the area to exceed epsilon, and
	// this is where such a box is stopped.
	if ( ! PolygonIsSound( box.m_vertices, box.m_count ) ) { return nullptr; }
	return AddShape( body, settings, box );
}

b2Fixture*
PhysicsKit::AddPolygon( b2Body* body, const FixtureSettings& settings, const Vec2* points, int count )
{
	Vec2 hull[kMaxPolygonPoints];
	int n = 0;
	// PolygonSet hands on a welded, convex and counter-clockwise hull, so the library's own Set
	// gets input it accepts. A concave outline is thereby filled out to its hull.
	if ( ! PolygonSet( points, count, hull, n ) ) { return nullptr; }
	b2Vec2 vs[b2_maxPolygonVertices];
	for ( int i = 0; i < n; ++i ) { vs[i] = ToB2( hull[i] ); }
	b2PolygonShape polygon;
	polygon.Set( vs, n );
	return AddShape( body, settings, polygon );
}

int
PhysicsKit::AddChain( b2Body* body, const FixtureSettings& settings, const Vec2* points, int count, bool loop )
{
	if ( ! CanChange( body ) || ! points || count <= 0 ) { return 0; }
	// Merge points the library would take as coincident.
	const float slop2 = b2_linearSlop * b2_linearSlop;
	std::vector< b2Vec2 > vs;
	vs.reserve( count );
	for ( int i = 0; i < count; ++i )
	{
		if ( ! IsCoordinate( points[i] ) ) { return 0; }
		b2Vec2 v = ToB2( points[i] );
		// Compared with the last kept point, so many tiny steps still yield a new vertex once they
		// add up to more than the slop.
		if ( vs.empty() || b2DistanceSquared( vs.back(), v ) > slop2 ) { vs.push_back( v ); }
	}
	if ( loop )
	{
		// A loop that repeats its first point at the end would have a link without length: A, B,
		// C, A becomes A, B, C. The last link then closes from C to A.
		while ( vs.size() > 1 && !( b2DistanceSquared( vs.back(), vs.front() ) > slop2 ) ) { vs.pop_back(); }
	}
	int n = (int)vs.size();
	// A loop needs three distinct points and an open chain two; anything less makes no fixtures.
	if ( n < ( loop ? 3 : 2 ) ) { return 0; }

	int made = 0;
	// Four points make three links, or four when looped. Each link is a fixture of its own, and
	// all of them carry the same element.
	int segments = loop ? n : n - 1;
	for ( int i = 0; i < segments; ++i )
	{
		b2EdgeShape edge;
		edge.SetTwoSided( vs[i], vs[( i + 1 ) % n] );
		// A refused link is just not counted and the ones made before it stay, so the result may
		// be smaller than the number of segments.
		if ( AddShape( body, settings, edge ) ) { ++made; }
	}
	return made;
}

uintptr_t
PhysicsKit::GetElement( const b2Fixture* fixture )
{
	return fixture ? const_cast< b2Fixture* >( fixture )->GetUserData().pointer : 0;
}

b2Body*
PhysicsKit::GetBody( const b2Fixture* fixture )
{
	return fixture ? const_cast< b2Fixture* >( fixture )->GetBody() : nullptr;
}

// ----------------------------------------------------------------------------
// Contacts
// ----------------------------------------------------------------------------

void
PhysicsKit::GetContactInfo( b2Contact* contact, ContactInfo& info )
{
	b2Fixture* a = contact->GetFixtureA();
	b2Fixture* b = contact->GetFixtureB();
	info.object1 = GetUserData( a->GetBody() );
	info.object2 = GetUserData( b->GetBody() );
	info.element1 = a->GetUserData().pointer;
	info.element2 = b->GetUserData().pointer;
	const b2Manifold* m = contact->GetManifold();
	// Clamped to the two places in the info arrays. A count of 0 is normal, for instance for
	// sensors, which have no contact points.
	info.pointCount = std::max( 0, std::min( m->pointCount, 2 ) );
	b2WorldManifold wm;
	// The world points are worked out just when there are any; otherwise wm stays unset and the
	// loop below does not read it.
	if ( info.pointCount > 0 ) { contact->GetWorldManifold( &wm ); }
	for ( int i = 0; i < 2; ++i )
	{
		bool has = i < info.pointCount;
		// These come straight from the manifold, in the frame the library uses there; the next
		// line gives the same points in world coordinates. Unused places are zeroed.
		info.localPoints[i] = has ? FromB2( m->points[i].localPoint ) : Vec2{ 0.0f, 0.0f };
		info.worldPoints[i] = has ? FromB2( wm.points[i] ) : Vec2{ 0.0f, 0.0f };
	}
}

bool
PhysicsKit::IsTouching( const b2Contact* contact )
{
	return contact->IsTouching();
}

bool
PhysicsKit::IsEnabled( const b2Contact* contact )
{
	return contact->IsEnabled();
}

void
PhysicsKit::SetEnabled( b2Contact* contact, bool on )
{
	// The library enables a contact again on each update, so switching it off lasts for the
	// current step and has to be repeated in every PreSolve.
	contact->SetEnabled( on );
}

float
PhysicsKit::GetFriction( const b2Contact* contact )
{
	return contact->GetFriction();
}

float
PhysicsKit::GetRestitution( const b2Contact* contact )
{
	return contact->GetRestitution();
}

float
PhysicsKit::GetTangentSpeed( const b2Contact* contact )
{
	return contact->GetTangentSpeed();
}

bool
PhysicsKit::SetFriction( b2Contact* contact, float value )
{
	// A rejected value leaves the contact's mixed friction as the library worked it out.
	if ( ! IsMagnitude( value ) ) { return false; }
	contact->SetFriction( value );
	return true;
}

bool
PhysicsKit::SetRestitution( b2Contact* contact, float value )
{
	if ( ! IsMagnitude( value ) ) { return false; }
	contact->SetRestitution( value );
	return true;
}

bool
PhysicsKit::SetTangentSpeed( b2Contact* contact, float value )
{
	if ( ! IsMagnitude( value ) ) { return false; }
	contact->SetTangentSpeed( value );
	return true;
}

} // namespace Rtt

// ----------------------------------------------------------------------------
// Joints
// ----------------------------------------------------------------------------

namespace Rtt
{

// What the library's joints do not keep: the user data, whether the joint was released,
// and the frequency and damping ratio that its stiffness and damping were made from.
struct PhysicsKit::JointRecord
{
	void* userData;
	// Set by ReleaseJoint; the joint lives on until DestroyReleasedJoints runs after the next
	// world step.
	bool released;
	// The library has one type for both kinds, so this flag is how GetJointType tells a rope from
	// a distance joint.
	bool rope;
	bool solved; // a step has solved it: its reaction can be read
	float frequency;
	float dampingRatio;
};

PhysicsKit::JointRecord*
PhysicsKit::Record( const b2Joint* joint )
{
	return reinterpret_cast< JointRecord* >( const_cast< b2Joint* >( joint )->GetUserData().pointer );
}

namespace
{

bool
NormalizedAxis( PhysicsKit::Vec2 axis, bool normalize, b2Vec2& out )
{
	out = b2Vec2( axis.x, axis.y );
	float length = out.Length();
	// The negated comparison also rejects NaN. An axis of (3, 4) has length 5 and becomes (0.6,
	// 0.8) when normalized; otherwise it is passed on as (3, 4).
	if ( !( length >= b2_epsilon ) ) { return false; }
	if ( normalize ) { out *= 1.0f / length; }
	return true;
}

// Stiffness and damping of a spring of the given frequency between the joint's bodies.
void
LinearSpring( b2Joint* joint, float frequency, float ratio, float& stiffness, float& damping )
{
	// The result depends on the masses of the two bodies, so the same frequency gives a stiffer
	// spring between heavier ones.
	b2LinearStiffness( stiffness, damping, frequency, ratio, joint->GetBodyA(), joint->GetBodyB() );
}

void
AngularSpring( b2Joint* joint, float frequency, float ratio, float& stiffness, float& damping )
{
	b2AngularStiffness( stiffness, damping, frequency, ratio, joint->GetBodyA(), joint->GetBodyB() );
}

// A distance joint without a spring holds its length; with one it only springs.
template< typename Record >
void
SetDistanceRange( b2DistanceJoint* joint, const Record* record )
{
	if ( record && record->frequency > 0.0f )
	{
		joint->SetMinLength( 0.0f );
		joint->SetMaxLength( std::numeric_limits< float >::max() );
	}
	else
	{
		// The library clamps each bound to the other: open the range first.
		joint->SetMaxLength( std::numeric_limits< float >::max() );
		// Going from a fixed length of 5 to 8, the lower bound would stick at the old upper bound
		// of 5 if the range had not been opened above.
		joint->SetMinLength( joint->GetLength() );
		joint->SetMaxLength( joint->GetLength() );
	}
}

} // namespace

b2Joint*
PhysicsKit::CreateJoint( const JointSpec& spec, void* userData, JointError& error )
{
	// Set up front so that the plain returns below report a refusal; a more exact reason or
	// success replaces it later.
	error = kJointRefused;
	if ( IsLocked() || ! spec.bodyA || ! spec.bodyB || spec.bodyA == spec.bodyB ) { return nullptr; }
	const Vec2 points[] = { spec.anchorA, spec.anchorB, spec.groundA, spec.groundB, spec.axis };
	// All five points are checked whatever the kind of joint, so fields a kind does not use must
	// still hold valid numbers.
	for ( const Vec2& p : points ) { if ( ! IsCoordinate( p ) ) { return nullptr; } }
	if ( ! IsMagnitude( spec.ratio ) ) { return nullptr; }

	const b2Vec2 a = ToB2( spec.anchorA ), b = ToB2( spec.anchorB );
	float frequency = 0.0f, dampingRatio = 0.0f;
	b2Joint* joint = nullptr;
	switch ( spec.type )
	{
		case kPivotJoint:
		{
			b2RevoluteJointDef def;
			def.Initialize( spec.bodyA, spec.bodyB, a );
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kPistonJoint:
		case kWheelJoint:
		{
			b2Vec2 axis;
			// A piston's axis is made a unit vector in any case, a wheel's just when the caller
			// asks for it.
			if ( ! NormalizedAxis( spec.axis, kPistonJoint == spec.type || spec.normalizeAxis, axis ) )
			{
				error = kJointZeroAxis;
				return nullptr;
			}
			if ( kPistonJoint == spec.type )
			{
				b2PrismaticJointDef def;
				def.Initialize( spec.bodyA, spec.bodyB, a, axis );
				joint = fWorld->CreateJoint( &def );
			}
			else
			{
				b2WheelJointDef def;
				def.Initialize( spec.bodyA, spec.bodyB, a, axis );
				// The wheel starts with a spring of 2 Hz and damping ratio 0.7. Both go into the
				// record, so that changing one of them later can recompute the stiffness with the
				// other.
				frequency = 2.0f;
				dampingRatio = 0.7f;
				b2LinearStiffness( def.stiffness, def.damping, frequency, dampingRatio, spec.bodyA, spec.bodyB );
				joint = fWorld->CreateJoint( &def );
			}
			break;
		}
		case kDistanceJoint:
		{
			// Rigid until it gets a spring frequency.
			b2DistanceJointDef def;
			def.Initialize( spec.bodyA, spec.bodyB, a, b );
			def.minLength = def.maxLength = def.length;
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kRopeJoint:
		{
			// A distance joint that only keeps the bodies from going further apart.
			b2DistanceJointDef def;
			def.bodyA = spec.bodyA;
			def.bodyB = spec.bodyB;
			// Unlike the other kinds, a rope takes its anchors in the bodies' own coordinates.
			def.localAnchorA = a;
			def.localAnchorB = b;
			float length = ( spec.bodyB->GetPosition() - spec.bodyA->GetPosition() ).Length();
			// The longest reach is the present distance between the two body positions, and at
			// least the slop: bodies 4 metres apart get a rope of 4.
			def.maxLength = def.length = std::max( length, b2_linearSlop );
			def.minLength = 0.0f;
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kPulleyJoint:
		{
			// A ratio of 0 has its own error code, whereas a negative one such as -2 passes this
			// test and is refused by the next.
			if ( !( std::fabs( spec.ratio ) > b2_epsilon ) )
			{
				error = kJointZeroRatio;
				return nullptr;
			}
			if ( !( spec.ratio > b2_epsilon ) ) { return nullptr; }
			b2PulleyJointDef def;
			def.Initialize( spec.bodyA, spec.bodyB, ToB2( spec.groundA ), ToB2( spec.groundB ), a, b, spec.ratio );
			// Overrides the default of joined bodies passing through each other.
			def.collideConnected = true;
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kTouchJoint:
		{
			b2MouseJointDef def;
			def.bodyA = spec.bodyA;
			def.bodyB = spec.bodyB;
			def.target = a;
			// The pull is limited in proportion to the body's mass, so a body of mass 2 gets at
			// most 2000 and light and heavy bodies follow alike.
			def.maxForce = 1000.0f * spec.bodyB->GetMass();
			frequency = 5.0f;
			dampingRatio = 0.7f;
			b2LinearStiffness( def.stiffness, def.damping, frequency, dampingRatio, spec.bodyA, spec.bodyB );
			// Woken so that it reacts to the pull at once; its rest time starts over for the kit's
			// sleep pass.
			spec.bodyB->SetAwake( true );
			if ( BodyRecord* r = Record( spec.bodyB ) ) { r->sleepTime = 0.0f; }
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kGearJoint:
		{
			const b2Joint* joints[] = { spec.joint1, spec.joint2 };
			for ( const b2Joint* j : joints )
			{
				JointType t = j ? GetJointType( j ) : kNoJoint;
				// A gear couples two pivots or pistons in any mix. One that has been released is
				// turned down, as it would be destroyed after the next step and take the gear with
				// it.
				if ( ( kPivotJoint != t && kPistonJoint != t ) || ! Record( j ) || Record( j )->released )
				{
					error = kJointBadGear;
					return nullptr;
				}
				// The library drives the second body of each coupled joint: it must move.
				if ( b2_dynamicBody != const_cast< b2Joint* >( j )->GetBodyB()->GetType() ) { return nullptr; }
			}
			b2GearJointDef def;
			def.bodyA = spec.bodyA;
			def.bodyB = spec.bodyB;
			def.joint1 = spec.joint1;
			def.joint2 = spec.joint2;
			def.ratio = spec.ratio;
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kWeldJoint:
		{
			b2WeldJointDef def;
			def.Initialize( spec.bodyA, spec.bodyB, a );
			joint = fWorld->CreateJoint( &def );
			break;
		}
		case kFrictionJoint:
		{
			b2FrictionJointDef def;
			def.Initialize( spec.bodyA, spec.bodyB, a );
			joint = fWorld->CreateJoint( &def );
			break;
		}
		default:
			return nullptr;
	}
	if ( ! joint ) { return nullptr; }
	// Made after the joint, so no failing path above has a record to free. Every new joint counts
	// as unsolved until MarkSolvedJoints or DestroyJoint takes it off the count.
	JointRecord* record = new JointRecord{ userData, false, kRopeJoint == spec.type, false, frequency, dampingRatio };
	++fUnsolvedJoints;
	joint->GetUserData().pointer = reinterpret_cast< uintptr_t >( record );
	error = kJointMade;
	return joint;
}

PhysicsKit::JointType
PhysicsKit::GetJointType( const b2Joint* joint )
{
	switch ( joint->GetType() )
	{
		case e_revoluteJoint: return kPivotJoint;
		case e_prismaticJoint: return kPistonJoint;
		case e_distanceJoint:
			return Record( joint ) && Record( joint )->rope ? kRopeJoint : kDistanceJoint;
		case e_pulleyJoint: return kPulleyJoint;
		case e_mouseJoint: return kTouchJoint;
		case e_gearJoint: return kGearJoint;
		case e_wheelJoint: return kWheelJoint;
		case e_weldJoint: return kWeldJoint;
		case e_frictionJoint: return kFrictionJoint;
		default: return kNoJoint;
	}
}

void*
PhysicsKit::GetUserData( const b2Joint* joint )
{
	JointRecord* r = Record( joint );
	return r ? r->userData : nullptr;
}

void
PhysicsKit::SetUserData( b2Joint* joint, void* userData )
{
	if ( JointRecord* r = Record( joint ) ) { r->userData = userData; }
}

b2Joint*
PhysicsKit::GetGearJoint( const b2Joint* joint, int which )
{
	if ( e_gearJoint != joint->GetType() ) { return nullptr; }
	b2GearJoint* gear = static_cast< b2GearJoint* >( const_cast< b2Joint* >( joint ) );
	// Any value of which other than 1 selects the second joint.
	return 1 == which ? gear->GetJoint1() : gear->GetJoint2();
}

void
PhysicsKit::ReleaseJoint( b2Joint* joint )
{
	if ( JointRecord* r = Record( joint ) )
	{
		// Dropping the user data means that the owner, who asked for the release, is not told
		// again when the joint really goes.
		r->userData = nullptr;
		r->released = true;
	}
}

void
PhysicsKit::DestroyJoint( b2Joint* joint, bool notify )
{
	JointRecord* r = Record( joint );
	if ( ! r ) { return; }
	// Detached before the observer is called, so a nested call finds no record and returns, and
	// the record is freed once.
	joint->GetUserData().pointer = 0;
	// A joint that no step ever solved is still on the count and has to be taken off here.
	if ( ! r->solved ) { --fUnsolvedJoints; }
	if ( notify && r->userData && fJointObserver ) { fJointObserver->JointDestroyed( joint, r->userData ); }
	delete r;
}

void
PhysicsKit::DestroyGearsOn( b2Joint* joint )
{
	b2Joint* j = fWorld->GetJointList();
	while ( j )
	{
		// Read before the gear is destroyed, because its own link is gone afterwards.
		b2Joint* next = j->GetNext();
		if ( e_gearJoint == j->GetType() )
		{
			b2GearJoint* gear = static_cast< b2GearJoint* >( j );
			if ( gear->GetJoint1() == joint || gear->GetJoint2() == joint )
			{
				// The observer hears of the gear, whose owner did not ask for this; the record
				// goes first, then the library's joint.
				DestroyJoint( gear, true );
				fWorld->DestroyJoint( gear );
			}
		}
		j = next;
	}
}

void
PhysicsKit::DestroyReleasedJoints()
{
	// The scan starts afresh after each removal, because the gears destroyed along with a joint
	// may include its neighbour in the list. It ends with a full walk that finds nothing released.
	bool again = true;
	while ( again )
	{
		again = false;
		for ( b2Joint* j = fWorld->GetJointList(); j; j = j->GetNext() )
		{
			JointRecord* r = Record( j );
			if ( r && r->released )
			{
				DestroyGearsOn( j );
				DestroyJoint( j, false );
				fWorld->DestroyJoint( j );
				again = true;
				break;
			}
		}
	}
}

// Before a step, the joints the step will solve: those the library's island search reaches,
// from a body that is awake, enabled and not static, with both bodies enabled.
void
PhysicsKit::MarkSolvedJoints()
{
	for ( b2Joint* j = fWorld->GetJointList(); j; j = j->GetNext() )
	{
		JointRecord* r = Record( j );
		if ( ! r || r->solved || ! j->IsEnabled() ) { continue; }
		const b2Body* a = j->GetBodyA();
		const b2Body* b = j->GetBodyB();
		// The step starts its search from such a body, so one awake end is enough; the other may
		// be asleep or static.
		auto seed = []( const b2Body* body ) { return body->IsAwake() && b2_staticBody != body->GetType(); };
		if ( a->IsEnabled() && b->IsEnabled() && ( seed( a ) || seed( b ) ) )
		{
			r->solved = true;
			--fUnsolvedJoints;
		}
	}
}

bool
PhysicsKit::GetJointValue( const b2Joint* constJoint, JointValue which, float invDt, float out[2] )
{
	b2Joint* joint = const_cast< b2Joint* >( constJoint );
	const JointType type = GetJointType( joint );
	const JointRecord* record = Record( joint );
	// Both helpers write the result and answer true, which lets a case below be written as "kind
	// && helper": for the wrong kind nothing is written and the answer is false.
	auto vec = [out]( const b2Vec2& v ) { out[0] = v.x; out[1] = v.y; return true; };
	auto one = [out]( float v ) { out[0] = v; out[1] = 0.0f; return true; };
	// At most one of these pointers is set, so the tests below pick the right accessor and the
	// downcasts match the joint's real type.
	b2RevoluteJoint* pivot = kPivotJoint == type ? static_cast< b2RevoluteJoint* >( joint ) : nullptr;
	b2PrismaticJoint* piston = kPistonJoint == type ? static_cast< b2PrismaticJoint* >( joint ) : nullptr;
	b2DistanceJoint* distance = ( kDistanceJoint == type || kRopeJoint == type ) ? static_cast< b2DistanceJoint* >( joint ) : nullptr;
	b2PulleyJoint* pulley = kPulleyJoint == type ? static_cast< b2PulleyJoint* >( joint ) : nullptr;
	b2MouseJoint* touch = kTouchJoint == type ? static_cast< b2MouseJoint* >( joint ) : nullptr;
	b2GearJoint* gear = kGearJoint == type ? static_cast< b2GearJoint* >( joint ) : nullptr;
	b2WheelJoint* wheel = kWheelJoint == type ? static_cast< b2WheelJoint* >( joint ) : nullptr;
	b2WeldJoint* weld = kWeldJoint == type ? static_cast< b2WeldJoint* >( joint ) : nullptr;
	b2FrictionJoint* friction = kFrictionJoint == type ? static_cast< b2FrictionJoint* >( joint ) : nullptr;
	const bool hasLocalAnchors = ! pulley && ! touch && ! gear;

	switch ( which )
	{
		case kAnchorA: return vec( joint->GetAnchorA() );
		case kAnchorB: return vec( joint->GetAnchorB() );
		case kReactionForce:
			// The reaction rests on numbers that solving fills in, so before the first solve a
			// plain zero is reported.
			if ( ! record || ! record->solved ) { return vec( b2Vec2( 0.0f, 0.0f ) ); }
			return vec( joint->GetReactionForce( invDt ) );
		case kReactionTorque:
			if ( ! record || ! record->solved ) { return one( 0.0f ); }
			return one( joint->GetReactionTorque( invDt ) );
		case kActive: return one( joint->IsEnabled() ? 1.0f : 0.0f );
		case kCollideConnected: return one( joint->GetCollideConnected() ? 1.0f : 0.0f );
		case kLocalAnchorA:
		case kLocalAnchorB:
		{
			if ( ! hasLocalAnchors ) { return false; }
			// Every kind with local anchors keeps them in the same members' place behind
			// its own accessors.
			const bool first = kLocalAnchorA == which;
			if ( pivot ) { return vec( first ? pivot->GetLocalAnchorA() : pivot->GetLocalAnchorB() ); }
			if ( piston ) { return vec( first ? piston->GetLocalAnchorA() : piston->GetLocalAnchorB() ); }
			if ( distance ) { return vec( first ? distance->GetLocalAnchorA() : distance->GetLocalAnchorB() ); }
			if ( wheel ) { return vec( first ? wheel->GetLocalAnchorA() : wheel->GetLocalAnchorB() ); }
			if ( weld ) { return vec( first ? weld->GetLocalAnchorA() : weld->GetLocalAnchorB() ); }
			if ( friction ) { return vec( first ? friction->GetLocalAnchorA() : friction->GetLocalAnchorB() ); }
			return false;
		}
		case kMotorEnabled:
			if ( pivot ) { return one( pivot->IsMotorEnabled() ); }
			if ( piston ) { return one( piston->IsMotorEnabled() ); }
			if ( wheel ) { return one( wheel->IsMotorEnabled() ); }
			return false;
		case kMotorSpeed:
			if ( pivot ) { return one( pivot->GetMotorSpeed() ); }
			if ( piston ) { return one( piston->GetMotorSpeed() ); }
			if ( wheel ) { return one( wheel->GetMotorSpeed() ); }
			return false;
		case kMotorTorque:
			if ( pivot ) { return one( pivot->GetMotorTorque( invDt ) ); }
			if ( wheel ) { return one( wheel->GetMaxMotorTorque() ); }
			return false;
		case kMaxMotorTorque:
			if ( pivot ) { return one( pivot->GetMaxMotorTorque() ); }
			if ( wheel ) { return one( wheel->GetMaxMotorTorque() ); }
			return false;
		case kMotorForce: return piston && one( piston->GetMotorForce( invDt ) );
		case kMaxMotorForce: return piston && one( piston->GetMaxMotorForce() );
		case kReferenceAngle:
			if ( pivot ) { return one( pivot->GetReferenceAngle() ); }
			if ( piston ) { return one( piston->GetReferenceAngle() ); }
			if ( weld ) { return one( weld->GetReferenceAngle() ); }
			return false;
		case kJointAngle: return pivot && one( pivot->GetJointAngle() );
		case kJointSpeed:
			if ( pivot ) { return one( pivot->GetJointSpeed() ); }
			if ( piston ) { return one( piston->GetJointSpeed() ); }
			// How fast the wheel turns, as its motor speed is given.
			if ( wheel ) { return one( wheel->GetJointAngularSpeed() ); }
			return false;
		case kJointTranslation:
			if ( piston ) { return one( piston->GetJointTranslation() ); }
			if ( wheel ) { return one( wheel->GetJointTranslation() ); }
			return false;
		case kLimitEnabled:
			if ( pivot ) { return one( pivot->IsLimitEnabled() ); }
			if ( piston ) { return one( piston->IsLimitEnabled() ); }
			return false;
		case kLimits:
			if ( pivot ) { out[0] = pivot->GetLowerLimit(); out[1] = pivot->GetUpperLimit(); return true; }
			if ( piston ) { out[0] = piston->GetLowerLimit(); out[1] = piston->GetUpperLimit(); return true; }
			return false;
		case kLocalAxisA:
			if ( piston ) { return vec( piston->GetLocalAxisA() ); }
			if ( wheel ) { return vec( wheel->GetLocalAxisA() ); }
			return false;
		// A rope is also a distance joint underneath, so the kind is tested and not the pointer;
		// the rope answers to kMaxLength instead.
		case kLength: return kDistanceJoint == type && one( distance->GetLength() );
		case kMaxLength: return kRopeJoint == type && one( distance->GetMaxLength() );
		case kLimitState:
		{
			if ( kRopeJoint != type ) { return false; }
			// 0 inactive, 1 lower, 2 upper, 3 equal, as the bodies stand now.
			const float lower = distance->GetMinLength(), upper = distance->GetMaxLength();
			const float length = distance->GetCurrentLength();
			// A range narrower than twice the slop counts as fixed. For a rope from 0 to 5 metres
			// a length of 5 gives 2, and a length of 3 gives 0.
			if ( upper - lower < 2.0f * b2_linearSlop ) { return one( 3.0f ); }
			if ( length >= upper ) { return one( 2.0f ); }
			if ( length <= lower ) { return one( 1.0f ); }
			return one( 0.0f );
		}
		case kFrequency:
		case kDampingRatio:
			if ( ( kDistanceJoint == type || touch || weld || wheel ) && record )
			{
				// Answered from the record, because the library keeps just the stiffness and
				// damping derived from these.
				return one( kFrequency == which ? record->frequency : record->dampingRatio );
			}
			return false;
		case kGroundAnchorA: return pulley && vec( pulley->GetGroundAnchorA() );
		case kGroundAnchorB: return pulley && vec( pulley->GetGroundAnchorB() );
		case kLength1: return pulley && one( pulley->GetCurrentLengthA() );
		case kLength2: return pulley && one( pulley->GetCurrentLengthB() );
		case kRatio:
			if ( pulley ) { return one( pulley->GetRatio() ); }
			if ( gear ) { return one( gear->GetRatio() ); }
			return false;
		case kMaxForce:
			if ( touch ) { return one( touch->GetMaxForce() ); }
			if ( friction ) { return one( friction->GetMaxForce() ); }
			return false;
		case kMaxTorque: return friction && one( friction->GetMaxTorque() );
		case kTarget: return touch && vec( touch->GetTarget() );
	}
	return false;
}

bool
PhysicsKit::SetJointValue( b2Joint* joint, JointValue which, float a, float b )
{
	// Both numbers are checked even where the value uses just one, so callers must pass something
	// finite for b. A target position has the tighter coordinate bound on top.
	if ( ! IsMagnitude( a ) || ! IsMagnitude( b ) ) { return false; }
	if ( kTarget == which && ( ! IsCoordinate( a ) || ! IsCoordinate( b ) ) ) { return false; }
	const JointType type = GetJointType( joint );
	JointRecord* record = Record( joint );
	b2RevoluteJoint* pivot = kPivotJoint == type ? static_cast< b2RevoluteJoint* >( joint ) : nullptr;
	b2PrismaticJoint* piston = kPistonJoint == type ? static_cast< b2PrismaticJoint* >( joint ) : nullptr;
	b2DistanceJoint* distance = ( kDistanceJoint == type || kRopeJoint == type ) ? static_cast< b2DistanceJoint* >( joint ) : nullptr;
	b2MouseJoint* touch = kTouchJoint == type ? static_cast< b2MouseJoint* >( joint ) : nullptr;
	b2GearJoint* gear = kGearJoint == type ? static_cast< b2GearJoint* >( joint ) : nullptr;
	b2WheelJoint* wheel = kWheelJoint == type ? static_cast< b2WheelJoint* >( joint ) : nullptr;
	b2WeldJoint* weld = kWeldJoint == type ? static_cast< b2WeldJoint* >( joint ) : nullptr;
	b2FrictionJoint* friction = kFrictionJoint == type ? static_cast< b2FrictionJoint* >( joint ) : nullptr;
	// Switches arrive as numbers: anything but 0 turns them on.
	const bool on = 0.0f != a;

	switch ( which )
	{
		case kMotorEnabled:
			if ( pivot ) { pivot->EnableMotor( on ); return true; }
			if ( piston ) { piston->EnableMotor( on ); return true; }
			if ( wheel ) { wheel->EnableMotor( on ); return true; }
			return false;
		case kLimitEnabled:
			if ( pivot ) { pivot->EnableLimit( on ); return true; }
			if ( piston ) { piston->EnableLimit( on ); return true; }
			return false;
		case kMotorSpeed:
			if ( pivot ) { pivot->SetMotorSpeed( a ); return true; }
			if ( piston ) { piston->SetMotorSpeed( a ); return true; }
			if ( wheel ) { wheel->SetMotorSpeed( a ); return true; }
			return false;
		case kMaxMotorTorque:
			if ( pivot ) { pivot->SetMaxMotorTorque( a ); return true; }
			if ( wheel ) { wheel->SetMaxMotorTorque( a ); return true; }
			return false;
		case kMaxMotorForce:
			if ( piston ) { piston->SetMaxMotorForce( a ); return true; }
			return false;
		case kLimits:
			// The library expects the lower limit first, so the pair is sorted: limits of 2 and -1
			// are set as -1 and 2.
			if ( pivot ) { pivot->SetLimits( std::min( a, b ), std::max( a, b ) ); return true; }
			if ( piston ) { piston->SetLimits( std::min( a, b ), std::max( a, b ) ); return true; }
			return false;
		case kLength:
			if ( kDistanceJoint != type ) { return false; }
			distance->SetLength( a );
			// The range has to follow the new length, or a rigid joint would go on holding the old
			// one.
			SetDistanceRange( distance, record );
			return true;
		case kMaxLength:
			if ( kRopeJoint != type ) { return false; }
			distance->SetLength( a );
			// Reads the length back, because the library may have clamped it, so length and upper
			// bound agree.
			distance->SetMaxLength( distance->GetLength() );
			return true;
		case kFrequency:
		case kDampingRatio:
		{
			// The new value is stored before anything is computed, so that both spring figures
			// come from the current pair, whichever of the two changed.
			if ( !( kDistanceJoint == type || touch || weld || wheel ) || ! record || a < 0.0f ) { return false; }
			( kFrequency == which ? record->frequency : record->dampingRatio ) = a;
			float stiffness = 0.0f, damping = 0.0f;
			if ( weld )
			{
				// A weld gives way in its angle and not in its anchors, so it takes the angular
				// formula.
				AngularSpring( joint, record->frequency, record->dampingRatio, stiffness, damping );
				weld->SetStiffness( stiffness );
				weld->SetDamping( damping );
				return true;
			}
			LinearSpring( joint, record->frequency, record->dampingRatio, stiffness, damping );
			if ( distance )
			{
				distance->SetStiffness( stiffness );
				distance->SetDamping( damping );
				// A frequency above 0 frees the length so that the spring can act; setting it back
				// to 0 makes the joint rigid again at its set length.
				SetDistanceRange( distance, record );
			}
			if ( touch ) { touch->SetStiffness( stiffness ); touch->SetDamping( damping ); }
			if ( wheel ) { wheel->SetStiffness( stiffness ); wheel->SetDamping( damping ); }
			return true;
		}
		case kRatio:
			// Just gears can change their ratio; a pulley's is fixed when it is made, although it
			// can be read.
			if ( gear ) { gear->SetRatio( a ); return true; }
			return false;
		case kMaxForce:
			if ( touch && a >= 0.0f ) { touch->SetMaxForce( a ); return true; }
			if ( friction && a >= 0.0f ) { friction->SetMaxForce( a ); return true; }
			return false;
		case kMaxTorque:
			if ( friction && a >= 0.0f ) { friction->SetMaxTorque( a ); return true; }
			return false;
		case kTarget:
			if ( touch ) { touch->SetTarget( b2Vec2( a, b ) ); return true; }
			return false;
		// What remains, such as anchors, reactions and current lengths, can be read but not set.
		default:
			return false;
	}
}

// ----------------------------------------------------------------------------
// Queries
// ----------------------------------------------------------------------------

bool
PhysicsKit::QueryRegion( Vec2 lower, Vec2 upper, RegionObserver& observer ) const
{
	// An empty region with equal corners is allowed, while swapped corners are refused. Corners
	// need to be finite only, so a region may reach past the coordinate bound.
	if ( ! IsFinite( lower ) || ! IsFinite( upper ) || lower.x > upper.x || lower.y > upper.y ) { return false; }
	class Callback : public b2QueryCallback
	{
		public:
			explicit Callback( RegionObserver& o ) : fObserver( o ) {}
			bool ReportFixture( b2Fixture* fixture ) override
			{
				// The library searches by bounding boxes, so a fixture may be found although its
				// actual shape lies outside the region. True keeps the search going.
				fObserver.Found( fixture );
				return true;
			}
		private:
			RegionObserver& fObserver;
	};
	Callback callback( observer );
	b2AABB box;
	box.lowerBound = ToB2( lower );
	box.upperBound = ToB2( upper );
	fWorld->QueryAABB( &callback, box );
	return true;
}

// ----------------------------------------------------------------------------
// Particle systems
// ----------------------------------------------------------------------------

bool
PhysicsKit::AddLayer( Layer* layer )
{
	// On success the kit owns the layer and deletes it later; on false it stays with the caller.
	if ( ! layer || IsLocked() ) { return false; }
	fLayers.push_back( layer );
	return true;
}

void
PhysicsKit::DestroyLayer( Layer* layer )
{
	auto it = std::find( fLayers.begin(), fLayers.end(), layer );
	// An unknown layer is ignored, so the pointer is compared but not followed.
	if ( it == fLayers.end() ) { return; }
	if ( fSteppingLayers )
	{
		// The step still walks the list: the layer only stops taking part.
		layer->Detach();
		// Listed once even when it is destroyed several times in one step, because StepLayers
		// deletes every entry.
		if ( fDoomedLayers.end() == std::find( fDoomedLayers.begin(), fDoomedLayers.end(), layer ) )
		{
			fDoomedLayers.push_back( layer );
		}
		return;
	}
	fLayers.erase( it );
	delete layer;
}

void
PhysicsKit::StepLayers( float dt )
{
	if ( fLayers.empty() || !( dt > 0.0f ) ) { return; }
	fSteppingLayers = true;
	// Fetched once, so all layers move under the same gravity.
	const Vec2 gravity = GetGravity();
	for ( Layer* layer : fLayers )
	{
		if ( ! layer->IsDetached() ) { layer->Step( dt, gravity ); }
	}
	// Listeners may create and destroy particles or layers; the list itself only changes
	// once the step is over.
	for ( size_t i = 0; i < fLayers.size(); ++i )
	{
		// Reporting waits until every layer has moved. The detached test is repeated here because
		// a listener called for an earlier layer may have destroyed this one.
		if ( fContactObserver && ! fLayers[i]->IsDetached() ) { fLayers[i]->ReportContacts( *fContactObserver ); }
	}
	// Cleared before the doomed layers go, when no loop walks the list any more.
	fSteppingLayers = false;
	for ( Layer* layer : fDoomedLayers )
	{
		fLayers.erase( std::find( fLayers.begin(), fLayers.end(), layer ) );
		delete layer;
	}
	fDoomedLayers.clear();
}

bool
PhysicsKit::FixtureDistance( const b2Fixture* fixture, Vec2 point, float& distance, Vec2& normal )
{
	if ( fixture->IsSensor() ) { return false; }
	const b2Transform& xf = fixture->GetBody()->GetTransform();
	const b2Shape* shape = fixture->GetShape();
	const b2Vec2 p = ToB2( point );
	// The nearest point of the segment a-b to q, in the same frame.
	auto nearest = []( const b2Vec2& q, const b2Vec2& a, const b2Vec2& b )
	{
		const b2Vec2 e = b - a;
		const float l2 = e.LengthSquared();
		// The projection of q on the segment as a share of its length, held to 0..1. From (0,0) to
		// (4,0), q = (1,3) gives 0.25 and the point (1,0); q = (6,0) gives 1.5, clamped to the
		// end. A segment without length answers its start.
		float t = l2 > 0.0f ? b2Dot( q - a, e ) / l2 : 0.0f;
		t = std::max( 0.0f, std::min( 1.0f, t ) );
		return a + t * e;
	};
	switch ( shape->GetType() )
	{
		case b2Shape::e_circle:
		{
			const b2CircleShape* circle = static_cast< const b2CircleShape* >( shape );
			const b2Vec2 c = b2Mul( xf, circle->m_p );
			b2Vec2 d = p - c;
			const float length = d.Normalize();
			// At the very centre no direction is better than another, so a fixed one is used to
			// keep the normal a unit vector.
			if ( length < b2_epsilon ) { d.Set( 0.0f, -1.0f ); }
			// Negative inside: for radius 1, a point 3 from the centre gives 2 and one at 0.5
			// gives -0.5.
			distance = length - circle->m_radius;
			normal = FromB2( d );
			return true;
		}
		case b2Shape::e_edge:
		{
			const b2EdgeShape* edge = static_cast< const b2EdgeShape* >( shape );
			// Moving the point into the fixture's frame is cheaper than moving every vertex out;
			// the normal is turned back at the end, by the rotation alone.
			const b2Vec2 q = b2MulT( xf, p );
			const b2Vec2 c = nearest( q, edge->m_vertex1, edge->m_vertex2 );
			b2Vec2 d = q - c;
			const float length = d.Normalize();
			if ( length < b2_epsilon )
			{
				const b2Vec2 e = edge->m_vertex2 - edge->m_vertex1;
				// A point on the line has no side, so the perpendicular of the edge serves: from
				// (0,0) to (2,0) it is (0,-1).
				d.Set( e.y, -e.x );
				d.Normalize();
			}
			distance = length - edge->m_radius;
			normal = FromB2( b2Mul( xf.q, d ) );
			return true;
		}
		case b2Shape::e_polygon:
		{
			const b2PolygonShape* polygon = static_cast< const b2PolygonShape* >( shape );
			const b2Vec2 q = b2MulT( xf, p );
			const int n = polygon->m_count;
			float maxSeparation = -std::numeric_limits< float >::max();
			int side = 0;
			for ( int i = 0; i < n; ++i )
			{
				const float s = b2Dot( polygon->m_normals[i], q - polygon->m_vertices[i] );
				// The side with the largest separation is the one the point is least behind, hence
				// the nearest way out from inside.
				if ( s > maxSeparation )
				{
					maxSeparation = s;
					side = i;
				}
			}
			// Inside, the separation is the distance. In a box reaching 1 from its centre, the
			// point (0.5, 0) has -0.5 against the right side, less the shape's radius.
			if ( maxSeparation <= 0.0f )
			{
				distance = maxSeparation - polygon->m_radius;
				normal = FromB2( b2Mul( xf.q, polygon->m_normals[side] ) );
				return true;
			}
			// Outside: the nearest point of the outline.
			float best = std::numeric_limits< float >::max();
			b2Vec2 bestPoint = polygon->m_vertices[0];
			for ( int i = 0; i < n; ++i )
			{
				// Beyond a corner the separation falls short: for the same box and the point (2,
				// 2) it is 1, while the corner is about 1.41 away. So each side is tried as a
				// segment.
				const b2Vec2 c = nearest( q, polygon->m_vertices[i], polygon->m_vertices[i + 1 < n ? i + 1 : 0] );
				const float d2 = b2DistanceSquared( q, c );
				if ( d2 < best )
				{
					best = d2;
					bestPoint = c;
				}
			}
			b2Vec2 d = q - bestPoint;
			const float length = d.Normalize();
			if ( length < b2_epsilon ) { d = polygon->m_normals[side]; }
			distance = length - polygon->m_radius;
			normal = FromB2( b2Mul( xf.q, d ) );
			return true;
		}
		// Chain shapes end here; AddChain builds its chains from single edges, which are handled
		// above.
		default:
			return false;
	}
}

bool
PhysicsKit::FixtureRayCast( const b2Fixture* fixture, Vec2 p1, Vec2 p2, Vec2& point, Vec2& normal, float& fraction )
{
	if ( fixture->IsSensor() || ! IsFinite( p1 ) || ! IsFinite( p2 ) ) { return false; }
	const b2Vec2 a = ToB2( p1 ), b = ToB2( p2 );
	// Without a length there is no direction to cast in, as in RayCast.
	if ( !( ( b - a ).LengthSquared() > 0.0f ) ) { return false; }
	b2RayCastInput input;
	input.p1 = a;
	input.p2 = b;
	input.maxFraction = 1.0f;
	bool hit = false;
	const int children = fixture->GetShape()->GetChildCount();
	for ( int child = 0; child < children; ++child )
	{
		b2RayCastOutput output;
		if ( fixture->RayCast( &output, input, child ) && output.fraction <= input.maxFraction )
		{
			// Each hit shortens the ray for the children still to come, so the nearest one is left
			// at the end.
			input.maxFraction = output.fraction;
			fraction = output.fraction;
			normal = FromB2( output.normal );
			hit = true;
		}
	}
	// The point is written just on a hit. A fraction of 0.25 on a ray from (0,0) to (8,0) gives
	// (2,0).
	if ( hit ) { point = FromB2( a + fraction * ( b - a ) ); }
	return hit;
}

void
PhysicsKit::FixtureBounds( const b2Fixture* fixture, Vec2& lower, Vec2& upper )
{
	const int children = fixture->GetShape()->GetChildCount();
	b2AABB box = fixture->GetAABB( 0 );
	// Starts from the first child and grows to take in the others, so the result covers the whole
	// shape.
	for ( int child = 1; child < children; ++child ) { box.Combine( fixture->GetAABB( child ) ); }
	lower = FromB2( box.lowerBound );
	upper = FromB2( box.upperBound );
}

bool
PhysicsKit::IsSensor( const b2Fixture* fixture )
{
	return fixture->IsSensor();
}

void
PhysicsKit::GetMassInfo( const b2Body* body, float& inverseMass, float& inverseInertia, Vec2& center )
{
	center = FromB2( body->GetWorldCenter() );
	inverseMass = 0.0f;
	inverseInertia = 0.0f;
	// Inverses of 0 stand for a body that no push can move, which is how static and kinematic
	// bodies are to be treated.
	if ( b2_dynamicBody != body->GetType() ) { return; }
	const float mass = body->GetMass();
	if ( mass > 0.0f ) { inverseMass = 1.0f / mass; }
	// The library answers the inertia about the body's origin.
	const b2Vec2 local = body->GetLocalCenter();
	// Moved to the centre of mass: an inertia of 20 with mass 2 and a centre at (3, 0) leaves 20 -
	// 18 = 2, and the inverse is 0.5. A body with fixed rotation keeps 0.
	const float inertia = body->GetInertia() - mass * b2Dot( local, local );
	if ( inertia > 0.0f && ! body->IsFixedRotation() ) { inverseInertia = 1.0f / inertia; }
}

} // namespace Rtt
