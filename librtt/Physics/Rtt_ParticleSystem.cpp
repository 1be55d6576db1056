/*
 * Simulates a layer of round particles that push and pull one another and trade impulses with the
 * bodies of a PhysicsKit. Particles live in parallel arrays sharing one index. Step finds contacts
 * from the positions, lets the flagged behaviours change velocities, and moves the positions last,
 * so the sorted proxies and contact lists hold throughout the step. Destruction marks a zombie;
 * RemoveDestroyed closes the gaps and renumbers springs and remembered contacts, so an index is
 * good only until the next removal. Step also gathers contact reports, which ReportContacts must
 * deliver before the next Step clears them.
 */
#include "Physics/Rtt_ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Rtt
{

namespace
{

typedef PhysicsKit::Vec2 Vec2;

// Particles closer than one diameter touch; at rest they sit three quarters of a diameter
// apart, where a particle's contact weights add up to about 1.
const float kStride = 0.75f;
// Contact weight at which pressure starts: SolvePressure gives a particle at or below it no
// pressure of its own.
const float kMinWeight = 1.0f;
// Pressure and surface-tension limits, as fractions of the critical pressure and velocity.
const float kMaxPressure = 0.25f;
// In SolveTensile this caps the velocity change at half a diameter per step, before the contact's
// weight scales it.
const float kMaxForce = 0.5f;
// How far a particle stopped by a fixture is kept off its surface (metres).
const float kLinearSlop = 0.005f;
// Lengths, areas and inertias at or about this size count as zero, so nothing is divided by them.
const float kEpsilon = 1.1920929e-7f;
// Particle buffers start at this size.
const S32 kMinCapacity = 256;
// Springs join particles of a group up to this many strides apart.
const float kPairReach = 1.5f;

inline Vec2 Add( Vec2 a, Vec2 b ) { return Vec2{ a.x + b.x, a.y + b.y }; }
inline Vec2 Sub( Vec2 a, Vec2 b ) { return Vec2{ a.x - b.x, a.y - b.y }; }
inline Vec2 Mul( float s, Vec2 a ) { return Vec2{ s * a.x, s * a.y }; }
inline float Dot( Vec2 a, Vec2 b ) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise from a with y up: (1, 0) and (0, 1) give 1.
inline float Cross( Vec2 a, Vec2 b ) { return a.x * b.y - a.y * b.x; }
inline bool IsFinite( Vec2 v ) { return std::isfinite( v.x ) && std::isfinite( v.y ); }

inline Vec2
Rotate( float angle, Vec2 v )
{
	const float c = std::cos( angle ), s = std::sin( angle );
	return Vec2{ c * v.x - s * v.y, s * v.x + c * v.y };
}

inline Vec2
ToWorld( const ParticleSystem::Transform& t, Vec2 local )
{
	return Add( t.position, Rotate( t.angle, local ) );
}

inline Vec2
ToLocal( const ParticleSystem::Transform& t, Vec2 world )
{
	// Undoes ToWorld in reverse order: the shift first, then the turn.
	return Rotate( -t.angle, Sub( world, t.position ) );
}

// Collects the fixtures a region query finds.
class FixtureList : public PhysicsKit::RegionObserver
{
	public:
		explicit FixtureList( std::vector< b2Fixture* >& out ) : fOut( out ) {}
		void Found( b2Fixture* fixture ) override
		{
			// Sensors are left out here, so they add no contact weight and stop no particle.
			if ( ! PhysicsKit::IsSensor( fixture ) ) { fOut.push_back( fixture ); }
		}

	private:
		std::vector< b2Fixture* >& fOut;
};

// A cell coordinate of the neighbour grid, kept within 16 bits with room for the
// neighbours on either side.
inline U32
CellOf( float v, float inverseSize )
{
	const float c = std::floor( v * inverseSize );
	// Written as a negated comparison so that NaN lands here too; converting NaN or a huge float
	// to an integer is undefined. Everything beyond the range shares the edge cell, and contacts
	// there are still decided by real distance.
	if ( !( c > -32760.0f ) ) { return 8; }
	if ( !( c < 32760.0f ) ) { return 65528; }
	// The shift makes negative cells positive while keeping their order. With an inverse size of
	// 2, a coordinate of 2.5 gives 5 and then 32773, and -0.1 gives -1 and then 32767.
	return (U32)( (S32)c + 32768 );
}

inline U32
TagFor( U32 cx, U32 cy )
{
	// With the row in the high half, sorting by tag orders cells row by row. The cell to the right
	// is tag + 1 and the same column in the next row is tag + 0x10000; the limits in CellOf keep
	// those sums from wrapping.
	return ( cy << 16 ) | cx;
}

} // namespace

// ----------------------------------------------------------------------------
// Shapes
// ----------------------------------------------------------------------------

ParticleSystem::Shape
ParticleSystem::Shape::Circle( Vec2 center, float radius )
{
	Shape s;
	s.kind = kCircle;
	s.center = center;
	s.radius = radius;
	return s;
}

ParticleSystem::Shape
ParticleSystem::Shape::Box( float hx, float hy )
{
	// Takes half extents about the local origin: hx = 1 and hy = 2 make a box 2 wide and 4 high.
	Shape s;
	s.kind = kPolygon;
	s.count = 4;
	s.points[0] = Vec2{ -hx, -hy };
	s.points[1] = Vec2{ hx, -hy };
	s.points[2] = Vec2{ hx, hy };
	s.points[3] = Vec2{ -hx, hy };
	return s;
}

bool
ParticleSystem::Shape::Polygon( const Vec2* points, int count, Shape& out )
{
	Vec2 hull[PhysicsKit::kMaxPolygonPoints];
	int hullCount = 0;
	// The hull is built in a local array, so out keeps its old value when the points are refused.
	if ( ! PhysicsKit::PolygonSet( points, count, hull, hullCount ) ) { return false; }
	out = Shape();
	out.kind = kPolygon;
	out.count = hullCount;
	for ( int i = 0; i < hullCount; ++i ) { out.points[i] = hull[i]; }
	return true;
}

bool
ParticleSystem::Shape::HasArea() const
{
	if ( kCircle == kind ) { return radius > 0.0f; }
	if ( count < 3 ) { return false; }
	float area = 0.0f;
	// The sum is twice the signed area, and its sign depends on the winding, hence the fabs below.
	// A box with half extents 1 and 1 adds 2 for each edge, 8 in all, for an area of 4.
	for ( int i = 0; i < count; ++i ) { area += Cross( points[i], points[i + 1 < count ? i + 1 : 0] ); }
	return std::fabs( area ) > kEpsilon;
}

bool
ParticleSystem::Shape::Contains( Vec2 p ) const
{
	if ( kCircle == kind )
	{
		const Vec2 d = Sub( p, center );
		return Dot( d, d ) <= radius * radius;
	}
	// With all corners on one spot every cross product would be zero and the loop below would
	// accept every point.
	if ( ! HasArea() ) { return false; }
	// Convex and counter-clockwise (y up) or clockwise: the point is on one side of every edge.
	bool negative = false, positive = false;
	for ( int i = 0; i < count; ++i )
	{
		const Vec2 a = points[i], b = points[i + 1 < count ? i + 1 : 0];
		// Zero means the point is on the edge's line and counts for neither side, so points on the
		// border are inside.
		const float c = Cross( Sub( b, a ), Sub( p, a ) );
		if ( c < 0.0f ) { negative = true; }
		else if ( c > 0.0f ) { positive = true; }
		if ( negative && positive ) { return false; }
	}
	return true;
}

void
ParticleSystem::Shape::Bounds( Vec2& lower, Vec2& upper ) const
{
	if ( kCircle == kind )
	{
		lower = Vec2{ center.x - radius, center.y - radius };
		upper = Vec2{ center.x + radius, center.y + radius };
		return;
	}
	// A polygon without points gets an empty box at the origin, not uninitialised corners.
	lower = upper = count > 0 ? points[0] : Vec2{ 0.0f, 0.0f };
	for ( int i = 1; i < count; ++i )
	{
		lower = Vec2{ std::min( lower.x, points[i].x ), std::min( lower.y, points[i].y ) };
		upper = Vec2{ std::max( upper.x, points[i].x ), std::max( upper.y, points[i].y ) };
	}
}

// ----------------------------------------------------------------------------
// Life
// ----------------------------------------------------------------------------

bool
ParticleSystem::ContactKey::operator<( const ContactKey& other ) const
{
	// Ordered by particle first: RemoveDestroyed relies on this to renumber the list without
	// sorting it again. The normal takes no part in the order.
	return index != other.index ? index < other.index : fixture < other.fixture;
}

// Divides by the radius without checking it; Create turns down radii that are not positive before
// it gets here.
ParticleSystem::ParticleSystem( PhysicsKit& kit, const Def& def )
:	fKit( kit ),
	fDef( def ),
	fDiameter( 2.0f * def.radius ),
	fInverseDiameter( 1.0f / ( 2.0f * def.radius ) ),
	fPaused( false ),
	fDetached( false ),
	fOwner( nullptr ),
	fTime( 0.0 ),
	fAllFlags( 0 ),
	fHasForce( false )
{
	// TimeToTicks divides by the granularity, so zero, negative and NaN values are replaced.
	if ( !( fDef.lifetimeGranularity > 0.0f ) ) { fDef.lifetimeGranularity = 0.01f; }
	// Zero means no limit on the count, and a negative limit is read the same way.
	if ( fDef.maxCount < 0 ) { fDef.maxCount = 0; }
}

ParticleSystem*
ParticleSystem::Create( PhysicsKit& kit, const Def& def )
{
	if ( kit.IsLocked() || !( def.radius > 0.0f ) || !( def.density > 0.0f )
		|| ! std::isfinite( def.radius ) || ! std::isfinite( def.density ) )
	{
		return nullptr;
	}
	ParticleSystem* system = new ParticleSystem( kit, def );
	// Until the kit accepts the layer nothing else holds the system, so a refusal has to delete it
	// here.
	if ( ! kit.AddLayer( system ) )
	{
		delete system;
		return nullptr;
	}
	return system;
}

ParticleSystem::~ParticleSystem()
{
}

void
ParticleSystem::KitGone()
{
	// Only passes the news on and frees nothing. After Detach there is no owner left to tell.
	if ( fOwner ) { fOwner->ParticleSystemGone( this ); }
}

void
ParticleSystem::Detach()
{
	// From here on Step does nothing, ReportContacts stops before its next report, and AddParticle
	// stores null user data. Clearing the pointers and reports leaves nothing that leads back to
	// the owner's data.
	fDetached = true;
	fOwner = nullptr;
	for ( void*& data : fUserData ) { data = nullptr; }
	fReports.clear();
	fReporting.clear();
}

bool
ParticleSystem::SetRadius( float radius )
{
	// The last test turns down radii so small that the inverse diameter would overflow.
	if ( !( radius > 0.0f ) || ! std::isfinite( radius ) || ! std::isfinite( 2.0f / radius ) ) { return false; }
	fDef.radius = radius;
	// Both derived values have to change with the radius, since the grid and the contact weights
	// use them. Contacts already listed keep their old weights until the next Step rebuilds them.
	fDiameter = 2.0f * radius;
	fInverseDiameter = 1.0f / fDiameter;
	return true;
}

bool
ParticleSystem::SetDensity( float density )
{
	if ( !( density > 0.0f ) || ! std::isfinite( density ) ) { return false; }
	fDef.density = density;
	return true;
}

float
ParticleSystem::GetParticleMass() const
{
	// Counts a particle as a square with the side of the rest spacing, so a filled area weighs
	// about density times area. With density 1 and diameter 0.2 the side is 0.15 and the mass
	// 0.0225.
	const float stride = kStride * fDiameter;
	return fDef.density * stride * stride;
}

S32
ParticleSystem::TimeToTicks( double seconds ) const
{
	// The small addition absorbs rounding in the division: a quotient of 2.99999 counts as 3
	// ticks, not 2. Results too large for S32 stay at its maximum.
	const double ticks = std::floor( seconds / fDef.lifetimeGranularity + 1e-4 );
	return ticks < 2147483647.0 ? (S32)ticks : 2147483647;
}

// ----------------------------------------------------------------------------
// Particles
// ----------------------------------------------------------------------------

bool
ParticleSystem::MakeRoom()
{
	// Returns false when nothing may be evicted. On success the particles behind the victim move
	// down, so the caller has to read the count again.
	const S32 count = GetCount();
	if ( ! fDef.destroyByAge || 0 == count ) { return false; }
	// The particle that would expire soonest; without lifetimes, the oldest.
	S32 victim = 0;
	S32 soonest = 0;
	for ( S32 i = 0; i < count; ++i )
	{
		const S32 e = fExpiration[i];
		// An expiration of 0 means the particle has no lifetime, so it never wins against one that
		// has. On a tie the lower index goes.
		if ( e > 0 && ( 0 == soonest || e < soonest ) )
		{
			soonest = e;
			victim = i;
		}
	}
	fFlags[victim] |= kZombie;
	fAllFlags |= kZombie;
	RemoveDestroyed();
	return true;
}

S32
ParticleSystem::AddParticle( const ParticleDef& def, S32 group )
{
	// A single NaN would spread through contacts to the neighbours, so such particles are refused
	// with -1.
	if ( ! IsFinite( def.position ) || ! IsFinite( def.velocity ) ) { return -1; }
	if ( fDef.maxCount > 0 && GetCount() >= fDef.maxCount && ! MakeRoom() ) { return -1; }

	// Read after MakeRoom, which shrinks the arrays. This count is also the new particle's index.
	const S32 count = GetCount();
	if ( count >= GetCapacity() )
	{
		// Doubles from 256 but does not go past the limit unless one more particle needs it: at
		// 256 particles with a limit of 300, the doubled 512 is cut to 300.
		size_t capacity = std::max( (size_t)kMinCapacity, 2 * (size_t)count );
		if ( fDef.maxCount > 0 ) { capacity = std::max( (size_t)count + 1, std::min( capacity, (size_t)fDef.maxCount ) ); }
		fPositions.reserve( capacity );
		fVelocities.reserve( capacity );
		fForces.reserve( capacity );
		fFlags.reserve( capacity );
		fColors.reserve( capacity );
		fUserData.reserve( capacity );
		fGroups.reserve( capacity );
		fExpiration.reserve( capacity );
		// The work arrays from here on are not filled now. Reserving them with the rest lets Step
		// resize them without allocating.
		fWeights.reserve( capacity );
		fAccumulation.reserve( capacity );
		fAccumulation2.reserve( capacity );
		fStaticPressure.reserve( capacity );
		fRemap.reserve( capacity );
		fProxies.reserve( capacity );
		fHits.reserve( capacity );
	}
	fPositions.push_back( def.position );
	fVelocities.push_back( def.velocity );
	fForces.push_back( Vec2{ 0.0f, 0.0f } );
	fFlags.push_back( def.flags );
	fColors.push_back( def.color );
	fUserData.push_back( fDetached ? nullptr : def.userData );
	fGroups.push_back( group );
	S32 expiration = 0;
	if ( def.lifetime > 0.0f && std::isfinite( def.lifetime ) )
	{
		// At least one tick, since 0 would mean that the particle never expires. With ticks of
		// 0.01 s, a lifetime of 0.001 s at time 0 would otherwise round down to 0.
		expiration = std::max( 1, TimeToTicks( fTime + def.lifetime ) );
	}
	fExpiration.push_back( expiration );
	// fAllFlags holds at least every flag in use, which lets Step skip whole behaviours. Each
	// place that sets a flag has to add it here as well.
	fAllFlags |= def.flags;
	return count;
}

S32
ParticleSystem::CreateParticle( const ParticleDef& def )
{
	// Group -1 marks a particle that belongs to no group.
	return AddParticle( def, -1 );
}

S32
ParticleSystem::CreateGroup( const GroupDef& def, const Shape* shapes, int shapeCount )
{
	if ( ! IsFinite( def.transform.position ) || ! std::isfinite( def.transform.angle )
		|| ! IsFinite( def.linearVelocity ) || ! std::isfinite( def.angularVelocity ) )
	{
		return 0;
	}
	const float stride = ( def.stride > 0.0f && std::isfinite( def.stride ) ) ? def.stride : kStride * fDiameter;

	// Refuse fills that would make an unreasonable number of points.
	double points = 0.0;
	for ( int s = 0; s < shapeCount; ++s )
	{
		Vec2 lower, upper;
		shapes[s].Bounds( lower, upper );
		// An upper estimate for the bounding box: a 1 by 1 box with stride 0.25 counts (4 + 2) *
		// (4 + 2) = 36. Doubles keep large extents from overflowing, and the negated test below
		// also refuses NaN.
		points += ( ( (double)upper.x - lower.x ) / stride + 2.0 ) * ( ( (double)upper.y - lower.y ) / stride + 2.0 );
	}
	if ( !( points <= kMaxGroupPoints ) ) { return 0; }

	// The group's number is its place in fGroupList. RemoveDestroyed leaves that list alone, so
	// the numbers in fGroups stay valid when members go.
	const S32 group = (S32)fGroupList.size();
	fGroupList.push_back( Group{ def.groupFlags, def.strength } );
	S32 made = 0;
	ParticleDef particle;
	particle.flags = def.flags;
	particle.color = def.color;
	particle.lifetime = def.lifetime;
	particle.userData = def.userData;
	for ( int s = 0; s < shapeCount; ++s )
	{
		const Shape& shape = shapes[s];
		if ( ! shape.HasArea() ) { continue; }
		Vec2 lower, upper;
		shape.Bounds( lower, upper );
		// The lattice lies on multiples of the stride from the local origin, not from the shape's
		// edge, so shapes of one group share the same rows and columns.
		for ( float y = std::floor( lower.y / stride ) * stride; y < upper.y; y += stride )
		{
			for ( float x = std::floor( lower.x / stride ) * stride; x < upper.x; x += stride )
			{
				const Vec2 local = { x, y };
				if ( ! shape.Contains( local ) ) { continue; }
				particle.position = ToWorld( def.transform, local );
				const Vec2 r = Sub( particle.position, def.transform.position );
				// The linear velocity plus the turn about the transform's position: with angular
				// velocity 2, a particle 1 to the right gets an extra (0, 2).
				particle.velocity = Vec2{ def.linearVelocity.x - def.angularVelocity * r.y,
					def.linearVelocity.y + def.angularVelocity * r.x };
				if ( AddParticle( particle, group ) < 0 ) { break; }
				++made;
			}
		}
	}

	// Springs between close particles of the group.
	if ( def.flags & ( kSpring | kElastic ) )
	{
		const S32 last = GetCount();
		const float reach = kPairReach * stride;
		// New particles sit at the end of the arrays. If a full system evicted particles
		// meanwhile, made can exceed what is left (150 made, 100 present), so the start is held at
		// 0 and the group test below rejects strangers.
		for ( S32 a = std::max( 0, last - made ); a < last; ++a )
		{
			for ( S32 b = a + 1; b < last; ++b )
			{
				const float d = std::sqrt( Dot( Sub( fPositions[b], fPositions[a] ), Sub( fPositions[b], fPositions[a] ) ) );
				if ( d < reach && fGroups[a] == group && fGroups[b] == group )
				{
					// The distance at creation becomes the rest length that SolveSprings restores.
					fPairs.push_back( Pair{ a, b, d, def.strength, def.flags } );
				}
			}
		}
	}
	// The result is the number of particles made, not the group's number.
	return made;
}

void
ParticleSystem::DestroyParticle( S32 index )
{
	if ( index < 0 || index >= GetCount() ) { return; }
	// Only marks the particle, so the indices the caller holds stay valid until a removal, at the
	// latest in the next Step that runs.
	fFlags[index] |= kZombie;
	fAllFlags |= kZombie;
}

S32
ParticleSystem::DestroyParticlesInShape( const Shape& shape, const Transform& transform )
{
	S32 destroyed = 0;
	for ( S32 i = 0; i < GetCount(); ++i )
	{
		if ( fFlags[i] & kZombie ) { continue; }
		// The shape stays in its own frame and the particle is brought into it. Only the centre is
		// tested, so a particle that merely overlaps the border stays.
		if ( shape.Contains( ToLocal( transform, fPositions[i] ) ) )
		{
			fFlags[i] |= kZombie;
			++destroyed;
		}
	}
	if ( destroyed > 0 )
	{
		fAllFlags |= kZombie;
		// Unlike DestroyParticle, this removes at once, along with any zombies marked earlier, and
		// so changes the indices of the survivors.
		RemoveDestroyed();
	}
	return destroyed;
}

// Removes zombie particles, keeping the order of the others, and renumbers what refers
// to particles.
void
ParticleSystem::RemoveDestroyed()
{
	if ( ! ( fAllFlags & kZombie ) ) { return; }
	const S32 count = GetCount();
	fRemap.resize( count );
	S32 next = 0;
	U32 all = 0;
	for ( S32 i = 0; i < count; ++i )
	{
		if ( fFlags[i] & kZombie )
		{
			// -1 tells the pair and contact loops below that the particle is gone.
			fRemap[i] = -1;
			continue;
		}
		fRemap[i] = next;
		// Until the first gap each particle is already in place. Later ones move down, and next
		// never passes i, so no unread entry is overwritten.
		if ( next != i )
		{
			fPositions[next] = fPositions[i];
			fVelocities[next] = fVelocities[i];
			fForces[next] = fForces[i];
			fFlags[next] = fFlags[i];
			fColors[next] = fColors[i];
			fUserData[next] = fUserData[i];
			fGroups[next] = fGroups[i];
			fExpiration[next] = fExpiration[i];
		}
		all |= fFlags[next];
		++next;
	}
	fPositions.resize( next );
	fVelocities.resize( next );
	fForces.resize( next );
	fFlags.resize( next );
	fColors.resize( next );
	fUserData.resize( next );
	fGroups.resize( next );
	fExpiration.resize( next );
	// Collected from the survivors alone, which also clears kZombie and the flags that only
	// removed particles had.
	fAllFlags = all;

	size_t kept = 0;
	for ( const Pair& pair : fPairs )
	{
		const S32 a = fRemap[pair.a], b = fRemap[pair.b];
		// A spring lives only while both ends do. With particle 1 of 0, 1, 2 removed, a pair (0,
		// 2) becomes (0, 1) and a pair (1, 2) is dropped.
		if ( a >= 0 && b >= 0 ) { fPairs[kept++] = Pair{ a, b, pair.distance, pair.strength, pair.flags }; }
	}
	fPairs.resize( kept );

	// The renumbering keeps the order, so the list stays sorted.
	kept = 0;
	for ( const ContactKey& key : fTouching )
	{
		const S32 index = key.index < count ? fRemap[key.index] : -1;
		if ( index >= 0 ) { fTouching[kept++] = ContactKey{ index, key.fixture, key.normal }; }
	}
	fTouching.resize( kept );
}

void
ParticleSystem::ApplyForce( Vec2 force )
{
	if ( ! IsFinite( force ) ) { return; }
	// Every particle gets the whole force, not a share of it. Forces add up until the next Step
	// that has particles turns them into velocity and resets them.
	for ( Vec2& f : fForces ) { f = Add( f, force ); }
	fHasForce = fHasForce || ! fForces.empty();
}

void
ParticleSystem::ApplyLinearImpulse( Vec2 impulse )
{
	if ( ! IsFinite( impulse ) ) { return; }
	// Each particle gets the full impulse, so the velocity change is the impulse over one
	// particle's mass.
	const Vec2 dv = Mul( 1.0f / GetParticleMass(), impulse );
	for ( Vec2& v : fVelocities ) { v = Add( v, dv ); }
}

void
ParticleSystem::SetPosition( S32 index, Vec2 p )
{
	if ( index >= 0 && index < GetCount() && IsFinite( p ) ) { fPositions[index] = p; }
}

void
ParticleSystem::SetVelocity( S32 index, Vec2 v )
{
	if ( index >= 0 && index < GetCount() && IsFinite( v ) ) { fVelocities[index] = v; }
}

void
ParticleSystem::QueryBox( Vec2 lower, Vec2 upper, std::vector< S32 >& out ) const
{
	for ( S32 i = 0; i < GetCount(); ++i )
	{
		const Vec2 p = fPositions[i];
		// Tests centres, with the border included, and appends to out without clearing it.
		if ( p.x >= lower.x && p.x <= upper.x && p.y >= lower.y && p.y <= upper.y ) { out.push_back( i ); }
	}
}

bool
ParticleSystem::RayCast( Vec2 p1, Vec2 p2, RayObserver& observer ) const
{
	if ( ! IsFinite( p1 ) || ! IsFinite( p2 ) ) { return false; }
	const Vec2 d = Sub( p2, p1 );
	const float a = Dot( d, d );
	// The quadratic below divides by a, so a ray of zero length is turned away here; false means
	// that no cast was made, not that nothing was hit.
	if ( !( a > 0.0f ) ) { return false; }
	const float r = 0.5f * fDiameter;
	const Vec2 lower = { std::min( p1.x, p2.x ) - r, std::min( p1.y, p2.y ) - r };
	const Vec2 upper = { std::max( p1.x, p2.x ) + r, std::max( p1.y, p2.y ) + r };
	float fraction = 1.0f;
	for ( S32 i = 0; i < GetCount(); ++i )
	{
		const Vec2 p = fPositions[i];
		if ( p.x < lower.x || p.x > upper.x || p.y < lower.y || p.y > upper.y ) { continue; }
		// Where p1 + t d enters the circle of radius r about p.
		const Vec2 s = Sub( p1, p );
		const float b = Dot( s, d );
		const float c = Dot( s, s ) - r * r;
		const float sigma = b * b - a * c;
		if ( sigma < 0.0f ) { continue; }
		// The smaller root is the entry point. A ray from (0, 0) to (10, 0) and a particle of
		// radius 1 at (5, 0) give a = 100, b = -50, c = 24, sigma = 100 and t = 0.4, the point (4,
		// 0). A ray that starts inside has a negative entry and is skipped.
		const float t = ( -b - std::sqrt( sigma ) ) / a;
		if ( t < 0.0f || t > fraction ) { continue; }
		const Vec2 point = Add( p1, Mul( t, d ) );
		Vec2 normal = Sub( point, p );
		const float length = std::sqrt( Dot( normal, normal ) );
		normal = length > kEpsilon ? Mul( 1.0f / length, normal ) : Vec2{ 0.0f, 0.0f };
		// Hits come in index order, not by distance, so an observer that wants the nearest has to
		// clip the ray through its answer.
		const float answer = observer.Hit( i, point, normal, t );
		if ( 0.0f == answer ) { break; }
		// An answer of 0 ends the cast, a positive one shortens the ray to that fraction but never
		// lengthens it, and a negative one changes nothing.
		if ( answer > 0.0f ) { fraction = std::min( fraction, answer ); }
	}
	return true;
}

// ----------------------------------------------------------------------------
// Step
// ----------------------------------------------------------------------------

U32
ParticleSystem::TagOf( Vec2 p ) const
{
	return TagFor( CellOf( p.x, fInverseDiameter ), CellOf( p.y, fInverseDiameter ) );
}

void
ParticleSystem::Step( float dt, Vec2 gravity )
{
	if ( fPaused || fDetached || !( dt > 0.0f ) ) { return; }
	fTime += dt;
	fReports.clear();

	SolveLifetimes();
	// Removal comes before any contact is built, and nothing is removed later in the step, so the
	// indices in contacts and reports hold to its end.
	RemoveDestroyed();
	const S32 count = GetCount();
	if ( 0 == count )
	{
		fTouching.clear();
		return;
	}
	// Some work arrays serve several solvers in turn: fAccumulation holds pressures and later hit
	// fractions, fAccumulation2 tension normals and later hit normals. Each solver has to fill
	// what it reads.
	fWeights.resize( count );
	fAccumulation.resize( count );
	fAccumulation2.resize( count );
	fStaticPressure.resize( count );
	fHits.resize( count );

	// This order matters: the first call sorts the proxies that the second walks, the weights need
	// both contact lists, and the tracking needs the fixture contacts.
	UpdateContacts();
	UpdateBodyContacts();
	ComputeWeights();
	TrackBodyContacts();

	if ( fHasForce )
	{
		// Force times dt over mass is the velocity change. The forces are reset afterwards, so one
		// ApplyForce acts for one step only.
		const float k = dt / GetParticleMass();
		for ( S32 i = 0; i < count; ++i )
		{
			fVelocities[i] = Add( fVelocities[i], Mul( k, fForces[i] ) );
			fForces[i] = Vec2{ 0.0f, 0.0f };
		}
		fHasForce = false;
	}
	if ( fAllFlags & kViscous ) { SolveViscous(); }
	if ( fAllFlags & kRepulsive ) { SolveRepulsive( dt ); }
	if ( fAllFlags & kPowder ) { SolvePowder( dt ); }
	if ( fAllFlags & kTensile ) { SolveTensile( dt ); }
	if ( fAllFlags & kColorMixing ) { SolveColorMixing(); }

	const Vec2 g = Mul( dt * fDef.gravityScale, gravity );
	for ( Vec2& v : fVelocities ) { v = Add( v, g ); }

	if ( fAllFlags & kStaticPressure ) { SolveStaticPressure( dt ); }
	SolvePressure( dt );
	SolveDamping( dt );
	if ( fAllFlags & ( kSpring | kElastic ) ) { SolveSprings( dt ); }
	// Has to come after the behaviours and before SolveCollision: held to one diameter a step, a
	// particle that could reach a fixture lies within the widened bounds the collision searches.
	LimitVelocity( dt );
	SolveCollision( dt );
	SolveRigid();
	if ( fAllFlags & kWall )
	{
		for ( S32 i = 0; i < count; ++i )
		{
			// Done after the solvers have had their turn, so whatever velocity they gave a wall
			// particle is dropped and it stays where it is.
			if ( fFlags[i] & kWall ) { fVelocities[i] = Vec2{ 0.0f, 0.0f }; }
		}
	}
	for ( S32 i = 0; i < count; ++i ) { fPositions[i] = Add( fPositions[i], Mul( dt, fVelocities[i] ) ); }

	// The reports show the particles where the step left them.
	for ( Report& r : fReports )
	{
		// TrackBodyContacts left position, colour and user data blank; they are filled only now
		// that the particles have moved.
		const S32 i = r.contact.index;
		r.contact.position = fPositions[i];
		const Color& c = fColors[i];
		r.contact.r = c.r;
		r.contact.g = c.g;
		r.contact.b = c.b;
		r.contact.a = c.a;
		r.contact.userData = fUserData[i];
	}
}

void
ParticleSystem::SolveLifetimes()
{
	// Without destroyByAge lifetimes are stored but have no effect.
	if ( ! fDef.destroyByAge ) { return; }
	const S32 now = TimeToTicks( fTime );
	for ( S32 i = 0; i < GetCount(); ++i )
	{
		const S32 e = fExpiration[i];
		if ( e > 0 && e <= now )
		{
			fFlags[i] |= kZombie;
			fAllFlags |= kZombie;
		}
	}
}

// Particles sorted by cell; each one meets the later ones of its own cell and the next,
// and those of the three cells below.
void
ParticleSystem::UpdateContacts()
{
	const S32 count = GetCount();
	fProxies.resize( count );
	// A cell is one diameter wide, so particles that touch are in the same cell or in adjacent
	// ones.
	for ( S32 i = 0; i < count; ++i ) { fProxies[i] = Proxy{ TagOf( fPositions[i] ), i }; }
	std::sort( fProxies.begin(), fProxies.end() );

	fContacts.clear();
	const float d2 = fDiameter * fDiameter;
	auto add = [&]( S32 a, S32 b )
	{
		const U32 flags = fFlags[a] | fFlags[b];
		// Two wall particles do not move, so their contact is left out.
		if ( ( fFlags[a] & fFlags[b] & kWall ) ) { return; }
		const Vec2 d = Sub( fPositions[b], fPositions[a] );
		const float distance2 = Dot( d, d );
		if ( !( distance2 < d2 ) ) { return; }
		const float distance = std::sqrt( distance2 );
		// Particles on the same spot have no direction between them; a fixed one still lets
		// pressure part them.
		const Vec2 n = distance > kEpsilon ? Mul( 1.0f / distance, d ) : Vec2{ 1.0f, 0.0f };
		// The weight falls from 1 at the same spot to 0 at one diameter: at three quarters of a
		// diameter it is 0.25. The normal points from a to b, and the flags of both are joined, so
		// one flagged particle is enough for most solvers.
		fContacts.push_back( ParticleContact{ a, b, 1.0f - distance * fInverseDiameter, n, flags } );
	};
	// Moves only forward over the whole loop, because the tags of a, and with them the cells
	// looked for, never decrease.
	size_t below = 0;
	for ( S32 i = 0; i < count; ++i )
	{
		const Proxy& a = fProxies[i];
		const U32 right = a.tag + 1;
		// Starting at i + 1 finds each pair once; pairs with the cell to the left were found from
		// that side.
		for ( S32 j = i + 1; j < count && fProxies[j].tag <= right; ++j ) { add( a.index, fProxies[j].index ); }
		const U32 bottomLeft = a.tag + 0x10000 - 1, bottomRight = a.tag + 0x10000 + 1;
		while ( below < (size_t)count && fProxies[below].tag < bottomLeft ) { ++below; }
		for ( size_t k = below; k < (size_t)count && fProxies[k].tag <= bottomRight; ++k ) { add( a.index, fProxies[k].index ); }
	}
}

// Visits the particles whose cell lies in the box, through the sorted proxies.
template < typename Visit >
void
ParticleSystem::VisitCells( Vec2 lower, Vec2 upper, Visit visit ) const
{
	const U32 x0 = CellOf( lower.x, fInverseDiameter ), x1 = CellOf( upper.x, fInverseDiameter );
	const U32 y0 = CellOf( lower.y, fInverseDiameter ), y1 = CellOf( upper.y, fInverseDiameter );
	for ( U32 y = y0; y <= y1; ++y )
	{
		const U32 first = TagFor( x0, y ), last = TagFor( x1, y );
		// Jumps by binary search to the first proxy of the row, then walks to its last column.
		// This needs the proxies as UpdateContacts sorted them, with the positions unchanged
		// since.
		auto it = std::lower_bound( fProxies.begin(), fProxies.end(), Proxy{ first, 0 } );
		for ( ; it != fProxies.end() && it->tag <= last; ++it ) { visit( it->index ); }
	}
}

void
ParticleSystem::FindFixtures()
{
	fFixtures.clear();
	const S32 count = GetCount();
	// Reads particle 0, so there must be at least one; Step returns early when there are none.
	Vec2 lower = fPositions[0], upper = fPositions[0];
	for ( S32 i = 1; i < count; ++i )
	{
		lower = Vec2{ std::min( lower.x, fPositions[i].x ), std::min( lower.y, fPositions[i].y ) };
		upper = Vec2{ std::max( upper.x, fPositions[i].x ), std::max( upper.y, fPositions[i].y ) };
	}
	// A particle travels at most one diameter a step.
	lower = Vec2{ lower.x - 2.0f * fDiameter, lower.y - 2.0f * fDiameter };
	upper = Vec2{ upper.x + 2.0f * fDiameter, upper.y + 2.0f * fDiameter };
	fLower = lower;
	fUpper = upper;
	// The list stays in fFixtures, where SolveCollision uses it again later in the step.
	FixtureList list( fFixtures );
	fKit.QueryRegion( lower, upper, list );
}

// The fixture's bounds widened by a diameter and cut to the particles' bounds; false when
// nothing is left.
bool
ParticleSystem::NearParticles( const b2Fixture* fixture, Vec2& lower, Vec2& upper ) const
{
	PhysicsKit::FixtureBounds( fixture, lower, upper );
	// The cut can leave lower above upper when the fixture is far from the particles, which is
	// what the return value tests.
	lower = Vec2{ std::max( lower.x - fDiameter, fLower.x ), std::max( lower.y - fDiameter, fLower.y ) };
	upper = Vec2{ std::min( upper.x + fDiameter, fUpper.x ), std::min( upper.y + fDiameter, fUpper.y ) };
	return lower.x <= upper.x && lower.y <= upper.y;
}

void
ParticleSystem::UpdateBodyContacts()
{
	fBodyContacts.clear();
	FindFixtures();
	const float invMass = 1.0f / GetParticleMass();
	for ( b2Fixture* fixture : fFixtures )
	{
		Vec2 lower, upper;
		if ( ! NearParticles( fixture, lower, upper ) ) { continue; }
		b2Body* body = PhysicsKit::GetBody( fixture );
		float bodyInvMass = 0.0f, bodyInvInertia = 0.0f;
		Vec2 center;
		PhysicsKit::GetMassInfo( body, bodyInvMass, bodyInvInertia, center );
		VisitCells( lower, upper, [&]( S32 i )
		{
			const Vec2 p = fPositions[i];
			if ( p.x < lower.x || p.x > upper.x || p.y < lower.y || p.y > upper.y ) { return; }
			float distance = 0.0f;
			Vec2 normal;
			if ( ! PhysicsKit::FixtureDistance( fixture, p, distance, normal ) || !( distance < fDiameter ) ) { return; }
			// Turned round to point from the particle to the fixture, the same sense as a to b in
			// particle contacts. Subtracting from zero avoids a negative zero.
			const Vec2 n = { 0.0f - normal.x, 0.0f - normal.y };
			const float particleInvMass = ( fFlags[i] & kWall ) ? 0.0f : invMass;
			const float rn = Cross( Sub( p, center ), n );
			// Inverse effective mass at the contact: both inverse masses plus the body's
			// resistance to turning. Against a body with zero inverse mass and inertia it is the
			// particle's own, so the effective mass is the particle's mass.
			const float inverse = particleInvMass + bodyInvMass + bodyInvInertia * rn * rn;
			// A wall particle against an immovable body gives 0, and a zero mass makes the
			// contact's impulses zero instead of dividing by it.
			const float mass = inverse > 0.0f ? 1.0f / inverse : 0.0f;
			fBodyContacts.push_back( BodyContact{ i, body, fixture, 1.0f - distance * fInverseDiameter, n, mass } );
		} );
	}
}

void
ParticleSystem::ComputeWeights()
{
	std::fill( fWeights.begin(), fWeights.end(), 0.0f );
	for ( const BodyContact& c : fBodyContacts ) { fWeights[c.index] += c.weight; }
	for ( const ParticleContact& c : fContacts )
	{
		// Both particles get the full weight, so a particle's sum tells how crowded it is: four
		// neighbours at three quarters of a diameter give 4 * 0.25 = 1.
		fWeights[c.a] += c.weight;
		fWeights[c.b] += c.weight;
	}
}

// Contacts of listening particles with fixtures, compared with the last step's: those that
// began, then those that ended, become reports.
void
ParticleSystem::TrackBodyContacts()
{
	fTouchingNext.clear();
	if ( fAllFlags & kFixtureContactListener )
	{
		for ( const BodyContact& c : fBodyContacts )
		{
			if ( fFlags[c.index] & kFixtureContactListener ) { fTouchingNext.push_back( ContactKey{ c.index, c.fixture, c.normal } ); }
		}
		std::sort( fTouchingNext.begin(), fTouchingNext.end() );
		// The merge below pairs entries one to one, so a particle and fixture may appear only
		// once.
		fTouchingNext.erase( std::unique( fTouchingNext.begin(), fTouchingNext.end() ), fTouchingNext.end() );
	}
	auto report = [this]( bool began, const ContactKey& key )
	{
		Report r;
		r.began = began;
		r.contact = FixtureContact{ this, key.index, key.fixture, Vec2{ 0.0f, 0.0f }, key.normal, 0, 0, 0, 0, nullptr };
		fReports.push_back( r );
	};
	// Both lists are sorted: one merge finds what is new and what is gone.
	size_t i = 0, j = 0;
	while ( j < fTouchingNext.size() )
	{
		if ( i < fTouching.size() && fTouching[i] < fTouchingNext[j] ) { ++i; }
		else if ( i < fTouching.size() && fTouching[i] == fTouchingNext[j] ) { ++i; ++j; }
		else { report( true, fTouchingNext[j++] ); }
	}
	// A second pass over the same lists, so that every beginning is reported before the first end.
	i = 0;
	j = 0;
	while ( i < fTouching.size() )
	{
		if ( j < fTouchingNext.size() && fTouchingNext[j] < fTouching[i] ) { ++j; }
		else if ( j < fTouchingNext.size() && fTouchingNext[j] == fTouching[i] ) { ++i; ++j; }
		else { report( false, fTouching[i++] ); }
	}
	// The current list becomes the one the next step compares with; the old one keeps its storage
	// for reuse.
	fTouching.swap( fTouchingNext );
}

void
ParticleSystem::ReportContacts( PhysicsKit::ContactObserver& observer )
{
	// The reports move to a separate list first, so anything that touches fReports during a
	// callback leaves this round alone.
	fReporting.swap( fReports );
	fReports.clear();
	// Listeners may change the particles; each report is a copy made by the step.
	for ( size_t i = 0; i < fReporting.size() && ! fDetached; ++i )
	{
		// Copied out of the list because a listener may call ForgetBody, which shifts or erases
		// the entries under a reference.
		const Report r = fReporting[i];
		if ( r.began ) { observer.BeginParticleContact( r.contact ); }
		else { observer.EndParticleContact( r.contact ); }
	}
	fReporting.clear();
}

void
ParticleSystem::ForgetBody( const b2Body* body )
{
	// Looks up the body of every remembered fixture, so it has to run while those fixtures still
	// exist. Without it the next step would report ends for fixtures that are gone.
	size_t kept = 0;
	for ( const ContactKey& key : fTouching )
	{
		if ( PhysicsKit::GetBody( key.fixture ) != body ) { fTouching[kept++] = key; }
	}
	fTouching.resize( kept );
	auto gone = [body]( const Report& r ) { return PhysicsKit::GetBody( r.contact.fixture ) == body; };
	fReports.erase( std::remove_if( fReports.begin(), fReports.end(), gone ), fReports.end() );
	fReporting.erase( std::remove_if( fReporting.begin(), fReporting.end(), gone ), fReporting.end() );
}

void
ParticleSystem::ApplyToBody( const BodyContact& c, Vec2 impulse )
{
	// Applied at the particle's position, so a push off the body's centre turns it as well.
	PhysicsKit::ApplyLinearImpulse( c.body, impulse, fPositions[c.index] );
}

// ----------------------------------------------------------------------------
// Behaviours
// ----------------------------------------------------------------------------

void
ParticleSystem::SolveViscous()
{
	const float strength = fDef.viscousStrength;
	const float invMass = 1.0f / GetParticleMass();
	for ( const BodyContact& c : fBodyContacts )
	{
		if ( !( fFlags[c.index] & kViscous ) ) { continue; }
		const Vec2 p = fPositions[c.index];
		const Vec2 dv = Sub( PhysicsKit::GetLinearVelocityFromWorldPoint( c.body, p ), fVelocities[c.index] );
		// With the effective mass this is an impulse: the particle takes it divided by its mass,
		// and the body takes its opposite, so momentum is kept.
		const Vec2 f = Mul( strength * c.mass * c.weight, dv );
		fVelocities[c.index] = Add( fVelocities[c.index], Mul( invMass, f ) );
		ApplyToBody( c, Mul( -1.0f, f ) );
	}
	for ( const ParticleContact& c : fContacts )
	{
		if ( !( c.flags & kViscous ) ) { continue; }
		// All particles weigh the same, so f is directly a velocity change: a gains what b loses.
		const Vec2 f = Mul( strength * c.weight, Sub( fVelocities[c.b], fVelocities[c.a] ) );
		fVelocities[c.a] = Add( fVelocities[c.a], f );
		fVelocities[c.b] = Sub( fVelocities[c.b], f );
	}
}

void
ParticleSystem::SolveRepulsive( float dt )
{
	const float strength = fDef.repulsiveStrength * fDiameter / dt;
	for ( const ParticleContact& c : fContacts )
	{
		// Particles of one group do not repel each other, and neither do two without a group,
		// since both have -1.
		if ( !( c.flags & kRepulsive ) || fGroups[c.a] == fGroups[c.b] ) { continue; }
		const Vec2 f = Mul( strength * c.weight, c.normal );
		fVelocities[c.a] = Sub( fVelocities[c.a], f );
		fVelocities[c.b] = Add( fVelocities[c.b], f );
	}
}

void
ParticleSystem::SolvePowder( float dt )
{
	const float strength = fDef.powderStrength * fDiameter / dt;
	// A contact weight of 0.25 is the rest distance of three quarters of a diameter. Powder pushes
	// only when closer than that and has no effect beyond it.
	const float minWeight = 1.0f - kStride;
	const float invMass = 1.0f / GetParticleMass();
	for ( const BodyContact& c : fBodyContacts )
	{
		if ( !( fFlags[c.index] & kPowder ) || !( c.weight > minWeight ) ) { continue; }
		const Vec2 f = Mul( strength * c.mass * ( c.weight - minWeight ), c.normal );
		fVelocities[c.index] = Sub( fVelocities[c.index], Mul( invMass, f ) );
		ApplyToBody( c, f );
	}
	for ( const ParticleContact& c : fContacts )
	{
		if ( !( c.flags & kPowder ) || !( c.weight > minWeight ) ) { continue; }
		const Vec2 f = Mul( strength * ( c.weight - minWeight ), c.normal );
		fVelocities[c.a] = Sub( fVelocities[c.a], f );
		fVelocities[c.b] = Add( fVelocities[c.b], f );
	}
}

// Surface tension: particles at the surface (their weighted normals unbalanced) are pulled
// in, and pressure below two particles' weight draws them together.
void
ParticleSystem::SolveTensile( float dt )
{
	std::fill( fAccumulation2.begin(), fAccumulation2.end(), Vec2{ 0.0f, 0.0f } );
	for ( const ParticleContact& c : fContacts )
	{
		if ( !( c.flags & kTensile ) ) { continue; }
		// The factor is 0 for particles on one spot or just touching and largest at weight 0.5.
		// Inside a body of particles the normals cancel; at the surface a remainder is left.
		const Vec2 wn = Mul( ( 1.0f - c.weight ) * c.weight, c.normal );
		fAccumulation2[c.a] = Sub( fAccumulation2[c.a], wn );
		fAccumulation2[c.b] = Add( fAccumulation2[c.b], wn );
	}
	const float critical = fDiameter / dt;
	const float pressureStrength = fDef.surfaceTensionPressureStrength * critical;
	const float normalStrength = fDef.surfaceTensionNormalStrength * critical;
	const float maxVariation = kMaxForce * critical;
	for ( const ParticleContact& c : fContacts )
	{
		if ( !( c.flags & kTensile ) ) { continue; }
		const float h = fWeights[c.a] + fWeights[c.b];
		const Vec2 s = Sub( fAccumulation2[c.b], fAccumulation2[c.a] );
		// Weights of 0.6 and 0.9 give h - 2 = -0.5; the negative part of fn draws the two
		// together, and a positive fn pushes them apart.
		const float fn = std::min( pressureStrength * ( h - 2.0f ) + normalStrength * Dot( s, c.normal ), maxVariation ) * c.weight;
		const Vec2 f = Mul( fn, c.normal );
		fVelocities[c.a] = Sub( fVelocities[c.a], f );
		fVelocities[c.b] = Add( fVelocities[c.b], f );
	}
}

void
ParticleSystem::SolveSprings( float dt )
{
	const float invDt = 1.0f / dt;
	for ( const Pair& pair : fPairs )
	{
		// A pair with both flags uses the spring strength.
		const float base = ( pair.flags & kSpring ) ? fDef.springStrength : fDef.elasticStrength;
		// Works on where the ends would be after this step, so it corrects the stretch to come and
		// not the present one.
		const Vec2 pa = Add( fPositions[pair.a], Mul( dt, fVelocities[pair.a] ) );
		const Vec2 pb = Add( fPositions[pair.b], Mul( dt, fVelocities[pair.b] ) );
		const Vec2 d = Sub( pb, pa );
		const float r = std::sqrt( Dot( d, d ) );
		if ( r < kEpsilon ) { continue; }
		// Each end is moved by the strengths times the error. With rest length 1, a predicted
		// distance of 1.2 and a combined strength of 0.25, both ends move 0.05 inwards and the
		// distance becomes 1.1.
		const Vec2 f = Mul( invDt * base * pair.strength * ( pair.distance - r ) / r, d );
		fVelocities[pair.a] = Sub( fVelocities[pair.a], f );
		fVelocities[pair.b] = Add( fVelocities[pair.b], f );
	}
}

void
ParticleSystem::SolveStaticPressure( float dt )
{
	const float critical = fDiameter / dt;
	const float criticalPressure = fDef.density * critical * critical;
	const float perWeight = fDef.staticPressureStrength * criticalPressure;
	const float maxPressure = kMaxPressure * criticalPressure;
	const float relaxation = fDef.staticPressureRelaxation;
	std::fill( fStaticPressure.begin(), fStaticPressure.end(), 0.0f );
	for ( S32 t = 0; t < fDef.staticPressureIterations && t < 100; ++t )
	{
		// The sums are finished before any pressure is rewritten, so each pass works only with the
		// values of the pass before.
		std::fill( fAccumulation.begin(), fAccumulation.end(), 0.0f );
		for ( const ParticleContact& c : fContacts )
		{
			if ( !( c.flags & kStaticPressure ) ) { continue; }
			fAccumulation[c.a] += c.weight * fStaticPressure[c.b];
			fAccumulation[c.b] += c.weight * fStaticPressure[c.a];
		}
		for ( S32 i = 0; i < GetCount(); ++i )
		{
			const float w = fWeights[i];
			if ( fFlags[i] & kStaticPressure )
			{
				// A particle's pressure follows its neighbours' pressures, weighted by contact,
				// plus its own crowding above 1. A larger relaxation lowers the result; it is then
				// kept between 0 and the maximum.
				const float h = ( fAccumulation[i] + perWeight * ( w - kMinWeight ) ) / ( w + relaxation );
				fStaticPressure[i] = std::max( 0.0f, std::min( h, maxPressure ) );
			}
			else
			{
				fStaticPressure[i] = 0.0f;
			}
		}
	}
}

// Pressure grows with a particle's contact weight above 1 and pushes touching particles
// apart, and particles away from fixtures.
void
ParticleSystem::SolvePressure( float dt )
{
	const float critical = fDiameter / dt;
	// The pressure scale that goes with a speed of one diameter per step; the strengths and the
	// limit are fractions of it, so they keep their meaning when dt or the radius changes.
	const float criticalPressure = fDef.density * critical * critical;
	const float perWeight = fDef.pressureStrength * criticalPressure;
	const float maxPressure = kMaxPressure * criticalPressure;
	const S32 count = GetCount();
	for ( S32 i = 0; i < count; ++i )
	{
		const float h = perWeight * std::max( 0.0f, fWeights[i] - kMinWeight );
		// Powder and tensile particles get no ordinary pressure, as they have their own solvers.
		// For the others a weight of 1.4 gives 0.4 * perWeight, up to the limit.
		fAccumulation[i] = ( fFlags[i] & ( kPowder | kTensile ) ) ? 0.0f : std::min( h, maxPressure );
		// Added after the limit, so static pressure comes on top of the capped value.
		if ( fFlags[i] & kStaticPressure ) { fAccumulation[i] += fStaticPressure[i]; }
	}
	const float velocityPerPressure = dt / ( fDef.density * fDiameter );
	const float invMass = 1.0f / GetParticleMass();
	for ( const BodyContact& c : fBodyContacts )
	{
		// The contact's own weight is added without the threshold, so a fixture pushes back even a
		// lone particle whose weight is below 1.
		const float h = fAccumulation[c.index] + perWeight * c.weight;
		const Vec2 f = Mul( velocityPerPressure * c.weight * c.mass * h, c.normal );
		fVelocities[c.index] = Sub( fVelocities[c.index], Mul( invMass, f ) );
		ApplyToBody( c, f );
	}
	for ( const ParticleContact& c : fContacts )
	{
		const float h = fAccumulation[c.a] + fAccumulation[c.b];
		const Vec2 f = Mul( velocityPerPressure * c.weight * h, c.normal );
		fVelocities[c.a] = Sub( fVelocities[c.a], f );
		fVelocities[c.b] = Add( fVelocities[c.b], f );
	}
}

// Takes out part of the closing speed of every contact: at least the damping strength
// times the weight, more for fast approaches (up to a half).
void
ParticleSystem::SolveDamping( float dt )
{
	const float linear = fDef.dampingStrength;
	const float quadratic = dt / fDiameter;
	const float invMass = 1.0f / GetParticleMass();
	for ( const BodyContact& c : fBodyContacts )
	{
		const Vec2 p = fPositions[c.index];
		const Vec2 dv = Sub( PhysicsKit::GetLinearVelocityFromWorldPoint( c.body, p ), fVelocities[c.index] );
		const float vn = Dot( dv, c.normal );
		// Negative means the two are closing in, since the normal points to the fixture; parting
		// contacts are left alone.
		if ( vn < 0.0f )
		{
			// The term -quadratic * vn is the part of a diameter closed in one step. At 0.6 it is
			// cut to 0.5; with strength 1 and weight 0.2 the other term is 0.2, so half the
			// closing speed is taken out.
			const float damping = std::max( linear * c.weight, std::min( -quadratic * vn, 0.5f ) );
			const Vec2 f = Mul( damping * c.mass * vn, c.normal );
			fVelocities[c.index] = Add( fVelocities[c.index], Mul( invMass, f ) );
			ApplyToBody( c, Mul( -1.0f, f ) );
		}
	}
	for ( const ParticleContact& c : fContacts )
	{
		const Vec2 dv = Sub( fVelocities[c.b], fVelocities[c.a] );
		const float vn = Dot( dv, c.normal );
		if ( vn < 0.0f )
		{
			const float damping = std::max( linear * c.weight, std::min( -quadratic * vn, 0.5f ) );
			const Vec2 f = Mul( damping * vn, c.normal );
			fVelocities[c.a] = Add( fVelocities[c.a], f );
			fVelocities[c.b] = Sub( fVelocities[c.b], f );
		}
	}
}

void
ParticleSystem::SolveColorMixing()
{
	// Fixed point with 256 as one: a setting of 1 gives 128, which brings both colours to their
	// average. The limit of 2 gives 256, a full swap, so the results stay within 0 to 255.
	const int strength = (int)( 128.0f * std::max( 0.0f, std::min( fDef.colorMixingStrength, 2.0f ) ) );
	auto mix = [strength]( U8& a, U8& b )
	{
		// What one side gains the other loses. With strength 64, channels 0 and 200 give d = 50
		// and become 50 and 150.
		const int d = ( strength * ( (int)b - (int)a ) ) / 256;
		a = (U8)( a + d );
		b = (U8)( b - d );
	};
	for ( const ParticleContact& c : fContacts )
	{
		// Unlike most contact behaviours this needs the flag on both particles.
		if ( !( fFlags[c.a] & fFlags[c.b] & kColorMixing ) ) { continue; }
		Color& a = fColors[c.a];
		Color& b = fColors[c.b];
		mix( a.r, b.r );
		mix( a.g, b.g );
		mix( a.b, b.b );
		mix( a.a, b.a );
	}
}

// Rigid groups: every particle takes the group's mean motion, a translation and a turn
// about its centre.
void
ParticleSystem::SolveRigid()
{
	bool any = false;
	for ( const Group& g : fGroupList ) { any = any || ( g.groupFlags & kRigidGroup ); }
	if ( ! any ) { return; }
	// Sized for every group, rigid or not, so that group numbers index it directly.
	fGroupMotion.assign( fGroupList.size(), GroupMotion() );
	const S32 count = GetCount();
	for ( S32 i = 0; i < count; ++i )
	{
		const S32 g = fGroups[i];
		if ( g < 0 || !( fGroupList[g].groupFlags & kRigidGroup ) ) { continue; }
		GroupMotion& m = fGroupMotion[g];
		// Particles weigh the same, so the count can stand for the mass.
		m.count += 1.0f;
		m.center = Add( m.center, fPositions[i] );
		m.velocity = Add( m.velocity, fVelocities[i] );
	}
	for ( GroupMotion& m : fGroupMotion )
	{
		if ( m.count > 0.0f )
		{
			m.center = Mul( 1.0f / m.count, m.center );
			m.velocity = Mul( 1.0f / m.count, m.velocity );
		}
	}
	// A separate pass, because the angular part is measured from the mean centre and velocity,
	// which are known only once all members are summed.
	for ( S32 i = 0; i < count; ++i )
	{
		const S32 g = fGroups[i];
		if ( g < 0 || !( fGroupList[g].groupFlags & kRigidGroup ) ) { continue; }
		GroupMotion& m = fGroupMotion[g];
		const Vec2 r = Sub( fPositions[i], m.center );
		m.angular += Cross( r, Sub( fVelocities[i], m.velocity ) );
		m.inertia += Dot( r, r );
	}
	for ( S32 i = 0; i < count; ++i )
	{
		const S32 g = fGroups[i];
		if ( g < 0 || !( fGroupList[g].groupFlags & kRigidGroup ) ) { continue; }
		const GroupMotion& m = fGroupMotion[g];
		// A group of one particle, or with all on one spot, has no inertia and gets no turn.
		const float w = m.inertia > kEpsilon ? m.angular / m.inertia : 0.0f;
		const Vec2 r = Sub( fPositions[i], m.center );
		fVelocities[i] = Vec2{ m.velocity.x - w * r.y, m.velocity.y + w * r.x };
	}
}

void
ParticleSystem::LimitVelocity( float dt )
{
	// One diameter per step: with a diameter of 0.1 and dt of 1/60 the limit is 6 metres per
	// second. Faster particles are scaled down and keep their direction.
	const float critical = fDiameter / dt;
	const float limit = critical * critical;
	for ( Vec2& v : fVelocities )
	{
		const float v2 = Dot( v, v );
		if ( v2 > limit ) { v = Mul( std::sqrt( limit / v2 ), v ); }
	}
}

// A particle whose motion this step would enter a fixture stops at its surface; the body
// takes the momentum it lost.
void
ParticleSystem::SolveCollision( float dt )
{
	const S32 count = GetCount();
	// 1 stands for the whole motion. Only a smaller fraction replaces it, so the nearest of
	// several fixtures wins and the first found wins a tie.
	std::fill( fAccumulation.begin(), fAccumulation.end(), 1.0f ); // nearest hit fraction
	std::fill( fHits.begin(), fHits.end(), nullptr );
	bool any = false;
	for ( b2Fixture* fixture : fFixtures )
	{
		Vec2 lower, upper;
		if ( ! NearParticles( fixture, lower, upper ) ) { continue; }
		VisitCells( lower, upper, [&]( S32 i )
		{
			const Vec2 p1 = fPositions[i];
			const Vec2 p2 = Add( p1, Mul( dt, fVelocities[i] ) );
			// Quick test of the motion's box against the fixture's widened bounds, to spare the
			// ray cast.
			if ( std::max( p1.x, p2.x ) < lower.x || std::min( p1.x, p2.x ) > upper.x
				|| std::max( p1.y, p2.y ) < lower.y || std::min( p1.y, p2.y ) > upper.y )
			{
				return;
			}
			Vec2 point, normal;
			float fraction = 1.0f;
			if ( PhysicsKit::FixtureRayCast( fixture, p1, p2, point, normal, fraction ) && fraction < fAccumulation[i] )
			{
				fAccumulation[i] = fraction;
				fAccumulation2[i] = normal;
				fHits[i] = fixture;
				any = true;
			}
		} );
	}
	// Without a hit no velocity changes. With one, the changes wait for the second loop, so each
	// fixture was tested against the same motion.
	if ( ! any ) { return; }
	const float mass = GetParticleMass();
	for ( S32 i = 0; i < count; ++i )
	{
		if ( ! fHits[i] ) { continue; }
		const Vec2 p1 = fPositions[i];
		const Vec2 v = fVelocities[i];
		// The hit point moved off the surface along the normal. With p1 at 0, v = 6, dt = 1/60,
		// fraction 0.5 and normal -1, the stop is 0.05 - 0.005 = 0.045.
		const Vec2 stop = Add( Add( p1, Mul( fAccumulation[i] * dt, v ) ), Mul( kLinearSlop, fAccumulation2[i] ) );
		// The velocity that carries the particle from p1 to the stop in one step, 2.7 in the same
		// example. The body gets the particle's mass times the lost 3.3.
		const Vec2 nv = Mul( 1.0f / dt, Sub( stop, p1 ) );
		fVelocities[i] = nv;
		PhysicsKit::ApplyLinearImpulse( PhysicsKit::GetBody( fHits[i] ), Mul( mass, Sub( v, nv ) ), stop );
	}
}

} // namespace Rtt
