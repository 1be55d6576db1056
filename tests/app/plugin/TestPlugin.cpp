// A plug-in built as a shared object: found by the plug-in loader in a bundle's plug-ins
// directory, it calls back into the engine's exported C interface.
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraShader.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

int
Add( lua_State* L )
{
	lua_pushnumber( L, luaL_checknumber( L, 1 ) + luaL_checknumber( L, 2 ) );
	return 1;
}

// registerExtension( name [, variant] ): registers a vertex extension of one float pair
// "glow" under name. Variants that must be refused: "null" (no description), "empty" (no
// attributes), "size" (a wrong size field). Answers the engine's 1 or 0.
int
RegisterExtension( lua_State* L )
{
	static const LumoraVertexAttribute kGlow = { "glow", 1, 0, 2, 0, 0 };
	LumoraVertexExtension extension = { 24, 0, 0, 1, &kGlow };
	const char* variant = luaL_optstring( L, 2, "" );
	if ( 0 == strcmp( variant, "empty" ) ) { extension.count = 0; }
	if ( 0 == strcmp( variant, "size" ) ) { extension.size = 16; }
	const bool none = ( 0 == strcmp( variant, "null" ) );
	lua_pushinteger( L, LumoraGeometryRegisterVertexExtension( L, luaL_optstring( L, 1, nullptr ), none ? nullptr : &extension ) );
	return 1;
}

int
UnregisterExtension( lua_State* L )
{
	lua_pushinteger( L, LumoraGeometryUnregisterVertexExtension( L, luaL_optstring( L, 1, nullptr ) ) );
	return 1;
}

// Shader extensions. The shell transform "tintdefine" defines TINT in the fragment header
// as the effect's detail "tint". The data type "boost" keeps a parameter "gain" (a float in
// its per-use block) and counts the draws around which it is called; "skipper" also
// counts, but skips the effect's own draw.
struct Counts
{
	int prepared = 0;
	int before = 0;
	int after = 0;
	int detached = 0;
	std::string detail; // the first detail of the shader drawn, as name=value
};
Counts sCounts;

const char**
TintDefine( LumoraShellTransformParams* params, void*, void* )
{
	static std::string header;
	static std::vector< const char* > sources;
	if ( 0 != strcmp( params->stage, "fragment" ) ) { return nullptr; }
	const char* tint = "undefinedTint";
	for ( unsigned i = 0; i < params->ndetails; i++ )
	{
		if ( 0 == strcmp( params->details[i].name, "tint" ) ) { tint = params->details[i].value; }
	}
	sources.assign( params->sources, params->sources + params->nsources );
	for ( unsigned i = 0; i < params->nsources; i++ )
	{
		if ( 0 == strcmp( params->hints[i], "header" ) )
		{
			header = std::string( sources[i] ) + "#define TINT " + tint + "\n";
			sources[i] = header.c_str();
		}
	}
	return sources.data();
}

int
GainIndex( const char* name )
{
	return ( name && 0 == strcmp( name, "gain" ) ) ? 0 : -1;
}

int
GetGain( lua_State* L, int index, void* extra, int* error )
{
	if ( 0 != index || ! extra ) { *error = 1; lua_pushstring( L, "no such value" ); return 1; }
	float gain;
	memcpy( &gain, extra, sizeof( gain ) );
	lua_pushnumber( L, gain );
	return 1;
}

int
SetGain( lua_State* L, int index, int valueIndex, void* extra, int*, int* error )
{
	if ( 0 != index || ! extra || LUA_TNUMBER != lua_type( L, valueIndex ) )
	{
		*error = 1;
		lua_pushstring( L, "gain takes a number" );
		return 1;
	}
	const float gain = (float)lua_tonumber( L, valueIndex );
	memcpy( extra, &gain, sizeof( gain ) );
	return 1;
}

void
Prepared( const void*, void*, const void*, int, int, int )
{
	++sCounts.prepared;
}

void
BeforeDraw( const void* shader, void*, const void*, const void* )
{
	++sCounts.before;
	LumoraShellTransformDetail detail;
	if ( sCounts.detail.empty() && LumoraShaderGetEffectDetail( shader, 0, &detail ) )
	{
		sCounts.detail = std::string( detail.name ) + "=" + detail.value;
	}
}

void
AfterDraw( const void*, void*, const void*, const void* )
{
	++sCounts.after;
}

void
Detached( const void*, void* )
{
	++sCounts.detached;
}

LumoraEffectDataType
DataType( uint32_t skipsDraw )
{
	LumoraEffectDataType type = {};
	type.size = sizeof( LumoraEffectDataType );
	type.skipsDraw = skipsDraw;
	type.extraSize = sizeof( float );
	type.getDataIndex = &GainIndex;
	type.getData = &GetGain;
	type.setData = &SetGain;
	type.detach = &Detached;
	type.prepare = &Prepared;
	type.beforeDraw = &BeforeDraw;
	type.afterDraw = &AfterDraw;
	return type;
}

// Registers the transform and the two data types (and tries bad records and repeated
// names); answers each registration's result in that order.
int
RegisterShaderTypes( lua_State* L )
{
	LumoraShellTransform transform = {};
	transform.size = sizeof( LumoraShellTransform );
	transform.begin = &TintDefine;
	LumoraShellTransform wrongSize = transform;
	wrongSize.size = 40;
	LumoraShellTransform noBegin = transform;
	noBegin.begin = nullptr;
	const LumoraEffectDataType boost = DataType( 0 ), skipper = DataType( 1 );
	LumoraEffectDataType wrongType = boost;
	wrongType.size = 64;

	const int results[] =
	{
		LumoraShaderRegisterShellTransform( L, "tintdefine", &transform ),
		LumoraShaderRegisterShellTransform( L, "tintdefine", &transform ),
		LumoraShaderRegisterShellTransform( L, "wrongsize", &wrongSize ),
		LumoraShaderRegisterShellTransform( L, "nobegin", &noBegin ),
		LumoraShaderRegisterEffectDataType( L, "boost", &boost ),
		LumoraShaderRegisterEffectDataType( L, "skipper", &skipper ),
		LumoraShaderRegisterEffectDataType( L, "boost", &skipper ),
		LumoraShaderRegisterEffectDataType( L, "wrongtype", &wrongType ),
		LumoraShaderRegisterEffectDataType( L, "null", nullptr ),
	};
	for ( int result : results ) { lua_pushinteger( L, result ); }
	return (int)( sizeof( results ) / sizeof( results[0] ) );
}

int
UnregisterShaderTypes( lua_State* L )
{
	lua_pushinteger( L, LumoraShaderUnregisterShellTransform( L, "tintdefine" ) );
	lua_pushinteger( L, LumoraShaderUnregisterShellTransform( L, "tintdefine" ) );
	lua_pushinteger( L, LumoraShaderUnregisterEffectDataType( L, "boost" ) );
	lua_pushinteger( L, LumoraShaderUnregisterEffectDataType( L, "boost" ) );
	return 4;
}

int
ShaderCounts( lua_State* L )
{
	lua_pushinteger( L, sCounts.prepared );
	lua_pushinteger( L, sCounts.before );
	lua_pushinteger( L, sCounts.after );
	lua_pushinteger( L, sCounts.detached );
	lua_pushstring( L, sCounts.detail.c_str() );
	return 5;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
luaopen_plugin_sotest( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "add", &Add },
		{ "registerExtension", &RegisterExtension },
		{ "unregisterExtension", &UnregisterExtension },
		{ "registerShaderTypes", &RegisterShaderTypes },
		{ "unregisterShaderTypes", &UnregisterShaderTypes },
		{ "shaderCounts", &ShaderCounts },
		{ nullptr, nullptr },
	};
	return LumoraLibraryNew( L, "plugin.sotest", "com.example", 1, 1, kFunctions, nullptr );
}
