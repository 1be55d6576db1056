/*
 * Shows a particle system of the physics world as textured quads among the display objects, and
 * lets Lua create, steer and query it. A Lua call reaches the system through Live, which turns
 * away an object whose physics world has gone; lengths and velocities arrive in pixels, are
 * divided by the pixels per metre on the way in and multiplied again on the way out. Changes to
 * what is drawn set fDirty, and the next Prepare then rebuilds the vertices that Draw hands to the
 * renderer. The kit owns the system, so this object holds plain pointers that are cleared either
 * by Release or by ParticleSystemGone, whichever comes first.
 */
#include "Physics/Rtt_ParticleSystemObject.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_Scene.h"
#include "Display/Shader/Rtt_DefaultShader.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Physics/Rtt_LuaLibPhysics.h"
#include "Physics/Rtt_ParticleSystemProxyVTable.h"
#include "Physics/Rtt_PhysicsOutline.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_Renderer.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Rtt
{

namespace
{

typedef ParticleSystem::Vec2 Vec2;

// Two separate triangles for each quad, with no index list, so the two corners on the shared
// diagonal are stored twice.
const int kVerticesPerParticle = 6;
// Lower bound for the circles of createGroup and destroyParticles. At 30 pixels per metre a radius
// of 1 pixel is 0.033 metres and is raised to 0.0625, or 1.875 pixels.
const float kMinShapeRadius = 0.0625f; // metres
const double kPi = 3.141592653589793;

// The field key of the table at index when it is a number.
bool
NumberField( lua_State* L, int index, const char* key, double& out )
{
	// The type is compared exactly, so a numeric string does not count as a number. When the field
	// is absent or of another type, out keeps the caller's value, which is how the defaults
	// survive. The stack is left as it was found.
	lua_getfield( L, index, key );
	const bool found = LUA_TNUMBER == lua_type( L, -1 );
	if ( found ) { out = lua_tonumber( L, -1 ); }
	lua_pop( L, 1 );
	return found;
}

// Seeds the value with the fallback and lets NumberField overwrite it, so a missing field and one
// of the wrong type both give the fallback.
float
NumberOr( lua_State* L, int index, const char* key, float fallback )
{
	double v = fallback;
	NumberField( L, index, key, v );
	return (float)v;
}

// As with NumberField, out is written only for a real boolean: nil, 0 or a string leaves the
// default standing instead of being read as true or false.
bool
BooleanField( lua_State* L, int index, const char* key, bool& out )
{
	lua_getfield( L, index, key );
	const bool found = lua_isboolean( L, -1 );
	if ( found ) { out = lua_toboolean( L, -1 ); }
	lua_pop( L, 1 );
	return found;
}

// Looks the name up, case-sensitively, in the particle or the group list. An unknown or null name
// gives 0, which adds nothing when ORed; "water" gives 0 too, so the caller cannot tell the two
// apart.
U32
FlagForName( const char* name, bool group )
{
	struct Name { const char* name; U32 value; };
	static const Name kParticleFlags[] =
	{
		{ "water", ParticleSystem::kWater }, { "zombie", ParticleSystem::kZombie }, { "wall", ParticleSystem::kWall },
		{ "spring", ParticleSystem::kSpring }, { "elastic", ParticleSystem::kElastic },
		{ "viscous", ParticleSystem::kViscous }, { "powder", ParticleSystem::kPowder },
		{ "tensile", ParticleSystem::kTensile }, { "colorMixing", ParticleSystem::kColorMixing },
		{ "destructionListener", ParticleSystem::kDestructionListener }, { "barrier", ParticleSystem::kBarrier },
		{ "staticPressure", ParticleSystem::kStaticPressure }, { "reactive", ParticleSystem::kReactive },
		{ "repulsive", ParticleSystem::kRepulsive },
		{ "fixtureContactListener", ParticleSystem::kFixtureContactListener },
		{ "particleContactListener", ParticleSystem::kParticleContactListener },
		{ "fixtureContactFilter", ParticleSystem::kFixtureContactFilter },
		{ "particleContactFilter", ParticleSystem::kParticleContactFilter },
	};
	static const Name kGroupFlags[] =
	{
		{ "solid", ParticleSystem::kSolidGroup }, { "rigid", ParticleSystem::kRigidGroup },
		{ "canBeEmpty", ParticleSystem::kCanBeEmpty }, { "willBeDestroyed", ParticleSystem::kWillBeDestroyed },
		{ "needsUpdateDepth", ParticleSystem::kNeedsUpdateDepth },
		{ "internalMask", ParticleSystem::kWillBeDestroyed | ParticleSystem::kNeedsUpdateDepth },
	};
	if ( ! name ) { return 0; }
	const Name* list = group ? kGroupFlags : kParticleFlags;
	const size_t count = group ? sizeof( kGroupFlags ) / sizeof( Name ) : sizeof( kParticleFlags ) / sizeof( Name );
	for ( size_t i = 0; i < count; ++i )
	{
		if ( 0 == strcmp( name, list[i].name ) ) { return list[i].value; }
	}
	return 0;
}

// A flags field: one name, or an array of names ORed.
U32
FlagsField( lua_State* L, int index, const char* key, bool group )
{
	// Anything but a string or a table leaves this at 0. For example { "elastic", "viscous" }
	// gives 0x10 | 0x20 = 0x30, and array entries that are not strings are passed over.
	U32 flags = 0;
	lua_getfield( L, index, key );
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		flags = FlagForName( lua_tostring( L, -1 ), group );
	}
	else if ( lua_istable( L, -1 ) )
	{
		const int n = (int)lua_objlen( L, -1 );
		for ( int i = 1; i <= n; ++i )
		{
			// The array is on top of the stack at the start of each turn, so index -1 is right
			// here; the pop at the end of the loop restores that for the next entry.
			lua_rawgeti( L, -1, i );
			if ( LUA_TSTRING == lua_type( L, -1 ) ) { flags |= FlagForName( lua_tostring( L, -1 ), group ); }
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
	return flags;
}

// Starts from white, so a table without a colour leaves the image untinted. The colour table is
// passed by its absolute index, which stays right even if the reader pushes values of its own.
ParticleSystem::Color
ColorField( lua_State* L, int index )
{
	Color color = ColorWhite();
	lua_getfield( L, index, "color" );
	if ( lua_istable( L, -1 ) ) { ColorArguments::ReadColorArgs( L, lua_gettop( L ), color, false ); }
	lua_pop( L, 1 );
	const RGBA rgba = RGBA::FromColor( color );
	return ParticleSystem::Color{ rgba.r, rgba.g, rgba.b, rgba.a };
}

// The points of a flat array field {x1, y1, x2, y2, ...} divided by scale.
void
PointsField( lua_State* L, int index, const char* key, float scale, std::vector< Vec2 >& out )
{
	// Cleared first because callers reuse one vector for several fields; a missing field must
	// leave it empty and not with the points of the previous one.
	out.clear();
	lua_getfield( L, index, key );
	if ( lua_istable( L, -1 ) )
	{
		// Whole pairs only: 7 numbers make 3 points and the last number is ignored.
		const int n = (int)lua_objlen( L, -1 ) / 2;
		for ( int i = 0; i < n; ++i )
		{
			lua_rawgeti( L, -1, 2 * i + 1 );
			// The table sits one place deeper once x has been pushed, hence -2 here against -1 for
			// x. Afterwards x is at -2 and y at -1.
			lua_rawgeti( L, -2, 2 * i + 2 );
			out.push_back( Vec2{ (float)( lua_tonumber( L, -2 ) / scale ), (float)( lua_tonumber( L, -1 ) / scale ) } );
			lua_pop( L, 2 );
		}
	}
	lua_pop( L, 1 );
}

float
Radians( double degrees )
{
	return (float)( degrees * kPi / 180.0 );
}

// Expects the receiving table on top of the stack and leaves it there, so callers can go on to add
// fields or store it in an array.
void
PushPoint( lua_State* L, float x, float y )
{
	lua_pushnumber( L, x );
	lua_setfield( L, -2, "x" );
	lua_pushnumber( L, y );
	lua_setfield( L, -2, "y" );
}

} // namespace

// ----------------------------------------------------------------------------
// Life
// ----------------------------------------------------------------------------

ParticleSystemObject::ParticleSystemObject()
:	Super(),
	fDirty( false ),
	fPixelsPerMeter( 1.0f ),
	fMetresPerPixel( 1.0f ),
	fImageRadiusX( 1.0f ),
	fImageRadiusY( 1.0f ),
	fKit( nullptr ),
	fWorld( nullptr ),
	fSystem( nullptr ),
	fTexture(),
	fData(),
	fScene( nullptr )
{
	SetTypeName( "ParticleSystemObject" );
}

ParticleSystemObject::~ParticleSystemObject()
{
	Release();
}

// Gives up everything the object holds. Each pointer is cleared once dealt with, so a second call
// finds nothing to do, and a half-built object from NewParticleSystem can be released the same
// way.
void
ParticleSystemObject::Release()
{
	if ( fScene )
	{
		fScene->RemoveUpdatable( this );
		fScene = nullptr;
	}
	if ( fSystem && fKit )
	{
		// The system keeps a plain pointer to its owner, so the link is cut before the system is
		// destroyed; nothing can then call back into an object that is itself on its way out.
		fSystem->SetOwner( nullptr );
		fKit->DestroyLayer( fSystem );
	}
	fSystem = nullptr;
	fKit = nullptr;
	if ( fData.fGeometry )
	{
		QueueRelease( fData.fGeometry );
		fData.fGeometry = nullptr;
	}
	// The render data holds a plain texture pointer taken from fTexture, so it is cleared before
	// the shared reference is dropped.
	fData.fFillTexture0 = nullptr;
	fTexture = SharedPtr< TextureResource >();
}

// Called when the system goes together with its world. Clearing both pointers stops Release from
// destroying the system a second time and makes Live refuse later calls. The display object itself
// stays; the dirty flag makes the next Prepare empty its geometry, so the last particles do not
// stay on screen.
void
ParticleSystemObject::ParticleSystemGone( ParticleSystem* system )
{
	if ( system != fSystem ) { return; }
	fSystem = nullptr;
	fKit = nullptr;
	fDirty = true;
}

// Builds the object in stages: read the parameters, check them, create the system, load the image,
// set up the geometry, join the scene. The unique_ptr holds the object until the last line, so the
// plain returns along the way also clean it up.
int
ParticleSystemObject::NewParticleSystem( lua_State* L )
{
	const char kName[] = "physics.newParticleSystem()";
	PhysicsWorld* world = LuaLibPhysics::UnlockedWorld( L, kName );
	if ( ! world ) { return 0; }
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	if ( ! display ) { return luaL_error( L, "Invalid ParticleSystemObject." ); }
	// The particles' image is required, so the parameters are too.
	if ( ! lua_istable( L, 1 ) )
	{
		return luaL_argerror( L, 1, lua_pushfstring( L, "table of parameters with a \"filename\" expected, got %s",
			luaL_typename( L, 1 ) ) );
	}
	const float ppm = world->GetPixelsPerMeter();

	std::unique_ptr< ParticleSystemObject > object( new ParticleSystemObject() );
	object->fWorld = world;
	object->fPixelsPerMeter = ppm;
	object->fMetresPerPixel = 1.0f / ppm;

	ParticleSystemDef def;
	const char* filename = "";
	int baseDirectory = MPlatform::kResourceDir;
	bool hasImageRadius = false;
	float imageRadius = 0.0f;
	if ( lua_istable( L, 1 ) )
	{
		BooleanField( L, 1, "strictContactCheck", def.strictContactCheck );
		def.density = NumberOr( L, 1, "density", def.density );
		def.gravityScale = NumberOr( L, 1, "gravityScale", def.gravityScale );
		double radius = 0.0;
		// Given in pixels, stored in metres: 3 pixels at 30 pixels per metre become 0.1. Without
		// the field the default of 1 metre stays and is not divided.
		if ( NumberField( L, 1, "radius", radius ) ) { def.radius = (float)( radius / ppm ); }
		double maxCount = 0.0;
		if ( NumberField( L, 1, "maxCount", maxCount ) ) { def.maxCount = Rtt_ToInt32( maxCount ); }
		def.pressureStrength = NumberOr( L, 1, "pressureStrength", def.pressureStrength );
		def.dampingStrength = NumberOr( L, 1, "dampingStrength", def.dampingStrength );
		def.elasticStrength = NumberOr( L, 1, "elasticStrength", def.elasticStrength );
		def.springStrength = NumberOr( L, 1, "springStrength", def.springStrength );
		def.viscousStrength = NumberOr( L, 1, "viscousStrength", def.viscousStrength );
		def.surfaceTensionPressureStrength = NumberOr( L, 1, "surfaceTensionPressureStrength", def.surfaceTensionPressureStrength );
		def.surfaceTensionNormalStrength = NumberOr( L, 1, "surfaceTensionNormalStrength", def.surfaceTensionNormalStrength );
		def.repulsiveStrength = NumberOr( L, 1, "repulsiveStrength", def.repulsiveStrength );
		def.powderStrength = NumberOr( L, 1, "powderStrength", def.powderStrength );
		def.ejectionStrength = NumberOr( L, 1, "ejectionStrength", def.ejectionStrength );
		def.staticPressureStrength = NumberOr( L, 1, "staticPressureStrength", def.staticPressureStrength );
		def.staticPressureRelaxation = NumberOr( L, 1, "staticPressureRelaxation", def.staticPressureRelaxation );
		double iterations = 0.0;
		if ( NumberField( L, 1, "staticPressureIterations", iterations ) ) { def.staticPressureIterations = Rtt_ToInt32( iterations ); }
		def.colorMixingStrength = NumberOr( L, 1, "colorMixingStrength", def.colorMixingStrength );
		BooleanField( L, 1, "destroyByAge", def.destroyByAge );
		double granularity = 0.0;
		if ( NumberField( L, 1, "lifetimeGranularity", granularity ) )
		{
			def.lifetimeGranularity = (float)granularity;
			// Written as a negated comparison so that NaN is caught along with 0 and negative
			// values. This runs only when the field is given; otherwise the default of 1/60 second
			// stays.
			if ( !( granularity > 0.0 ) )
			{
				LumoraLuaWarning( L, "Invalid lifetimeGranularity (this value MUST be non-zero). We'll set this to 0.01 for now." );
				def.lifetimeGranularity = 0.01f;
			}
		}

		lua_getfield( L, 1, "blendEquation" );
		if ( LUA_TSTRING == lua_type( L, -1 ) ) { object->fData.fBlendEquation = RenderTypes::BlendEquationForString( lua_tostring( L, -1 ) ); }
		lua_pop( L, 1 );

		lua_getfield( L, 1, "blendMode" );
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			object->fData.fBlendMode = BlendMode( RenderTypes::BlendTypeForString( lua_tostring( L, -1 ) ), false );
		}
		else if ( lua_istable( L, -1 ) )
		{
			BlendMode& mode = object->fData.fBlendMode;
			// Reads one factor from the blendMode table, which has to be on top of the stack; the
			// pop puts it back there for the next key.
			auto param = [L]( const char* key )
			{
				lua_getfield( L, -1, key );
				BlendMode::Param p = BlendMode::ParamForString( lua_tostring( L, -1 ) );
				lua_pop( L, 1 );
				return p;
			};
			mode.fSrcColor = param( "srcColor" );
			mode.fDstColor = param( "dstColor" );
			const BlendMode::Param srcAlpha = param( "srcAlpha" ), dstAlpha = param( "dstAlpha" );
			// An alpha factor that resolves to kUnknown leaves the one the blend mode already
			// holds, so a table may name the colour factors alone.
			if ( BlendMode::kUnknown != srcAlpha ) { mode.fSrcAlpha = srcAlpha; }
			if ( BlendMode::kUnknown != dstAlpha ) { mode.fDstAlpha = dstAlpha; }
		}
		lua_pop( L, 1 );

		lua_getfield( L, 1, "filename" );
		if ( LUA_TSTRING != lua_type( L, -1 ) )
		{
			return luaL_argerror( L, 1, lua_pushfstring( L, "\"filename\": string expected, got %s", luaL_typename( L, -1 ) ) );
		}
		filename = lua_tostring( L, -1 );
		lua_getfield( L, 1, "baseDir" );
		baseDirectory = LuaLibSystem::ToDirectoryOrDefault( L, lua_gettop( L ), MPlatform::kResourceDir );
		lua_pop( L, 1 );
		// The file name stays on the stack while it is used.

		double r = 0.0;
		if ( NumberField( L, 1, "imageRadius", r ) )
		{
			hasImageRadius = true;
			// Kept in pixels, unlike the physical radius: it sets only the size of the drawn image
			// and never reaches the solver.
			imageRadius = (float)r;
		}
	}

	// A radius or density of 0 would make the particles' inverse sizes and masses infinite.
	if ( !( def.radius > 0.0f ) || ! std::isfinite( def.radius ) || ! std::isfinite( 1.0f / def.radius ) )
	{
		// The negated comparison also catches NaN. The test of the inverse catches radii that are
		// positive but too small: 1e-39 fits in a float, yet its inverse exceeds the largest float
		// and becomes infinite.
		LumoraLuaError( L, "%s requires a \"radius\" greater than 0", kName );
		return 0;
	}
	if ( !( def.density > 0.0f ) || ! std::isfinite( def.density ) )
	{
		LumoraLuaError( L, "%s requires a \"density\" greater than 0", kName );
		return 0;
	}

	PhysicsKit* kit = world->GetKit();
	ParticleSystem* system = ParticleSystem::Create( *kit, def );
	if ( ! system ) { return luaL_error( L, "Invalid ParticleSystemObject." ); }
	// Both pointers are needed for Release to destroy the system, so they are set as soon as it
	// exists. From here on, dropping the object also takes the system out of the kit.
	object->fKit = kit;
	object->fSystem = system;
	system->SetOwner( object.get() );

	object->fTexture = display->GetTextureRegistry().FindOrLoad( L, filename, baseDirectory, 0, false );
	if ( object->fTexture.IsNull() || ! object->fTexture->GetTexture() )
	{
		// luaL_error does not return to this function, so the object is released beforehand, and
		// the system just added to the kit goes with it.
		object.reset();
		return luaL_error( L, "CAN'T find texture name: %s", filename );
	}

	// Without an imageRadius the image matches the particle's physical size: 0.1 metres at 30
	// pixels per metre gives 3, a quad 6 pixels wide.
	const float radius = hasImageRadius ? imageRadius : def.radius * ppm;
	object->fImageRadiusX = object->fImageRadiusY = radius;

	// Has to exist before ReserveGeometry, which does nothing without a geometry or a system. It
	// sizes the buffer for the system's current capacity.
	object->fData.fGeometry = new Geometry( display->GetAllocator(), Geometry::kTriangles, kVerticesPerParticle, 0, false );
	object->ReserveGeometry();
	object->fData.fFillTexture0 = object->fTexture->GetTexture();
	object->fData.fProgram = DefaultShader::GetProgram( *display, false );
	object->fScene = &display->GetScene();
	// The scene is given a plain pointer; fScene is remembered so that Release can take the object
	// off the list again.
	object->fScene->AddUpdatable( object.get() );

	// The unique_ptr lets go here: the object is handed over to the display side, and the number
	// of Lua results comes back from the call.
	return LuaLibDisplay::InsertAndPushObject( L, *display, object.release(), nullptr );
}

// The cast is checked at run time, so a display object of another kind gives null instead of a
// wrongly typed pointer.
ParticleSystemObject*
ParticleSystemObject::ToObject( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	return o ? dynamic_cast< ParticleSystemObject* >( o ) : nullptr;
}

// Gate for the Lua methods below. A non-null answer guarantees that fSystem is set, so they use it
// without a further test. Null comes back in two cases: the first argument is not such an object,
// where nothing is reported here, or the system has gone, which is reported with the method's
// name. In both, the caller returns without results.
ParticleSystemObject*
ParticleSystemObject::Live( lua_State* L, const char* method )
{
	ParticleSystemObject* object = ToObject( L, 1 );
	if ( object && ! object->fSystem )
	{
		LumoraLuaError( L, "ParticleSystemObject:%s() cannot be used: its physics world is gone (physics.stop() was called)", method );
		return nullptr;
	}
	return object;
}

// ----------------------------------------------------------------------------
// Drawing
// ----------------------------------------------------------------------------

// Six vertices for every particle the system has room for; the texture corners of each
// quad never change.
void
ParticleSystemObject::ReserveGeometry()
{
	Geometry* geometry = fData.fGeometry;
	if ( ! geometry || ! fSystem ) { return; }
	// Sized by the system's capacity and not its count, so the buffer is resized only when the
	// particle buffers themselves have grown. A capacity of 100 needs 600 vertices; an empty
	// system still gets room for one quad.
	const U32 needed = (U32)std::max( 1, fSystem->GetCapacity() ) * kVerticesPerParticle;
	if ( geometry->GetVerticesAllocated() >= needed && geometry->GetVertexData() ) { return; }
	geometry->Resize( needed, false );
	// Listed in the same order as the corner positions in UpdateGeometry: the first entry, (0, 1),
	// belongs to the corner at -rx, +ry. Changing one order without the other would distort the
	// image.
	static const float kCorners[kVerticesPerParticle][2] = { { 0, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
	Geometry::Vertex* vertices = geometry->GetVertexData();
	for ( U32 i = 0; i < needed; ++i )
	{
		Geometry::Vertex& v = vertices[i];
		v.Zero();
		v.u = kCorners[i % kVerticesPerParticle][0];
		v.v = kCorners[i % kVerticesPerParticle][1];
	}
	// The new vertices have no positions yet, so none are to be drawn until UpdateGeometry sets
	// the count.
	geometry->SetVerticesUsed( 0 );
}

// Rewrites positions and colours for every living particle and leaves the texture corners from
// ReserveGeometry alone. Without a system it only sets the used count to 0, which makes Draw skip
// the object.
void
ParticleSystemObject::UpdateGeometry()
{
	Geometry* geometry = fData.fGeometry;
	if ( ! geometry ) { return; }
	if ( ! fSystem )
	{
		geometry->SetVerticesUsed( 0 );
		return;
	}
	// Comes before the vertex pointer is fetched, since resizing may replace the buffer. The
	// capacity is at least the count, so the loop below stays inside it.
	ReserveGeometry();
	const S32 count = fSystem->GetCount();
	const Vec2* positions = fSystem->GetPositions();
	const ParticleSystem::Color* colors = fSystem->GetColors();
	const Matrix& toStage = GetStageMatrix();
	const float rx = fImageRadiusX, ry = fImageRadiusY;
	const U8 alpha = GetEffectiveAlpha();
	Geometry::Vertex* out = geometry->GetVertexData();
	for ( S32 i = 0; i < count; ++i, out += kVerticesPerParticle )
	{
		Vertex2 c = { positions[i].x * fPixelsPerMeter, positions[i].y * fPixelsPerMeter };
		// Only the centre goes through the stage matrix; the corners are offset afterwards. The
		// object's rotation and scale therefore move the particles but do not turn or resize their
		// images. With an identity matrix, 30 pixels per metre and a radius of 3, a particle at
		// (2, 1) has its centre at (60, 30) and a quad from (57, 27) to (63, 33).
		toStage.ApplyToPoint( c );
		const float corners[kVerticesPerParticle][2] =
		{
			{ c.x - rx, c.y + ry }, { c.x + rx, c.y - ry }, { c.x - rx, c.y - ry },
			{ c.x - rx, c.y + ry }, { c.x + rx, c.y + ry }, { c.x + rx, c.y - ry },
		};
		for ( int k = 0; k < kVerticesPerParticle; ++k )
		{
			out[k].x = corners[k][0];
			out[k].y = corners[k][1];
		}
		RGBA rgba = { colors[i].r, colors[i].g, colors[i].b, colors[i].a };
		// The object's alpha goes in before the premultiplication, so that the colour is scaled by
		// the final alpha. The other way round, a faded object would keep colours too bright for
		// its alpha.
		rgba.ModulateAlpha( alpha );
		// Textures hold premultiplied colour.
		rgba.PremultiplyAlpha();
		Geometry::Vertex::SetColor4ub( kVerticesPerParticle, out, rgba.r, rgba.g, rgba.b, rgba.a );
	}
	geometry->SetVerticesUsed( (U32)count * kVerticesPerParticle );
}

// Leaves early when the object does not render, with fDirty still set, so that changes made
// meanwhile are picked up once it renders again.
void
ParticleSystemObject::Prepare( const Display& display )
{
	if ( ! Renders() ) { return; }
	if ( fDirty )
	{
		fDirty = false;
		UpdateGeometry();
	}
	Super::Prepare( display );
	ClearDirty( kGeometryFlag | kPaintFlag | kColorFlag | kProgramFlag | kProgramDataFlag );
}

void
ParticleSystemObject::Draw( Renderer& renderer ) const
{
	// The force-draw property overrides the prepared, visible and alpha tests, but not the next
	// one: a geometry with no vertices in use is never handed to the renderer.
	const bool drawn = IsProperty( kIsForceDraw ) || ( ! IsDirty( kPreparedMask ) && IsVisible() && GetAlpha() > 0 );
	if ( ! drawn || ! fData.fGeometry || 0 == fData.fGeometry->GetVerticesUsed() ) { return; }
	renderer.Insert( &fData );
}

void
ParticleSystemObject::GetSelfBounds( Rect& rect ) const
{
	// A fixed unit square about the origin, whatever the particles do. It says nothing about where
	// they are, which is why CanCull must refuse culling.
	rect.Initialize( -0.5f, -0.5f, 0.5f, 0.5f );
}

bool
ParticleSystemObject::HitTest( float, float )
{
	// Touches pass through: neither the particles nor the placeholder bounds count as a hit.
	return false;
}

bool
ParticleSystemObject::CanCull() const
{
	// Particles may be anywhere in the world while the bounds stay at the origin, so culling by
	// those bounds would hide particles that are on screen.
	return false;
}

void
ParticleSystemObject::DidSetMask( BitmapMask* mask, Uniform* uniform )
{
	fData.fMaskTexture = mask ? mask->GetTexture() : nullptr;
	fData.fMaskUniform = uniform;
}

const LuaProxyVTable&
ParticleSystemObject::ProxyVTable() const
{
	return ParticleSystemProxyVTable::Instance();
}

// ----------------------------------------------------------------------------
// Lua methods
// ----------------------------------------------------------------------------

int
ParticleSystemObject::ApplyForce( lua_State* L )
{
	if ( ParticleSystemObject* o = Live( L, "applyForce" ) )
	{
		// The values go to the system as given, without the pixel scale that positions and
		// velocities get. A missing argument reads as 0. No redraw is requested, since a force
		// moves nothing until the system steps.
		o->fSystem->ApplyForce( Vec2{ (float)lua_tonumber( L, 2 ), (float)lua_tonumber( L, 3 ) } );
	}
	return 0;
}

int
ParticleSystemObject::ApplyLinearImpulse( lua_State* L )
{
	if ( ParticleSystemObject* o = Live( L, "applyLinearImpulse" ) )
	{
		o->fSystem->ApplyLinearImpulse( Vec2{ (float)lua_tonumber( L, 2 ), (float)lua_tonumber( L, 3 ) } );
	}
	return 0;
}

int
ParticleSystemObject::CreateParticle( lua_State* L )
{
	ParticleSystemObject* o = Live( L, "createParticle" );
	if ( ! o ) { return 0; }
	if ( ! lua_istable( L, 2 ) )
	{
		LumoraLuaError( L, "ParticleSystemObject:createParticle() requires a table of parameters" );
		return 0;
	}
	const float ppm = o->fPixelsPerMeter;
	ParticleSystem::ParticleDef def;
	def.flags = FlagsField( L, 2, "flags", false );
	// Positions and velocities both carry a length, so both are divided: at 30 pixels per metre, a
	// velocityX of 60 becomes 2 metres per second.
	def.position = Vec2{ NumberOr( L, 2, "x", 0.0f ) / ppm, NumberOr( L, 2, "y", 0.0f ) / ppm };
	def.velocity = Vec2{ NumberOr( L, 2, "velocityX", 0.0f ) / ppm, NumberOr( L, 2, "velocityY", 0.0f ) / ppm };
	def.color = ColorField( L, 2 );
	def.lifetime = NumberOr( L, 2, "lifetime", 0.0f );
	// Converted to DisplayObject* before it becomes a void*. The class has several bases whose
	// addresses may differ, so whoever reads the user data must cast it back to exactly this type.
	def.userData = static_cast< DisplayObject* >( o );
	if ( o->fSystem->CreateParticle( def ) < 0 )
	{
		LumoraLuaWarning( L, "ParticleSystemObject:createParticle() made no particle (the system is full, or a value is not a finite number)" );
	}
	o->fDirty = true;
	return 0;
}

int
ParticleSystemObject::CreateGroup( lua_State* L )
{
	ParticleSystemObject* o = Live( L, "createGroup" );
	if ( ! o ) { return 0; }
	if ( ! lua_istable( L, 2 ) )
	{
		LumoraLuaError( L, "ParticleSystemObject:createGroup() requires a table of parameters" );
		return 0;
	}
	const float ppm = o->fPixelsPerMeter;
	ParticleSystem::GroupDef def;
	def.flags = FlagsField( L, 2, "flags", false );
	def.groupFlags = FlagsField( L, 2, "groupFlags", true );
	def.transform.position = Vec2{ NumberOr( L, 2, "x", 0.0f ) / ppm, NumberOr( L, 2, "y", 0.0f ) / ppm };
	// Lua gives degrees and the system takes radians, so 90 becomes about 1.571. The same holds
	// for the angular velocity below.
	def.transform.angle = Radians( NumberOr( L, 2, "angle", 0.0f ) );
	def.linearVelocity = Vec2{ NumberOr( L, 2, "linearVelocityX", 0.0f ) / ppm, NumberOr( L, 2, "linearVelocityY", 0.0f ) / ppm };
	def.angularVelocity = Radians( NumberOr( L, 2, "angularVelocity", 0.0f ) );
	def.color = ColorField( L, 2 );
	def.strength = NumberOr( L, 2, "strength", 1.0f );
	// A missing stride stays 0 after the division, and the system takes 0 as three quarters of the
	// particle diameter.
	def.stride = NumberOr( L, 2, "stride", 0.0f ) / ppm;
	def.lifetime = NumberOr( L, 2, "lifetime", 0.0f );
	def.userData = static_cast< DisplayObject* >( o );

	// The first shape that applies: a box, a circle, a polygon, an outline's convex pieces.
	std::vector< ParticleSystem::Shape > shapes;
	double hw = 0.0, hh = 0.0, angle = 0.0, radius = 0.0;
	const bool hasHalfWidth = NumberField( L, 2, "halfWidth", hw );
	const bool hasHalfHeight = NumberField( L, 2, "halfHeight", hh );
	std::vector< Vec2 > points;
	if ( hasHalfWidth || hasHalfHeight || NumberField( L, 2, "angle", angle ) )
	{
		// The group's angle turns the box; it is not turned a second time.
		shapes.push_back( ParticleSystem::Shape::Box( (float)( hw / ppm ), (float)( hh / ppm ) ) );
	}
	else if ( NumberField( L, 2, "radius", radius ) )
	{
		// Centred on the group's own origin; x and y are already in the group's transform, and
		// adding them here would shift the circle twice.
		shapes.push_back( ParticleSystem::Shape::Circle( Vec2{ 0.0f, 0.0f }, std::max( (float)( radius / ppm ), kMinShapeRadius ) ) );
	}
	else if ( PointsField( L, 2, "shape", ppm, points ), points.size() >= 3 )
	{
		// The comma in the condition above fills the points first and then tests their number, so
		// a shape with fewer than 3 falls through to the outline. Points past the polygon limit
		// are ignored, and a polygon without area adds no shape and ends in the warning below.
		ParticleSystem::Shape shape;
		if ( ParticleSystem::Shape::Polygon( points.data(), (int)std::min< size_t >( points.size(), PhysicsKit::kMaxPolygonPoints ), shape ) )
		{
			shapes.push_back( shape );
		}
	}
	else
	{
		// Read with a scale of 1 because the outline is prepared and split in pixels; the pieces
		// are converted to metres afterwards.
		PointsField( L, 2, "outline", 1.0f, points );
		PhysicsOutline::Points outline;
		for ( const Vec2& p : points ) { outline.push_back( Vertex2{ p.x, p.y } ); }
		std::vector< PhysicsOutline::Points > pieces;
		if ( outline.size() >= 3 && PhysicsOutline::Prepare( outline ) )
		{
			// Taken after Prepare, so it is the first point of the prepared outline. That point
			// lands on the group's x and y. With an origin of (100, 50) and 30 pixels per metre,
			// the point (130, 80) becomes (1, 1).
			const Vertex2 origin = outline[0];
			PhysicsOutline::SplitConvex( outline, pieces );
			for ( const PhysicsOutline::Points& piece : pieces )
			{
				Vec2 local[PhysicsKit::kMaxPolygonPoints];
				const int n = (int)std::min< size_t >( piece.size(), PhysicsKit::kMaxPolygonPoints );
				for ( int i = 0; i < n; ++i ) { local[i] = Vec2{ ( piece[i].x - origin.x ) / ppm, ( piece[i].y - origin.y ) / ppm }; }
				ParticleSystem::Shape shape;
				// A piece with too few points or no area is left out by itself; the remaining
				// pieces still form the group.
				if ( n >= 3 && ParticleSystem::Shape::Polygon( local, n, shape ) ) { shapes.push_back( shape ); }
			}
		}
	}
	if ( shapes.empty() )
	{
		LumoraLuaWarning( L, "ParticleSystemObject:createGroup() made no particles: it needs \"halfWidth\" and \"halfHeight\", \"radius\", a \"shape\" of 3 or more points, or an \"outline\"" );
		return 0;
	}
	if ( 0 == o->fSystem->CreateGroup( def, shapes.data(), (int)shapes.size() ) )
	{
		LumoraLuaWarning( L, "ParticleSystemObject:createGroup() made no particles: the shape is empty, its values are not finite, "
			"or filling it would take more than %g particles", (double)ParticleSystem::kMaxGroupPoints );
	}
	o->fDirty = true;
	return 0;
}

int
ParticleSystemObject::DestroyParticles( lua_State* L )
{
	ParticleSystemObject* o = Live( L, "destroyParticles" );
	if ( ! o ) { return 0; }
	S32 destroyed = 0;
	if ( lua_istable( L, 2 ) )
	{
		const float ppm = o->fPixelsPerMeter;
		double hw = 0.0, hh = 0.0, radius = 0.0;
		const bool hasHalfWidth = NumberField( L, 2, "halfWidth", hw );
		const bool hasHalfHeight = NumberField( L, 2, "halfHeight", hh );
		ParticleSystem::Shape shape;
		// Turned false only by a "shape" that gives no polygon; nothing is then destroyed and the
		// answer is 0.
		bool usable = true;
		std::vector< Vec2 > points;
		if ( hasHalfHeight ) { shape = ParticleSystem::Shape::Box( (float)( hw / ppm ), (float)( hh / ppm ) ); }
		else if ( hasHalfWidth ) { shape = ParticleSystem::Shape::Box( (float)( hw / ppm ), 0.0f ); }
		else if ( NumberField( L, 2, "radius", radius ) )
		{
			shape = ParticleSystem::Shape::Circle( Vec2{ 0.0f, 0.0f }, std::max( (float)( radius / ppm ), kMinShapeRadius ) );
		}
		else
		{
			PointsField( L, 2, "shape", ppm, points );
			usable = points.size() >= 3 && ParticleSystem::Shape::Polygon( points.data(),
				(int)std::min< size_t >( points.size(), PhysicsKit::kMaxPolygonPoints ), shape );
		}
		if ( usable )
		{
			// The shape is built about its own origin and placed here, in the same way as a group,
			// so the values that filled a region with createGroup also describe it here.
			ParticleSystem::Transform placed;
			placed.position = Vec2{ NumberOr( L, 2, "x", 0.0f ) / ppm, NumberOr( L, 2, "y", 0.0f ) / ppm };
			placed.angle = Radians( NumberOr( L, 2, "angle", 0.0f ) );
			destroyed = o->fSystem->DestroyParticlesInShape( shape, placed );
		}
	}
	if ( destroyed > 0 ) { o->fDirty = true; }
	// Pushed even when the argument was no table or nothing was hit, so a live system always
	// answers with a number.
	lua_pushinteger( L, destroyed );
	return 1;
}

int
ParticleSystemObject::QueryRegion( lua_State* L )
{
	ParticleSystemObject* o = Live( L, "queryRegion" );
	if ( ! o ) { return 0; }
	// lua_isnumber also accepts strings that convert to numbers, unlike the table fields read
	// through NumberField.
	if ( ! lua_isnumber( L, 2 ) || ! lua_isnumber( L, 3 ) || ! lua_isnumber( L, 4 ) || ! lua_isnumber( L, 5 ) )
	{
		LumoraLuaError( L, "physics.queryRegion() requires 4 parameters (number, number, number, number)" );
		return 0;
	}
	const float ppm = o->fPixelsPerMeter;
	const float x1 = (float)( lua_tonumber( L, 2 ) / ppm ), y1 = (float)( lua_tonumber( L, 3 ) / ppm );
	const float x2 = (float)( lua_tonumber( L, 4 ) / ppm ), y2 = (float)( lua_tonumber( L, 5 ) / ppm );
	std::vector< S32 > found;
	// The two corners may come in either order: (200, 100) and (100, 300) are sorted into a lower
	// corner of (100, 100) and an upper one of (200, 300).
	o->fSystem->QueryBox( Vec2{ std::min( x1, x2 ), std::min( y1, y2 ) }, Vec2{ std::max( x1, x2 ), std::max( y1, y2 ) }, found );
	// No match returns no value, not an empty table, so Lua code has to test for nil before
	// looping.
	if ( found.empty() ) { return 0; }

	// hitProperties: a pair applies when either of its keys is a number.
	bool move = false, setVelocity = false, addVelocity = false;
	Vec2 delta = { 0.0f, 0.0f }, velocity = { 0.0f, 0.0f }, deltaVelocity = { 0.0f, 0.0f };
	if ( lua_istable( L, 6 ) )
	{
		// A key missing from a pair counts as 0. With 30 pixels per metre, velocityX = 30 alone
		// sets the velocity to (1, 0) and so also stops any vertical motion.
		auto pair = [L]( const char* kx, const char* ky, Vec2& out, float scale )
		{
			double x = 0.0, y = 0.0;
			const bool hx = NumberField( L, 6, kx, x );
			const bool hy = NumberField( L, 6, ky, y );
			out = Vec2{ (float)( x / scale ), (float)( y / scale ) };
			return hx || hy;
		};
		move = pair( "deltaX", "deltaY", delta, ppm );
		setVelocity = pair( "velocityX", "velocityY", velocity, ppm );
		addVelocity = pair( "deltaVelocityX", "deltaVelocityY", deltaVelocity, ppm );
	}
	ParticleSystem& system = *o->fSystem;
	lua_createtable( L, (int)found.size(), 0 );
	int n = 0;
	for ( S32 i : found )
	{
		if ( move ) { system.SetPosition( i, Vec2{ system.GetPositions()[i].x + delta.x, system.GetPositions()[i].y + delta.y } ); }
		// Set comes before add, so when both pairs are given each particle ends with their sum,
		// whatever its velocity was.
		if ( setVelocity ) { system.SetVelocity( i, velocity ); }
		if ( addVelocity )
		{
			const Vec2 v = system.GetVelocities()[i];
			system.SetVelocity( i, Vec2{ v.x + deltaVelocity.x, v.y + deltaVelocity.y } );
		}
		// Read after the move, so Lua receives the new position, not the one that matched the
		// region.
		const Vec2 p = system.GetPositions()[i];
		lua_createtable( L, 0, 2 );
		PushPoint( L, p.x * ppm, p.y * ppm );
		lua_rawseti( L, -2, ++n );
	}
	// Only a move alters what is drawn; changed velocities show once the system has stepped.
	if ( move ) { o->fDirty = true; }
	return 1;
}

namespace
{

// One particle met by the ray. The point stays in metres until RayCast pushes it to Lua.
struct ParticleHit
{
	Vec2 point;
	Vec2 normal;
	float fraction;
};

// Gathers the hits while the system walks the segment. KeepRayHit updates the list according to
// the behaviour, and its result goes straight back as the answer that tells the ray cast whether
// and how far to continue.
class ParticleRayHits : public ParticleSystem::RayObserver
{
	public:
		explicit ParticleRayHits( LuaLibPhysics::RayBehaviour behaviour ) : fBehaviour( behaviour ) {}

		float Hit( S32, Vec2 point, Vec2 normal, float fraction ) override
		{
			return LuaLibPhysics::KeepRayHit( fBehaviour, fHits, ParticleHit{ point, normal, fraction }, fraction );
		}

		LuaLibPhysics::RayBehaviour fBehaviour;
		std::vector< ParticleHit > fHits;
};

} // namespace

// Runs the cast with a collecting observer and turns the hits into an array of tables. As in
// QueryRegion, finding nothing returns no value.
int
ParticleSystemObject::RayCast( lua_State* L )
{
	ParticleSystemObject* o = Live( L, "rayCast" );
	if ( ! o ) { return 0; }
	if ( ! lua_isnumber( L, 2 ) || ! lua_isnumber( L, 3 ) || ! lua_isnumber( L, 4 ) || ! lua_isnumber( L, 5 ) )
	{
		LumoraLuaError( L, "physics.rayCast() requires at least 4 parameters (number, number, number, number)" );
		return 0;
	}
	const float ppm = o->fPixelsPerMeter;
	const LuaLibPhysics::RayBehaviour behaviour = LuaLibPhysics::ToRayBehaviour( L, 6 );
	ParticleRayHits hits( behaviour );
	o->fSystem->RayCast( Vec2{ (float)( lua_tonumber( L, 2 ) / ppm ), (float)( lua_tonumber( L, 3 ) / ppm ) },
		Vec2{ (float)( lua_tonumber( L, 4 ) / ppm ), (float)( lua_tonumber( L, 5 ) / ppm ) }, hits );
	if ( hits.fHits.empty() ) { return 0; }
	if ( LuaLibPhysics::kRaySorted == behaviour )
	{
		// The system promises no order along the ray, so sorted results are arranged here:
		// fractions 0.7 and 0.2 come out as 0.2 and 0.7. The stable sort keeps equal fractions in
		// the order they were kept.
		std::stable_sort( hits.fHits.begin(), hits.fHits.end(),
			[]( const ParticleHit& a, const ParticleHit& b ) { return a.fraction < b.fraction; } );
	}
	lua_createtable( L, (int)hits.fHits.size(), 0 );
	int n = 0;
	for ( const ParticleHit& hit : hits.fHits )
	{
		lua_createtable( L, 0, 5 );
		PushPoint( L, hit.point.x * ppm, hit.point.y * ppm );
		// Only the point is scaled back to pixels. The normal is a direction and the fraction a
		// share of the segment, so neither depends on the unit.
		lua_pushnumber( L, hit.normal.x );
		lua_setfield( L, -2, "normalX" );
		lua_pushnumber( L, hit.normal.y );
		lua_setfield( L, -2, "normalY" );
		lua_pushnumber( L, hit.fraction );
		lua_setfield( L, -2, "fraction" );
		lua_rawseti( L, -2, ++n );
	}
	return 1;
}

} // namespace Rtt
