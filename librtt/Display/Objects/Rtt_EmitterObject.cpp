#include "Display/Objects/Rtt_EmitterObject.h"

#include "Core/Rtt_LuaTableSnapshot.h"
#include "Display/Lua/Proxies/Rtt_EmitterProxyVTable.h"
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Rtt_Scene.h"
#include "Display/Shader/Rtt_DefaultShader.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_Renderer.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Rtt
{

namespace
{

const float kEpsilon = 1.1920929e-7f;
const float kPi = 3.14159265358979323846f;
// Frames whose time is longer than this are simulated as one 30th of a second.
const float kLongestStep = 1.0f;
const float kReplacementStep = 0.033333335f;
const float kShortestLifespan = 0.05f;
const int kVerticesPerParticle = 6;

const char* const kParameterKeys[EmitterObject::kNumParameters] =
{
	"gravityx", "gravityy",
	"startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha",
	"startColorVarianceRed", "startColorVarianceGreen", "startColorVarianceBlue", "startColorVarianceAlpha",
	"finishColorRed", "finishColorGreen", "finishColorBlue", "finishColorAlpha",
	"finishColorVarianceRed", "finishColorVarianceGreen", "finishColorVarianceBlue", "finishColorVarianceAlpha",
	"startParticleSize", "startParticleSizeVariance", "finishParticleSize", "finishParticleSizeVariance",
	"maxRadius", "maxRadiusVariance", "minRadius", "minRadiusVariance",
	"rotatePerSecond", "rotatePerSecondVariance",
	"rotationStart", "rotationStartVariance", "rotationEnd", "rotationEndVariance",
	"speed", "speedVariance",
	"emissionRateInParticlesPerSeconds",
	"radialAcceleration", "radialAccelVariance", "tangentialAcceleration", "tangentialAccelVariance",
	"sourcePositionVariancex", "sourcePositionVariancey",
	"angle", "angleVariance",
	"particleLifespan", "particleLifespanVariance",
	"duration"
};

const char* const kMappingNames[] = { "legacy", "rescale", "rescaleX", "rescaleY", "rescaleMin", "rescaleMax", "rescaleMean" };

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

// The snapshot's number under key; 0 when it is missing or not a number.
double
NumberOf( LuaTableSnapshot::TableNode& table, const char* key )
{
	LuaTableSnapshot::Node* node = table.FindChild( key );
	if ( ! node || LuaTableSnapshot::kNumber != node->GetKind() ) { return 0.0; }
	return static_cast< LuaTableSnapshot::NumberNode* >( node )->GetValue();
}

// A number as an int: NaN becomes 0, values beyond the int range its ends.
int
IntegerOf( double value )
{
	if ( value != value ) { return 0; }
	if ( value <= -2147483648.0 ) { return -2147483647 - 1; }
	if ( value >= 2147483647.0 ) { return 2147483647; }
	return int( value );
}

} // namespace

// ----------------------------------------------------------------------------

const char*
EmitterObject::KeyForParameter( int parameter )
{
	return ( parameter >= 0 && parameter < kNumParameters ) ? kParameterKeys[parameter] : nullptr;
}

const char*
EmitterObject::GetStateName( int state )
{
	switch ( state )
	{
		case kPlaying: return "playing";
		case kStopped: return "stopped";
		case kPaused: return "paused";
		default: return "UNKNOWN";
	}
}

int
EmitterObject::MappingForName( const char* name, int defaultMapping )
{
	if ( name )
	{
		for ( int i = 0; i < int( sizeof( kMappingNames ) / sizeof( kMappingNames[0] ) ); ++i )
		{
			if ( 0 == strcmp( name, kMappingNames[i] ) ) { return i; }
		}
	}
	return defaultMapping;
}

EmitterObject::EmitterObject()
:	Super(),
	fEmitterType( kGravity ),
	fMaxParticles( 0 ),
	fBlendSource( 0 ),
	fBlendDestination( 0 ),
	fTextureFileName(),
	fUpdatePending( false ),
	fAbsoluteMode( kRelativeToBirth ),
	fAbsoluteGroup( nullptr ),
	fEmitCounter( 0.0f ),
	fElapsed( 0.0f ),
	fParticles( nullptr ),
	fParticleCount( 0 ),
	fMapping( kLegacy ),
	fState( kPlaying ),
	fTexture(),
	fData(),
	fScene( nullptr )
{
	for ( float& p : fParameters ) { p = 0.0f; }
	SetTypeName( "EmitterObject" );
}

EmitterObject::~EmitterObject()
{
	if ( fScene ) { fScene->RemoveUpdatable( this ); }
	FreeResources();
}

void
EmitterObject::FreeResources()
{
	free( fParticles );
	fParticles = nullptr;
	fParticleCount = 0;
	if ( fData.fGeometry )
	{
		QueueRelease( fData.fGeometry );
		fData.fGeometry = nullptr;
	}
	fData.fFillTexture0 = nullptr;
	fTexture = SharedPtr< TextureResource >();
}

bool
EmitterObject::Initialize( lua_State* L, Display& display )
{
	if ( ! lua_istable( L, 1 ) )
	{
		LumoraLuaError( L, "emitter initialization: a table of emitter parameters is expected" );
		return false;
	}
	LuaTableSnapshot::TableNode table( L, 1 );
	if ( table.HasError() )
	{
		LumoraLuaError( L, "emitter initialization: %s", table.GetError().c_str() );
		return false;
	}

	LuaTableSnapshot::Node* absolute = table.FindChild( "absolutePosition" );
	const bool follow = absolute && LuaTableSnapshot::kBoolean == absolute->GetKind()
		&& static_cast< LuaTableSnapshot::BooleanNode* >( absolute )->GetValue();
	fAbsoluteMode = follow ? kFollowEmitter : kRelativeToBirth;

	for ( int i = 0; i < kNumParameters; ++i )
	{
		if ( kEmissionRate != i ) { fParameters[i] = float( NumberOf( table, kParameterKeys[i] ) ); }
	}
	fEmitterType = IntegerOf( NumberOf( table, "emitterType" ) );
	fBlendSource = IntegerOf( NumberOf( table, "blendFuncSource" ) );
	fBlendDestination = IntegerOf( NumberOf( table, "blendFuncDestination" ) );

	// The buffer and the geometry are sized by maxParticles: kept within 1 .. the limit.
	const double requested = NumberOf( table, "maxParticles" );
	fMaxParticles = IntegerOf( requested );
	if ( 0 == fMaxParticles )
	{
		LumoraLuaWarning( L, "Invalid Particle Designer file - \"maxParticles\" MUST be non-zero. We'll set this to 1 for now. Please adjust this value in Particle Designer and re-export the effect" );
		fMaxParticles = 1;
	}
	else if ( fMaxParticles < 0 )
	{
		LumoraLuaWarning( L, "Invalid Particle Designer file - \"maxParticles\" MUST be positive (got %d). We'll set this to 1 for now. Please adjust this value in Particle Designer and re-export the effect", fMaxParticles );
		fMaxParticles = 1;
	}
	else if ( fMaxParticles > kMaxParticleLimit )
	{
		LumoraLuaWarning( L, "\"maxParticles\" (%d) is more than an emitter holds. We'll set this to %d", fMaxParticles, (int)kMaxParticleLimit );
		fMaxParticles = kMaxParticleLimit;
	}

	if ( 0.0f == fParameters[kParticleLifespan] )
	{
		LumoraLuaWarning( L, "Invalid Particle Designer file - \"particleLifespan\" MUST be non-zero. We'll set this to %g for now. Please adjust this value in Particle Designer and re-export the effect", (double)kShortestLifespan );
		fParameters[kParticleLifespan] = kShortestLifespan;
	}
	SetEmissionRate( float( fMaxParticles ) / fParameters[kParticleLifespan] );
	fEmitCounter = 0.0f;

	LuaTableSnapshot::Node* mapping = table.FindChild( "emitterMapping" );
	if ( mapping && LuaTableSnapshot::kString == mapping->GetKind() )
	{
		fMapping = MappingForName( static_cast< LuaTableSnapshot::StringNode* >( mapping )->GetValue().c_str(), kRescale );
	}
	else if ( mapping && LuaTableSnapshot::kNumber == mapping->GetKind() )
	{
		// A number is read as its text, which names no mapping.
		fMapping = kRescale;
	}
	else if ( mapping && LuaTableSnapshot::kBoolean == mapping->GetKind()
		&& static_cast< LuaTableSnapshot::BooleanNode* >( mapping )->GetValue() )
	{
		fMapping = kRescale;
	}
	else
	{
		fMapping = display.GetDefaults().GetEmitterMapping();
	}

	LuaTableSnapshot::Node* name = table.FindChild( "textureFileName" );
	fTextureFileName = ( name && LuaTableSnapshot::kString == name->GetKind() )
		? static_cast< LuaTableSnapshot::StringNode* >( name )->GetValue() : std::string();
	if ( fTextureFileName.empty() )
	{
		LumoraLuaError( L, "emitter initialization: textureFileName hasn't been specified" );
		FreeResources();
		return false;
	}
	int baseDirectory = 0;
	LuaDirectoryArgument::Read( L, 2, baseDirectory );
	fTexture = display.GetTextureRegistry().FindOrLoad( fTextureFileName.c_str(), baseDirectory, 0, false );
	if ( fTexture.IsNull() || ! fTexture->GetTexture() )
	{
		LumoraLuaWarning( L, "emitter initialization: can't find texture name: %s", fTextureFileName.c_str() );
		FreeResources();
		return false;
	}

	fParticles = static_cast< Particle* >( calloc( size_t( fMaxParticles ), sizeof( Particle ) ) );
	Geometry* geometry = fParticles
		? new Geometry( display.GetAllocator(), Geometry::kTriangles, uint32_t( fMaxParticles ) * kVerticesPerParticle, 0, false )
		: nullptr;
	if ( ! geometry || ! geometry->GetVertexData() )
	{
		delete geometry;
		LumoraLuaError( L, "emitter initialization: no memory for %d particles", fMaxParticles );
		FreeResources();
		return false;
	}
	static const float kCorners[kVerticesPerParticle][2] = { { 0, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
	Geometry::Vertex* vertices = geometry->GetVertexData();
	for ( S32 i = 0; i < fMaxParticles * kVerticesPerParticle; ++i )
	{
		Geometry::Vertex& v = vertices[i];
		v.Zero();
		v.u = kCorners[i % kVerticesPerParticle][0];
		v.v = kCorners[i % kVerticesPerParticle][1];
		v.rs = v.gs = v.bs = v.as = 255;
	}
	geometry->SetVerticesUsed( 0 );
	fData.fGeometry = geometry;
	fData.fFillTexture0 = fTexture->GetTexture();
	fData.fProgram = DefaultShader::GetProgram( display, false );
	const BlendMode::Param source = BlendMode::ParamForGLenum( uint32_t( fBlendSource ) );
	const BlendMode::Param destination = BlendMode::ParamForGLenum( uint32_t( fBlendDestination ) );
	fData.fBlendMode = BlendMode( source, destination, source, destination );

	fScene = &display.GetScene();
	fScene->AddUpdatable( this );
	return true;
}

// ----------------------------------------------------------------------------

void
EmitterObject::Start()
{
	if ( kStopped == fState )
	{
		for ( S32 i = 0; i < fParticleCount; ++i ) { fParticles[i].timeToLive = 0.0f; }
		fEmitCounter = 0.0f;
		fElapsed = 0.0f;
	}
	fState = kPlaying;
}

void
EmitterObject::Stop()
{
	fState = kStopped;
}

void
EmitterObject::Pause()
{
	fState = kPaused;
}

void
EmitterObject::SetEmissionRate( float rate )
{
	fParameters[kEmissionRate] = std::max( rate, kEpsilon );
}

float
EmitterObject::GetParameter( int parameter ) const
{
	return ( parameter >= 0 && parameter < kNumParameters ) ? fParameters[parameter] : 0.0f;
}

void
EmitterObject::SetParameter( int parameter, float value )
{
	if ( parameter >= 0 && parameter < kNumParameters ) { fParameters[parameter] = value; }
}

void
EmitterObject::SetAbsolutePosition( bool followEmitter )
{
	fAbsoluteMode = followEmitter ? kFollowEmitter : kRelativeToBirth;
	fAbsoluteGroup = nullptr;
}

bool
EmitterObject::SetAbsolutePositionGroup( GroupObject* group )
{
	fAbsoluteMode = 1;
	fAbsoluteGroup = group;
	return ValidateAbsolutePosition();
}

bool
EmitterObject::ValidateAbsolutePosition()
{
	if ( ! fAbsoluteGroup ) { return true; }
	// The group is only compared with the ancestors, never used, until it is found there.
	for ( const DisplayObject* o = GetParent(); o; o = o->GetParent() )
	{
		if ( o == fAbsoluteGroup ) { return true; }
		if ( o->IsRenderTargetRoot() ) { break; }
	}
	fAbsoluteMode = kRelativeToBirth;
	fAbsoluteGroup = nullptr;
	return false;
}

// ----------------------------------------------------------------------------

void
EmitterObject::Emit( const Matrix& birth )
{
	if ( fParticleCount >= fMaxParticles ) { return; }
	Particle& p = *new ( &fParticles[fParticleCount] ) Particle;
	const float* k = fParameters;

	p.birth = birth;
	p.x = k[kSourcePositionVarianceX] * Random();
	p.y = k[kSourcePositionVarianceY] * Random();

	const float direction = Radians( Vary( k[kAngle], k[kAngleVariance] ) );
	const float speed = std::max( Vary( k[kSpeed], k[kSpeedVariance] ), 0.0f );
	p.vx = speed * std::cos( direction );
	p.vy = speed * std::sin( direction );

	const float life = std::max( Vary( k[kParticleLifespan], k[kParticleLifespanVariance] ), 0.0f );
	p.timeToLive = life;

	const float startRadius = std::max( Vary( k[kMaxRadius], k[kMaxRadiusVariance] ), 0.0f );
	const float endRadius = std::max( Vary( k[kMinRadius], k[kMinRadiusVariance] ), 0.0f );
	p.radius = startRadius;
	p.radiusChange = ( endRadius - startRadius ) / life;

	p.angle = Radians( Vary( k[kAngle], k[kAngleVariance] ) );
	p.angularSpeed = Radians( Vary( k[kRotatePerSecond], k[kRotatePerSecondVariance] ) );

	p.radialAcceleration = Vary( k[kRadialAcceleration], k[kRadialAccelVariance] );
	p.tangentialAcceleration = Vary( k[kTangentialAcceleration], k[kTangentialAccelVariance] );

	const float startSize = std::max( Vary( k[kStartParticleSize], k[kStartParticleSizeVariance] ), 0.0f );
	const float endSize = std::max( Vary( k[kFinishParticleSize], k[kFinishParticleSizeVariance] ), 0.0f );
	p.size = startSize;
	p.sizeChange = ( endSize - startSize ) / life;

	float start[4], finish[4];
	for ( int c = 0; c < 4; ++c )
	{
		start[c] = Clamp01( Vary( k[kStartColorRed + c], k[kStartColorVarianceRed + c] ) );
	}
	for ( int c = 0; c < 4; ++c )
	{
		finish[c] = Clamp01( Vary( k[kFinishColorRed + c], k[kFinishColorVarianceRed + c] ) );
	}
	for ( int c = 0; c < 4; ++c )
	{
		p.color[c] = start[c];
		p.colorChange[c] = ( finish[c] - start[c] ) / life;
	}

	p.rotation = Vary( k[kRotationStart], k[kRotationStartVariance] );
	const float endRotation = Vary( k[kRotationEnd], k[kRotationEndVariance] );
	p.rotationChange = ( endRotation - p.rotation ) / life;

	++fParticleCount;
	fData.fGeometry->SetVerticesUsed( uint32_t( fParticleCount ) * kVerticesPerParticle );
}

bool
EmitterObject::Advance( Particle& p, float dt ) const
{
	p.timeToLive -= dt;
	if ( p.timeToLive <= 0.0f ) { return false; }

	if ( kRadial == fEmitterType )
	{
		p.angle += p.angularSpeed * dt;
		p.radius += p.radiusChange * dt;
		p.x = -std::cos( p.angle ) * p.radius;
		p.y = -std::sin( p.angle ) * p.radius;
	}
	else
	{
		Vertex2 n = { p.x, p.y };
		const float length = Length( n );
		if ( length >= kEpsilon )
		{
			n.x /= length;
			n.y /= length;
		}
		const float ax = n.x * p.radialAcceleration - n.y * p.tangentialAcceleration + fParameters[kGravityX];
		const float ay = n.y * p.radialAcceleration + n.x * p.tangentialAcceleration + fParameters[kGravityY];
		p.vx += ax * dt;
		p.vy += ay * dt;
		p.x += p.vx * dt;
		p.y += p.vy * dt;
	}
	for ( int c = 0; c < 4; ++c ) { p.color[c] += p.colorChange[c] * dt; }
	p.size = std::max( p.size + p.sizeChange * dt, 0.0f );
	p.rotation += p.rotationChange * dt;
	return true;
}

Vertex2
EmitterObject::MapToStage( const Particle& p, float x, float y ) const
{
	Vertex2 v = { x, y };
	if ( kFollowEmitter == fAbsoluteMode )
	{
		GetStageMatrix().ApplyToPoint( v );
	}
	else
	{
		p.birth.ApplyToPoint( v );
		if ( fAbsoluteGroup ) { fAbsoluteGroup->GetStageMatrix().ApplyToPoint( v ); }
	}
	return v;
}

void
EmitterObject::WriteVertices( const Particle& p, Geometry::Vertex* out ) const
{
	const Vertex2 at = MapToStage( p, p.x, p.y );
	const float h = 0.5f * p.size;
	Vertex2 topLeft, topRight, bottomLeft, bottomRight;
	if ( kLegacy == fMapping )
	{
		const float r = Radians( p.rotation );
		const float c = std::cos( r ), s = std::sin( r );
		topLeft = { at.x + h * ( s - c ), at.y - h * ( s + c ) };
		topRight = { at.x + h * ( c + s ), at.y + h * ( s - c ) };
		bottomLeft = { at.x - h * ( c + s ), at.y + h * ( c - s ) };
		bottomRight = { at.x + h * ( c - s ), at.y + h * ( s + c ) };
	}
	else
	{
		const Vertex2 unitX = MapToStage( p, p.x + 1.0f, p.y );
		const Vertex2 unitY = MapToStage( p, p.x, p.y + 1.0f );
		const Vertex2 x0 = { unitX.x - at.x, unitX.y - at.y };
		const Vertex2 y0 = { unitY.x - at.x, unitY.y - at.y };
		const Vertex2 perpendicularToX = { -x0.y, x0.x }; // the rule of "rescaleX"
		const Vertex2 perpendicularToY = { y0.y, -y0.x }; // the rule of "rescaleY"
		Vertex2 X = x0, Y = y0;
		const float lx = Length( x0 ), ly = Length( y0 );
		int rule = fMapping;
		if ( kRescaleMin == rule ) { rule = lx < ly ? kRescaleX : kRescaleY; }
		else if ( kRescaleMax == rule ) { rule = lx < ly ? kRescaleY : kRescaleX; }
		else if ( kRescaleMean == rule )
		{
			if ( lx >= kEpsilon && ly >= kEpsilon )
			{
				const float e = 0.5f * ( lx + ly );
				const float f = e * e / ( lx * ly );
				X = { x0.x * f, x0.y * f };
				Y = y0;
				rule = kRescale;
			}
			else
			{
				rule = lx < ly ? kRescaleY : kRescaleX;
			}
		}
		if ( kRescaleX == rule ) { X = x0; Y = perpendicularToX; }
		else if ( kRescaleY == rule ) { X = perpendicularToY; Y = y0; }
		if ( 0.0f != p.rotation )
		{
			const float r = Radians( p.rotation );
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

	const Vertex2 corners[kVerticesPerParticle] = { bottomLeft, topRight, topLeft, bottomLeft, bottomRight, topRight };
	// Textures hold premultiplied colour: the object's alpha scales the colour too.
	const float k = float( GetEffectiveAlpha() ) * 0.003921569f;
	const float colourFactor = k;
	for ( int i = 0; i < kVerticesPerParticle; ++i )
	{
		out[i].x = corners[i].x;
		out[i].y = corners[i].y;
	}
	Geometry::Vertex::SetColor( kVerticesPerParticle, out, p.color[0] * colourFactor, p.color[1] * colourFactor,
		p.color[2] * colourFactor, p.color[3] * k );
}

void
EmitterObject::Update( float dt )
{
	if ( kPaused == fState || ! fParticles || ! fData.fGeometry ) { return; }
	if ( dt > kLongestStep ) { dt = kReplacementStep; }

	ValidateAbsolutePosition();

	if ( kPlaying == fState )
	{
		if ( fParticleCount < fMaxParticles )
		{
			fEmitCounter += dt;
			const float interval = 1.0f / fParameters[kEmissionRate];
			if ( fEmitCounter > interval )
			{
				Matrix birth;
				if ( fAbsoluteGroup )
				{
					fAbsoluteGroup->GetStageMatrix().Invert( birth );
					birth.Concat( GetStageMatrix() );
				}
				else
				{
					birth = GetStageMatrix();
				}
				while ( fEmitCounter > interval && fParticleCount < fMaxParticles )
				{
					Emit( birth );
					fEmitCounter -= interval;
				}
			}
		}
		fElapsed += dt;
		if ( -1.0f != fParameters[kDuration] && fElapsed > fParameters[kDuration] ) { fState = kStopped; }
	}

	Geometry::Vertex* vertices = fData.fGeometry->GetVertexData();
	S32 i = 0;
	while ( i < fParticleCount )
	{
		Particle& p = fParticles[i];
		if ( Advance( p, dt ) )
		{
			WriteVertices( p, vertices + i * kVerticesPerParticle );
			++i;
			continue;
		}
		// The last particle takes the dead one's place and is processed next.
		--fParticleCount;
		if ( i < fParticleCount ) { p = fParticles[fParticleCount]; }
		fData.fGeometry->SetVerticesUsed( uint32_t( fParticleCount ) * kVerticesPerParticle );
	}
}

// ----------------------------------------------------------------------------

void
EmitterObject::Prepare( const Display& display )
{
	if ( ! Renders() ) { return; }
	if ( fUpdatePending )
	{
		fUpdatePending = false;
		Update( display.GetDeltaTimeInSeconds() );
	}
	Super::Prepare( display );
	ClearDirty( kGeometryFlag | kPaintFlag | kColorFlag | kProgramFlag | kProgramDataFlag );
}

void
EmitterObject::Draw( Renderer& renderer ) const
{
	const bool drawn = IsProperty( kIsForceDraw )
		|| ( ! IsDirty( kPreparedMask ) && IsVisible() && GetAlpha() > 0 );
	if ( ! drawn || 0 == fParticleCount || ! fData.fGeometry ) { return; }
	renderer.Insert( &fData );
}

void
EmitterObject::GetSelfBounds( Rect& rect ) const
{
	rect.Initialize( -0.5f, -0.5f, 0.5f, 0.5f );
}

bool
EmitterObject::HitTest( float, float )
{
	return false;
}

bool
EmitterObject::CanCull() const
{
	return false;
}

void
EmitterObject::DidSetMask( BitmapMask* mask, Uniform* uniform )
{
	fData.fMaskTexture = mask ? mask->GetTexture() : nullptr;
	fData.fMaskUniform = uniform;
}

const LuaProxyVTable&
EmitterObject::ProxyVTable() const
{
	return EmitterProxyVTable::Instance();
}

} // namespace Rtt
