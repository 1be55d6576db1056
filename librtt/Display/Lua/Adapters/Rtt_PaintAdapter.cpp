/*
 * Reads and writes the keys that all paints share, and is where the lookups of the derived paint
 * adapters end. A key's index picks the case in both accessors. The colour, blend and equation
 * keys work on the paint alone, while setting an effect goes from the paint's observer to its
 * display object, scene and display to find the shader factory. A shader found there is checked
 * against the geometry that the paint is drawn with before the paint receives it.
 */
#include "Display/Lua/Adapters/Rtt_PaintAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Lua/Adapters/Rtt_VertexExtensionAdapter.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "renderer/Rtt_Color.h"
#include "Display/Rtt_Scene.h"
#include "Display/Shader/Rtt_Shader.h"
#include "Display/Shader/Rtt_ShaderFactory.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_RenderTypes.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// The geometry that object draws paint with (its fill or its stroke), or null.
Geometry*
GeometryOfPaint( const DisplayObject& object, const Paint& paint )
{
	if ( const ShapeObject* shape = dynamic_cast< const ShapeObject* >( &object ) )
	{
		TesselatedPath& path = shape->GetPath();
		// Fill and stroke share one path, so comparing addresses tells them apart; a paint that is
		// not the path's fill is taken for its stroke.
		return VertexExtensionAdapter::GeometryOf( &path, path.GetFill() == &paint );
	}
	if ( const LineObject* line = dynamic_cast< const LineObject* >( &object ) )
	{
		// A line's paint is always treated as a stroke, hence false.
		return VertexExtensionAdapter::GeometryOf( &line->GetPath(), false );
	}
	return nullptr;
}

// Must stay in step with the enum below. The first four are also byte positions in the packed
// colour, so r has to be 0 and a has to be 3.
const char* kKeys[] = { "r", "g", "b", "a", "effect", "blendMode", "blendEquation" };
enum { kR = 0, kG, kB, kA, kEffect, kBlendMode, kBlendEquation };

// A custom blend mode from the string fields of the table at index; false when the colour
// factors are not both known (an unknown alpha factor takes the colour one).
bool
ReadBlendMode( lua_State* L, int index, BlendMode& out )
{
	const char* fields[] = { "srcColor", "dstColor", "srcAlpha", "dstAlpha" };
	BlendMode::Param params[4];
	for ( int i = 0; i < 4; i++ )
	{
		lua_getfield( L, index, fields[i] );
		// The type is tested first because lua_tostring would accept a number too and convert it.
		params[i] = BlendMode::ParamForString( LUA_TSTRING == lua_type( L, -1 ) ? lua_tostring( L, -1 ) : nullptr );
		// Popping before the next field keeps the stack level, so a negative index still names the
		// same table on each pass.
		lua_pop( L, 1 );
	}
	// out is not touched on this path, so the caller can skip the assignment and the paint keeps
	// its blend.
	if ( BlendMode::kUnknown == params[0] || BlendMode::kUnknown == params[1] ) { return false; }
	if ( BlendMode::kUnknown == params[2] ) { params[2] = params[0]; }
	if ( BlendMode::kUnknown == params[3] ) { params[3] = params[1]; }
	out = BlendMode( params[0], params[1], params[2], params[3] );
	return true;
}

} // namespace

const PaintAdapter&
PaintAdapter::Constant()
{
	static const PaintAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
PaintAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 0, 1 );
	return sHash;
}

int
PaintAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const Paint* paint = static_cast< const Paint* >( proxy.GetObject() );
	if ( ! paint ) { return 0; }

	// Derived adapters reach this method with their own object as this; a virtual GetHash would
	// then give indexes that do not fit the enum.
	const S32 index = PaintAdapter::GetHash( L ).Lookup( key );
	switch ( index )
	{
		case kR:
		case kG:
		case kB:
		case kA:
			// For b the index is 2 and the shift 16, so a byte of 51 reads as 0.2.
			lua_pushnumber( L, ( ( paint->GetColor() >> ( 8 * index ) ) & 0xFF ) / 255.0 );
			return 1;
		case kEffect:
			paint->PushEffectProxy( L );
			return 1;
		case kBlendMode:
			// The paint gives its blend as a mode, so the name is worked out from that mode
			// together with whether the paint is premultiplied.
			lua_pushstring( L, RenderTypes::StringForBlendType(
				RenderTypes::BlendTypeForBlendMode( paint->GetBlendMode(), paint->IsPremultiplied() ) ) );
			return 1;
		case kBlendEquation:
			lua_pushstring( L, RenderTypes::StringForBlendEquation( paint->GetBlendEquation() ) );
			return 1;
		// No adapter is left to ask, so an unknown key pushes nothing.
		default:
			return 0;
	}
}

bool
PaintAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	Paint* paint = static_cast< Paint* >( proxy.GetObject() );
	if ( ! paint ) { return false; }

	const S32 index = PaintAdapter::GetHash( L ).Lookup( key );
	switch ( index )
	{
		case kR:
		case kG:
		case kB:
		case kA:
		{
			// A value of another type leaves the colour as it was, and the key still counts as
			// handled.
			if ( LUA_TNUMBER != lua_type( L, valueIndex ) ) { return true; }
			const U32 shift = 8 * (U32)index;
			// The channel's byte is cleared before the new one is merged in, or old bits would
			// remain. Setting b to 1 turns 0xFF000000 into 0xFFFF0000.
			Color color = paint->GetColor() & ~( 0xFFu << shift );
			color |= (U32)RGBA::FromUnit( lua_tonumber( L, valueIndex ) ) << shift; // clamped, NaN gives 0
			paint->SetColor( color );
			return true;
		}
		case kEffect:
		{
			// A name gives the display's shader of that effect (none when there is no such
			// effect); any other value, or a paint of no display object, removes the effect.
			Shader* shader = nullptr;
			// Null both when there is no observer and when the observer is not a display object.
			const DisplayObject* object = dynamic_cast< const DisplayObject* >( paint->GetObserver() );
			const Scene* scene = object ? object->GetScene() : nullptr;
			// A shader can only be found through a scene, and a scene only through an object. The
			// compatibility check below may therefore dereference object once shader is set.
			if ( scene && LUA_TSTRING == lua_type( L, valueIndex ) )
			{
				if ( ShaderFactory* factory = ShaderFactory::Find( scene->GetDisplay() ) )
				{
					shader = factory->FindOrLoadByName( ShaderFactory::EffectName( lua_tostring( L, valueIndex ) ) );
				}
			}
			// An effect that reads extra vertex data needs a geometry that carries it.
			if ( shader && ! shader->IsCompatibleWith( GeometryOfPaint( *object, *paint ) ) )
			{
				LumoraLuaWarning( L, "effect (%s) needs the vertex extension it was defined with; the object has none that fits",
					lua_tostring( L, valueIndex ) );
				// The paint has not been given this shader yet, so it is deleted here. Setting it
				// to null makes SetEffect clear the paint's former effect too, so a refused effect
				// does not leave the old one in place.
				delete shader;
				shader = nullptr;
			}
			paint->SetEffect( shader );
			return false;
		}
		case kBlendMode:
			// A string names a preset and a table spells out the factors; values of other types
			// change nothing.
			if ( LUA_TSTRING == lua_type( L, valueIndex ) )
			{
				paint->SetBlend( RenderTypes::BlendTypeForString( lua_tostring( L, valueIndex ) ) );
			}
			else if ( lua_istable( L, valueIndex ) )
			{
				BlendMode mode;
				// A table without two known colour factors is ignored, without a warning.
				if ( ReadBlendMode( L, valueIndex, mode ) ) { paint->SetBlend( mode ); }
			}
			return false;
		case kBlendEquation:
			if ( LUA_TSTRING == lua_type( L, valueIndex ) )
			{
				paint->SetBlendEquation( (U8)RenderTypes::BlendEquationForString( lua_tostring( L, valueIndex ) ) );
			}
			return false;
		default:
			return false;
	}
}

void
PaintAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	Paint* paint = static_cast< Paint* >( proxy.GetObject() );
	// Only the link to the proxy is dropped; a proxy that has already lost its object has nothing
	// to detach.
	if ( paint ) { paint->DetachProxy(); }
}

} // namespace Rtt
