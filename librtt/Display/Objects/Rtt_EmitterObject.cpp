/*
 * Runs a particle emitter as a display object, from a Lua parameter table to textured quads.
 * Initialize reads the parameters, loads the texture, allocates the particle buffer and splits the
 * quads over several geometry blocks; until that has succeeded, Update returns at once. Update
 * emits and steps the particles, writing vertices straight into the blocks, and Prepare calls it
 * when an update is pending. Draw then queues the changed blocks for upload and inserts those in
 * use. The state set by Start, Stop and Pause decides whether Update emits, only steps, or does
 * nothing.
 */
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

// Lower bound for the rate in SetEmissionRate, because Update divides by the rate.
const float kEpsilon = 1.1920929e-7f;
// Frames whose time is longer than this are simulated as one 30th of a second.
const float kLongestStep = 1.0f;
const float kReplacementStep = 0.033333335f;
const float kShortestLifespan = 0.05f;
const int kVerticesPerParticle = EmitterParticles::kVerticesPerParticle;
const int kIndicesPerParticle = EmitterParticles::kIndicesPerParticle;
const S32 kParticlesPerBlock = EmitterParticles::kParticlesPerBlock;

// Initialize stores the value under entry i in fParameters[i], so the order here must match the
// parameter enum.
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

// The position of a name is the mapping value returned by MappingForName, so the order must match
// the mapping constants.
const char* const kMappingNames[] = { "legacy", "rescale", "rescaleX", "rescaleY", "rescaleMin", "rescaleMax", "rescaleMean" };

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
	// NaN is the one value that differs from itself. It and the range ends are handled first
	// because converting an out-of-range double to int is undefined; the rest is cut towards zero,
	// so 3.9 becomes 3.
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

// The comparison is exact and case-sensitive: "rescaleX" gives 2, while "RescaleX", an unknown
// name or null gives the default.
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
	fUploadPending( false ),
	fAbsoluteMode( kRelativeToBirth ),
	fAbsoluteGroup( nullptr ),
	fEmitCounter( 0.0f ),
	fElapsed( 0.0f ),
	fParticles(),
	fMapping( kLegacy ),
	fState( kPlaying ),
	fTexture(),
	fData(),
	fBlockCount( 0 ),
	fScene( nullptr )
{
	for ( float& p : fParameters ) { p = 0.0f; }
	SetTypeName( "EmitterObject" );
}

EmitterObject::~EmitterObject()
{
	// The scene must drop its pointer before the object goes away. fScene is null when Initialize
	// did not complete, and then there is no registration to undo.
	if ( fScene ) { fScene->RemoveUpdatable( this ); }
	FreeResources();
}

void
EmitterObject::FreeResources()
{
	fParticles.Free();
	for ( RenderData& data : fData )
	{
		if ( data.fGeometry )
		{
			QueueRelease( data.fGeometry );
			data.fGeometry = nullptr;
		}
		// This is a plain pointer to the texture held by fTexture, so it is cleared before that
		// reference is dropped below.
		data.fFillTexture0 = nullptr;
	}
	fBlockCount = 0;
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

	// Only a boolean true selects following; a missing key, false or a value of another kind
	// leaves particles relative to their birth.
	LuaTableSnapshot::Node* absolute = table.FindChild( "absolutePosition" );
	const bool follow = absolute && LuaTableSnapshot::kBoolean == absolute->GetKind()
		&& static_cast< LuaTableSnapshot::BooleanNode* >( absolute )->GetValue();
	fAbsoluteMode = follow ? kFollowEmitter : kRelativeToBirth;

	for ( int i = 0; i < kNumParameters; ++i )
	{
		// The emission rate is not taken from the table; it is derived below from maxParticles and
		// the lifespan. Missing or non-numeric keys become 0.
		if ( kEmissionRate != i ) { fParameters[i] = float( NumberOf( table, kParameterKeys[i] ) ); }
	}
	fEmitterType = IntegerOf( NumberOf( table, "emitterType" ) );
	fBlendSource = IntegerOf( NumberOf( table, "blendFuncSource" ) );
	fBlendDestination = IntegerOf( NumberOf( table, "blendFuncDestination" ) );

	// The buffer and the geometry are sized by maxParticles: kept within 1 .. the limit.
	const double requested = NumberOf( table, "maxParticles" );
	// The fraction is cut before the checks, so 0.5 becomes 0 and takes the zero branch.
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

	// The lifespan is the divisor of the emission rate below, so zero has to be replaced first.
	if ( 0.0f == fParameters[kParticleLifespan] )
	{
		LumoraLuaWarning( L, "Invalid Particle Designer file - \"particleLifespan\" MUST be non-zero. We'll set this to %g for now. Please adjust this value in Particle Designer and re-export the effect", (double)kShortestLifespan );
		fParameters[kParticleLifespan] = kShortestLifespan;
	}
	// This rate fills the buffer in one lifespan: 100 particles living 2 seconds give 50 per
	// second. A negative lifespan gives a negative quotient, which the setter raises to kEpsilon.
	SetEmissionRate( float( fMaxParticles ) / fParameters[kParticleLifespan] );
	fEmitCounter = 0.0f;

	LuaTableSnapshot::Node* mapping = table.FindChild( "emitterMapping" );
	if ( mapping && LuaTableSnapshot::kString == mapping->GetKind() )
	{
		// A string that names no mapping falls back to kRescale, not to the display's default.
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
		// Reached when the key is missing, false or of another kind.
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
	fTexture = display.GetTextureRegistry().FindOrLoad( L, fTextureFileName.c_str(), baseDirectory, 0, false );
	// Both the resource and its texture are needed, since every block stores the texture pointer.
	if ( fTexture.IsNull() || ! fTexture->GetTexture() )
	{
		LumoraLuaWarning( L, "emitter initialization: can't find texture name: %s", fTextureFileName.c_str() );
		FreeResources();
		return false;
	}

	// Stored on the GPU: the vertices change every frame, and a buffer of their own takes
	// them in place (no copy into the renderer's batch, no storage made anew for them); the
	// indices never change. The default program reads no user data: compact vertices.
	if ( ! fParticles.Allocate( fMaxParticles ) )
	{
		LumoraLuaError( L, "emitter initialization: no memory for %d particles", fMaxParticles );
		FreeResources();
		return false;
	}
	const BlendMode::Param source = BlendMode::ParamForGLenum( uint32_t( fBlendSource ) );
	const BlendMode::Param destination = BlendMode::ParamForGLenum( uint32_t( fBlendDestination ) );
	for ( S32 first = 0; first < fMaxParticles; first += kParticlesPerBlock )
	{
		// The last block takes the remainder: with blocks of 1000, 2500 particles would be split
		// into 1000, 1000 and 500.
		const S32 n = std::min( kParticlesPerBlock, fMaxParticles - first );
		Geometry* geometry = new Geometry( display.GetAllocator(), Geometry::kIndexedTriangles,
			uint32_t( n ) * kVerticesPerParticle, uint32_t( n ) * kIndicesPerParticle, true );
		if ( ! geometry->GetVertexData() || ! geometry->GetIndexData() )
		{
			// This geometry is not yet in fData, so FreeResources would miss it and it is deleted
			// here.
			delete geometry;
			LumoraLuaError( L, "emitter initialization: no memory for %d particles", fMaxParticles );
			FreeResources();
			return false;
		}
		geometry->SetCompact( true );
		Geometry::CompactVertex* vertices = geometry->GetCompactVertexData();
		Geometry::Index* indices = geometry->GetIndexData();
		for ( S32 i = 0; i < n; ++i )
		{
			for ( int c = 0; c < kVerticesPerParticle; ++c )
			{
				Geometry::CompactVertex& v = vertices[i * kVerticesPerParticle + c];
				v.x = v.y = 0.0f;
				v.u = EmitterParticles::kQuadCorners[c][0];
				v.v = EmitterParticles::kQuadCorners[c][1];
				v.rs = v.gs = v.bs = v.as = 255;
			}
			for ( int c = 0; c < kIndicesPerParticle; ++c )
			{
				// Indices count from the start of the block, not of the whole buffer: with four
				// vertices per particle, the third quad of any block starts at vertex 8.
				indices[i * kIndicesPerParticle + c] = Geometry::Index( i * kVerticesPerParticle + EmitterParticles::kQuadIndices[c] );
			}
		}
		geometry->SetIndicesFixed( true );
		// Nothing is drawable until Update sets the used counts; Draw stops at the first block
		// without used vertices.
		geometry->SetVerticesUsed( 0 );
		geometry->SetIndicesUsed( 0 );

		RenderData& data = fData[fBlockCount++];
		data.fGeometry = geometry;
		data.fFillTexture0 = fTexture->GetTexture();
		data.fProgram = DefaultShader::GetProgram( display, false );
		data.fBlendMode = BlendMode( source, destination, source, destination );
	}

	// Registration comes last, so a failed initialization leaves no pointer to this object in the
	// scene.
	fScene = &display.GetScene();
	fScene->AddUpdatable( this );
	return true;
}

// ----------------------------------------------------------------------------

void
EmitterObject::Start()
{
	// Only a stopped emitter starts over with no particles and zeroed times. A paused one carries
	// on with its particles and elapsed time.
	if ( kStopped == fState )
	{
		fParticles.ExpireAll();
		fEmitCounter = 0.0f;
		fElapsed = 0.0f;
	}
	fState = kPlaying;
}

// Ends emission only: Update keeps stepping the live particles.
void
EmitterObject::Stop()
{
	fState = kStopped;
}

// Unlike Stop, this freezes the live particles too, because Update returns before stepping them.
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

// The group is stored first and then checked. If it is not an ancestor, the mode falls back to
// kRelativeToBirth, the pointer is cleared and the result is false.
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
		// The test follows the comparison, so a render target root can itself be the group, but
		// nothing above it can.
		if ( o->IsRenderTargetRoot() ) { break; }
	}
	fAbsoluteMode = kRelativeToBirth;
	fAbsoluteGroup = nullptr;
	return false;
}

// ----------------------------------------------------------------------------

void
EmitterObject::Update( float dt )
{
	if ( kPaused == fState || ! fParticles.IsAllocated() || 0 == fBlockCount ) { return; }
	// A 5 second frame advances the particles by a 30th of a second, so a long stall does not
	// release a burst. Exactly 1 second is still taken as it is.
	if ( dt > kLongestStep ) { dt = kReplacementStep; }

	// The hierarchy may have changed since the last update, so the group pointer must be checked
	// again before it is dereferenced below.
	ValidateAbsolutePosition();

	if ( kPlaying == fState )
	{
		// The counter does not grow while the buffer is full, so no backlog builds up for the
		// moment when places become free.
		if ( fParticles.GetCount() < fMaxParticles )
		{
			fEmitCounter += dt;
			const float interval = 1.0f / fParameters[kEmissionRate];
			if ( fEmitCounter > interval )
			{
				Matrix birth;
				if ( fAbsoluteGroup )
				{
					// The inverse of the group's matrix combined with the emitter's stage matrix
					// expresses the birth placement in the group's space. Without a group, the
					// stage matrix alone is used.
					fAbsoluteGroup->GetStageMatrix().Invert( birth );
					birth.Concat( GetStageMatrix() );
				}
				else
				{
					birth = GetStageMatrix();
				}
				// At 50 particles per second the interval is 0.02: a counter of 0.05 emits two
				// particles and keeps 0.01 for the next update. The remainder carries over, so the
				// average rate does not depend on the frame time.
				while ( fEmitCounter > interval && fParticles.GetCount() < fMaxParticles )
				{
					fParticles.Emit( fParameters, birth );
					fEmitCounter -= interval;
				}
			}
		}
		fElapsed += dt;
		// A duration of exactly -1 means no time limit. The check follows the emission, so the
		// update that exceeds the duration still emits; a duration of 0 stops the emitter on the
		// first update with a positive time.
		if ( -1.0f != fParameters[kDuration] && fElapsed > fParameters[kDuration] ) { fState = kStopped; }
	}

	EmitterParticles::Placement placement;
	placement.followEmitter = kFollowEmitter == fAbsoluteMode;
	placement.emitter = GetStageMatrix();
	placement.group = fAbsoluteGroup ? &fAbsoluteGroup->GetStageMatrix() : nullptr;
	placement.mapping = fMapping;
	// The factor is 1/255, which turns an effective alpha of 255 into 1.0 and 128 into about 0.5.
	placement.colourScale = float( GetEffectiveAlpha() ) * 0.003921569f;
	// Entries past fBlockCount stay null.
	Geometry::CompactVertex* blocks[kMaxBlocks] = {};
	for ( int b = 0; b < fBlockCount; ++b ) { blocks[b] = fData[b].fGeometry->GetCompactVertexData(); }
	fParticles.Step( fParameters, fEmitterType, dt, placement, blocks );
	for ( int b = 0; b < fBlockCount; ++b )
	{
		// Live particles fill the blocks from the front. With blocks of 1000 and 1500 particles,
		// block 0 shows 1000, block 1 shows 500, and for block 2 the negative difference is raised
		// to 0.
		const S32 live = std::max( 0, std::min( kParticlesPerBlock, fParticles.GetCount() - b * kParticlesPerBlock ) );
		fData[b].fGeometry->SetVerticesUsed( uint32_t( live ) * kVerticesPerParticle );
		fData[b].fGeometry->SetIndicesUsed( uint32_t( live ) * kIndicesPerParticle );
	}
	fUploadPending = true;
}

// ----------------------------------------------------------------------------

void
EmitterObject::Prepare( const Display& display )
{
	// Returning here leaves fUpdatePending set, so the update runs at the next Prepare that does
	// render.
	if ( ! Renders() ) { return; }
	if ( fUpdatePending )
	{
		fUpdatePending = false;
		Update( display.GetDeltaTimeInSeconds() );
	}
	Super::Prepare( display );
	// The vertices, texture and program are supplied by Update and Initialize, so these flags
	// stand for no remaining work. Draw skips the object while any bit of kPreparedMask is dirty.
	ClearDirty( kGeometryFlag | kPaintFlag | kColorFlag | kProgramFlag | kProgramDataFlag );
}

void
EmitterObject::Draw( Renderer& renderer ) const
{
	const bool drawn = IsProperty( kIsForceDraw )
		|| ( ! IsDirty( kPreparedMask ) && IsVisible() && GetAlpha() > 0 );
	if ( ! drawn || 0 == fParticles.GetCount() ) { return; }
	// The flag is taken and cleared once per draw, so drawing again without a new Update queues no
	// second upload. It is read after the early return above, so a skipped draw does not lose the
	// upload.
	const bool upload = fUploadPending;
	fUploadPending = false;
	// The blocks in order, so particles overlap as they did in one draw.
	for ( int b = 0; b < fBlockCount && fData[b].fGeometry->GetVerticesUsed() > 0; ++b )
	{
		if ( upload ) { renderer.QueueUpdate( fData[b].fGeometry ); }
		renderer.Insert( &fData[b] );
	}
}

// A fixed unit box around the origin that does not follow the particles, which is why CanCull must
// refuse culling: particles can be on screen while this box is off it.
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
	// All entries are set, including those without geometry. Initialize does not touch the mask
	// fields, so a mask set earlier still applies to blocks made later.
	for ( RenderData& data : fData )
	{
		data.fMaskTexture = mask ? mask->GetTexture() : nullptr;
		data.fMaskUniform = uniform;
	}
}

const LuaProxyVTable&
EmitterObject::ProxyVTable() const
{
	return EmitterProxyVTable::Instance();
}

} // namespace Rtt
