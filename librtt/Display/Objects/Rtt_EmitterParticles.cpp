#include "Display/Objects/Rtt_EmitterParticles.h"

#include "Display/Objects/Rtt_EmitterObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined( __SSE2__ )
#include <emmintrin.h>
#endif

namespace Rtt
{

namespace
{

typedef EmitterObject E;

const float kEpsilon = 1.1920929e-7f;
const float kPi = 3.14159265358979323846f;

// A fresh value uniform in [-1, 1).
float
Random()
{
	return float( double( rand() ) * ( 1.0 / 1073741824.0 ) - 1.0 );
}

float
Vary( float value, float variance )
{
	return value + variance * Random();
}

float
Radians( float degrees )
{
	return degrees * kPi / 180.0f;
}

float
Clamp01( float v )
{
	return v < 0.0f ? 0.0f : ( v > 1.0f ? 1.0f : v );
}

float
Length( const Vertex2& v )
{
	return std::sqrt( v.x * v.x + v.y * v.y );
}

// channel x 255 truncated toward zero, low byte of the result; -1 (the byte kept) for a
// channel that is not a finite number. The same bytes as the geometry's SetColor, computed
// once per particle rather than once per vertex.
inline int
ColourByte( float channel )
{
	if ( channel >= 0.0f && channel <= 1.0f ) // the usual case: no wrapping, no rounding question
	{
		return int( double( channel ) * 255.0 );
	}
	if ( ! std::isfinite( channel ) ) { return -1; }
	const double scaled = std::trunc( double( channel ) * 255.0 );
	if ( scaled > -2147483648.0 && scaled < 2147483648.0 )
	{
		return int( uint32_t( int32_t( scaled ) ) & 0xFFu );
	}
	double low = std::fmod( scaled, 256.0 );
	if ( low < 0.0 ) { low += 256.0; }
	return int( low );
}

// What the quad of a particle is made from after this frame's motion. Step works on these
// values in registers and stores them back once, rather than storing each field and reading
// it back for the quad.
struct Moved
{
	float x, y;
	float size, rotation;
	float color[4];
};

// Moves p by dt into m (and stores the new state in p); false when it died.
inline bool
Advance( EmitterParticles::Particle& p, int emitterType, float gravityX, float gravityY, float dt, Moved& m )
{
	const float timeToLive = p.timeToLive - dt;
	p.timeToLive = timeToLive;
	if ( timeToLive <= 0.0f ) { return false; }

	if ( E::kRadial == emitterType )
	{
		const float angle = p.angle + p.angularSpeed * dt;
		const float radius = p.radius + p.radiusChange * dt;
		p.angle = angle;
		p.radius = radius;
		m.x = -std::cos( angle ) * radius;
		m.y = -std::sin( angle ) * radius;
	}
	else
	{
		float ax = gravityX, ay = gravityY;
		// Without radial and tangential acceleration the direction from the source adds
		// nothing (0 times a finite number): the square root is skipped.
		if ( ( 0.0f != p.radialAcceleration ) | ( 0.0f != p.tangentialAcceleration ) | ! std::isfinite( p.x + p.y ) )
		{
			Vertex2 n = { p.x, p.y };
			const float length = Length( n );
			if ( length >= kEpsilon )
			{
				n.x /= length;
				n.y /= length;
			}
			ax = n.x * p.radialAcceleration - n.y * p.tangentialAcceleration + gravityX;
			ay = n.y * p.radialAcceleration + n.x * p.tangentialAcceleration + gravityY;
		}
		const float vx = p.vx + ax * dt;
		const float vy = p.vy + ay * dt;
		m.x = p.x + vx * dt;
		m.y = p.y + vy * dt;
		p.vx = vx;
		p.vy = vy;
	}
	p.x = m.x;
	p.y = m.y;
	for ( int c = 0; c < 4; ++c )
	{
		m.color[c] = p.color[c] + p.colorChange[c] * dt;
		p.color[c] = m.color[c];
	}
	m.size = std::max( p.size + p.sizeChange * dt, 0.0f );
	m.rotation = p.rotation + p.rotationChange * dt;
	p.size = m.size;
	p.rotation = m.rotation;
	return true;
}

// The usual case of ColourByte for all four channels at once: when every scaled channel
// lies in 0..1, the four bytes (channel x 255 in double precision, truncated) packed in
// memory order; false otherwise (the caller then takes each channel's own rule).
inline bool
PackColour( const float* colour, float scale, uint32_t& packed )
{
#if defined( __SSE2__ )
	const __m128 c = _mm_mul_ps( _mm_loadu_ps( colour ), _mm_set1_ps( scale ) );
	const __m128 inRange = _mm_and_ps( _mm_cmpge_ps( c, _mm_setzero_ps() ), _mm_cmple_ps( c, _mm_set1_ps( 1.0f ) ) );
	if ( 0xF != _mm_movemask_ps( inRange ) ) { return false; }
	const __m128d k = _mm_set1_pd( 255.0 );
	const __m128i low = _mm_cvttpd_epi32( _mm_mul_pd( _mm_cvtps_pd( c ), k ) );
	const __m128i high = _mm_cvttpd_epi32( _mm_mul_pd( _mm_cvtps_pd( _mm_movehl_ps( c, c ) ), k ) );
	const __m128i four = _mm_unpacklo_epi64( low, high );
	const __m128i words = _mm_packs_epi32( four, four );
	packed = uint32_t( _mm_cvtsi128_si32( _mm_packus_epi16( words, words ) ) );
	return true;
#else
	uint8_t bytes[4];
	for ( int i = 0; i < 4; ++i )
	{
		const float channel = colour[i] * scale;
		if ( ! ( channel >= 0.0f && channel <= 1.0f ) ) { return false; }
		bytes[i] = uint8_t( int( double( channel ) * 255.0 ) );
	}
	memcpy( &packed, bytes, 4 );
	return true;
#endif
}

inline Vertex2
MapToStage( const EmitterParticles::Particle& p, const EmitterParticles::Placement& placement, float x, float y )
{
	Vertex2 v = { x, y };
	if ( placement.followEmitter )
	{
		placement.emitter.ApplyToPoint( v );
	}
	else
	{
		p.birth.ApplyToPoint( v );
		if ( placement.group ) { placement.group->ApplyToPoint( v ); }
	}
	return v;
}

// The quad's corners: a square of the particle's size turned by its rotation (legacy), or
// the particle's own axes mapped to the stage by the mapping's rule.
inline void
Corners( const EmitterParticles::Particle& p, const Moved& m, const EmitterParticles::Placement& placement,
	Vertex2& topLeft, Vertex2& topRight, Vertex2& bottomLeft, Vertex2& bottomRight )
{
	const Vertex2 at = MapToStage( p, placement, m.x, m.y );
	const float h = 0.5f * m.size;
	if ( E::kLegacy == placement.mapping )
	{
		if ( 0.0f == m.rotation )
		{
			// The turned square below with cos 0 = 1 and sin 0 = 0, which are exact.
			topLeft = { at.x - h, at.y - h };
			topRight = { at.x + h, at.y - h };
			bottomLeft = { at.x - h, at.y + h };
			bottomRight = { at.x + h, at.y + h };
			return;
		}
		const float r = Radians( m.rotation );
		const float c = std::cos( r ), s = std::sin( r );
		topLeft = { at.x + h * ( s - c ), at.y - h * ( s + c ) };
		topRight = { at.x + h * ( c + s ), at.y + h * ( s - c ) };
		bottomLeft = { at.x - h * ( c + s ), at.y + h * ( c - s ) };
		bottomRight = { at.x + h * ( c - s ), at.y + h * ( s + c ) };
		return;
	}
	const Vertex2 unitX = MapToStage( p, placement, m.x + 1.0f, m.y );
	const Vertex2 unitY = MapToStage( p, placement, m.x, m.y + 1.0f );
	const Vertex2 x0 = { unitX.x - at.x, unitX.y - at.y };
	const Vertex2 y0 = { unitY.x - at.x, unitY.y - at.y };
	const Vertex2 perpendicularToX = { -x0.y, x0.x }; // the rule of "rescaleX"
	const Vertex2 perpendicularToY = { y0.y, -y0.x }; // the rule of "rescaleY"
	Vertex2 X = x0, Y = y0;
	const float lx = Length( x0 ), ly = Length( y0 );
	int rule = placement.mapping;
	if ( E::kRescaleMin == rule ) { rule = lx < ly ? E::kRescaleX : E::kRescaleY; }
	else if ( E::kRescaleMax == rule ) { rule = lx < ly ? E::kRescaleY : E::kRescaleX; }
	else if ( E::kRescaleMean == rule )
	{
		if ( lx >= kEpsilon && ly >= kEpsilon )
		{
			const float e = 0.5f * ( lx + ly );
			const float f = e * e / ( lx * ly );
			X = { x0.x * f, x0.y * f };
			Y = y0;
			rule = E::kRescale;
		}
		else
		{
			rule = lx < ly ? E::kRescaleY : E::kRescaleX;
		}
	}
	if ( E::kRescaleX == rule ) { X = x0; Y = perpendicularToX; }
	else if ( E::kRescaleY == rule ) { X = perpendicularToY; Y = y0; }
	if ( 0.0f != m.rotation )
	{
		const float r = Radians( m.rotation );
		const float c = std::cos( r ), s = std::sin( r );
		// Both axes turned by the rotation, as the legacy square is.
		const Vertex2 turnedX = { X.x * c - X.y * s, X.x * s + X.y * c };
		const Vertex2 turnedY = { Y.x * c - Y.y * s, Y.x * s + Y.y * c };
		X = turnedX;
		Y = turnedY;
	}
	topLeft = { at.x - h * ( X.x + Y.x ), at.y - h * ( X.y + Y.y ) };
	topRight = { at.x + h * ( X.x - Y.x ), at.y + h * ( X.y - Y.y ) };
	bottomLeft = { at.x + h * ( Y.x - X.x ), at.y + h * ( Y.y - X.y ) };
	bottomRight = { at.x + h * ( X.x + Y.x ), at.y + h * ( X.y + Y.y ) };
}

inline void
WriteQuad( const EmitterParticles::Particle& p, const Moved& m, const EmitterParticles::Placement& placement,
	Geometry::CompactVertex* out )
{
	Vertex2 topLeft, topRight, bottomLeft, bottomRight;
	Corners( p, m, placement, topLeft, topRight, bottomLeft, bottomRight );
	out[0].x = bottomLeft.x; out[0].y = bottomLeft.y;
	out[1].x = topRight.x; out[1].y = topRight.y;
	out[2].x = topLeft.x; out[2].y = topLeft.y;
	out[3].x = bottomRight.x; out[3].y = bottomRight.y;

	const float k = placement.colourScale;
	uint32_t packed;
	if ( PackColour( m.color, k, packed ) )
	{
		// The four bytes lie side by side in each vertex: one 32-bit store each.
		for ( int i = 0; i < EmitterParticles::kVerticesPerParticle; ++i ) { memcpy( &out[i].rs, &packed, 4 ); }
		return;
	}
	const int r = ColourByte( m.color[0] * k );
	const int g = ColourByte( m.color[1] * k );
	const int b = ColourByte( m.color[2] * k );
	const int a = ColourByte( m.color[3] * k );
	for ( int i = 0; i < EmitterParticles::kVerticesPerParticle; ++i )
	{
		if ( r >= 0 ) { out[i].rs = uint8_t( r ); }
		if ( g >= 0 ) { out[i].gs = uint8_t( g ); }
		if ( b >= 0 ) { out[i].bs = uint8_t( b ); }
		if ( a >= 0 ) { out[i].as = uint8_t( a ); }
	}
}

} // namespace

// The triangles bottom-left, top-right, top-left and bottom-left, bottom-right, top-right.
const Geometry::Index EmitterParticles::kQuadIndices[kIndicesPerParticle] = { 0, 1, 2, 0, 3, 1 };
const uint16_t EmitterParticles::kQuadCorners[kVerticesPerParticle][2] =
	{ { 0, 65535 }, { 65535, 0 }, { 0, 0 }, { 65535, 65535 } };

EmitterParticles::~EmitterParticles()
{
	Free();
}

bool
EmitterParticles::Allocate( S32 max )
{
	Free();
	fParticles = static_cast< Particle* >( calloc( size_t( max ), sizeof( Particle ) ) );
	fMax = fParticles ? max : 0;
	return nullptr != fParticles;
}

void
EmitterParticles::Free()
{
	free( fParticles );
	fParticles = nullptr;
	fCount = 0;
	fMax = 0;
}

void
EmitterParticles::ExpireAll()
{
	for ( S32 i = 0; i < fCount; ++i ) { fParticles[i].timeToLive = 0.0f; }
}

void
EmitterParticles::Emit( const float* k, const Matrix& birth )
{
	if ( fCount >= fMax ) { return; }
	Particle& p = *new ( &fParticles[fCount] ) Particle;

	p.birth = birth;
	p.x = k[E::kSourcePositionVarianceX] * Random();
	p.y = k[E::kSourcePositionVarianceY] * Random();

	const float direction = Radians( Vary( k[E::kAngle], k[E::kAngleVariance] ) );
	const float speed = std::max( Vary( k[E::kSpeed], k[E::kSpeedVariance] ), 0.0f );
	p.vx = speed * std::cos( direction );
	p.vy = speed * std::sin( direction );

	const float life = std::max( Vary( k[E::kParticleLifespan], k[E::kParticleLifespanVariance] ), 0.0f );
	p.timeToLive = life;

	const float startRadius = std::max( Vary( k[E::kMaxRadius], k[E::kMaxRadiusVariance] ), 0.0f );
	const float endRadius = std::max( Vary( k[E::kMinRadius], k[E::kMinRadiusVariance] ), 0.0f );
	p.radius = startRadius;
	p.radiusChange = ( endRadius - startRadius ) / life;

	p.angle = Radians( Vary( k[E::kAngle], k[E::kAngleVariance] ) );
	p.angularSpeed = Radians( Vary( k[E::kRotatePerSecond], k[E::kRotatePerSecondVariance] ) );

	p.radialAcceleration = Vary( k[E::kRadialAcceleration], k[E::kRadialAccelVariance] );
	p.tangentialAcceleration = Vary( k[E::kTangentialAcceleration], k[E::kTangentialAccelVariance] );

	const float startSize = std::max( Vary( k[E::kStartParticleSize], k[E::kStartParticleSizeVariance] ), 0.0f );
	const float endSize = std::max( Vary( k[E::kFinishParticleSize], k[E::kFinishParticleSizeVariance] ), 0.0f );
	p.size = startSize;
	p.sizeChange = ( endSize - startSize ) / life;

	float start[4], finish[4];
	for ( int c = 0; c < 4; ++c )
	{
		start[c] = Clamp01( Vary( k[E::kStartColorRed + c], k[E::kStartColorVarianceRed + c] ) );
	}
	for ( int c = 0; c < 4; ++c )
	{
		finish[c] = Clamp01( Vary( k[E::kFinishColorRed + c], k[E::kFinishColorVarianceRed + c] ) );
	}
	for ( int c = 0; c < 4; ++c )
	{
		p.color[c] = start[c];
		p.colorChange[c] = ( finish[c] - start[c] ) / life;
	}

	p.rotation = Vary( k[E::kRotationStart], k[E::kRotationStartVariance] );
	const float endRotation = Vary( k[E::kRotationEnd], k[E::kRotationEndVariance] );
	p.rotationChange = ( endRotation - p.rotation ) / life;

	++fCount;
}

void
EmitterParticles::Step( const float* parameters, int emitterType, float dt, const Placement& placement,
	Geometry::CompactVertex* const* blocks )
{
	static_assert( 0 == ( kParticlesPerBlock & ( kParticlesPerBlock - 1 ) ), "blocks hold a power of two particles" );
	static_assert( kParticlesPerBlock * kVerticesPerParticle <= 65536, "16-bit indices reach every vertex of a block" );
	const float gravityX = parameters[E::kGravityX];
	const float gravityY = parameters[E::kGravityY];
	S32 i = 0;
	while ( i < fCount )
	{
		Particle& p = fParticles[i];
		Moved m;
		if ( Advance( p, emitterType, gravityX, gravityY, dt, m ) )
		{
			const uint32_t at = uint32_t( i );
			WriteQuad( p, m, placement, blocks[at / uint32_t( kParticlesPerBlock )]
				+ ( at % uint32_t( kParticlesPerBlock ) ) * uint32_t( kVerticesPerParticle ) );
			++i;
			continue;
		}
		// The last particle takes the dead one's place and is processed next.
		--fCount;
		if ( i < fCount ) { p = fParticles[fCount]; }
	}
}

} // namespace Rtt
