// A plug-in built as a shared object: found by the plug-in loader in a bundle's plug-ins
// directory, it calls back into the engine's exported C interface.
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraGraphics.h"
#include "Lua/Rtt_LumoraShader.h"
#include "plugins/shared/LumoraRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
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


// External textures: each record is the user value of one texture, four pixels wide and
// one high (two of the first colour, two of the second) in the format asked for. Records
// are never freed, so the game can read their counts after the texture went away.
struct External
{
	unsigned width = 4;
	unsigned height = 1;
	int format = 0;
	unsigned char first[4] = {};
	unsigned char second[4] = {};
	std::vector< unsigned char > pixels;
	int requests = 0;
	int releases = 0;
	int finalized = 0;
};
std::deque< External > sExternals; // growing keeps the records where they are

unsigned ExternalWidth( void* user ) { return static_cast< External* >( user )->width; }
unsigned ExternalHeight( void* user ) { return static_cast< External* >( user )->height; }
int ExternalFormat( void* user ) { return static_cast< External* >( user )->format; }
void ExternalRelease( void* user ) { ++static_cast< External* >( user )->releases; }
void
ExternalFinalize( void* user )
{
	External* e = static_cast< External* >( user );
	++e->finalized;
	for ( size_t i = 0; i < sExternals.size(); i++ )
	{
		if ( &sExternals[i] == e ) { printf( "plug-in: texture %zu finalized\n", i + 1 ); }
	}
	fflush( stdout );
}

const void*
ExternalRequest( void* user )
{
	External* e = static_cast< External* >( user );
	++e->requests;
	const int bpp = LumoraExternalFormatBPP( e->format );
	e->pixels.clear();
	// Two rows (the "quadrants" variant): red and green over blue and yellow, top row first.
	static const unsigned char kQuadrants[4][4] =
	{
		{ 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 },
	};
	for ( unsigned y = 0; y < e->height; y++ )
	{
		for ( unsigned x = 0; x < e->width; x++ )
		{
			const unsigned char* colour = ( x < e->width / 2 ) ? e->first : e->second;
			if ( e->height > 1 ) { colour = kQuadrants[2 * ( y * 2 / e->height ) + ( x * 2 / e->width )]; }
			e->pixels.insert( e->pixels.end(), colour, colour + bpp );
		}
	}
	return e->pixels.data();
}

int
ExternalField( lua_State* L, const char* key, void* user )
{
	if ( 0 != strcmp( key, "requests" ) ) { return 0; }
	lua_pushinteger( L, static_cast< External* >( user )->requests );
	return 1;
}

void
ReadColour( lua_State* L, int index, unsigned char* colour )
{
	for ( int i = 0; i < 4; i++ )
	{
		lua_rawgeti( L, index, i + 1 );
		colour[i] = (unsigned char)luaL_optinteger( L, -1, 255 );
		lua_pop( L, 1 );
	}
}

// newExternal( format, first, second [, variant] ): pushes an external texture and the
// engine's answer. first and second are { r, g, b, a } (a mask takes r). Variants that
// must be refused: "size56", "size72" (blocks of another size), "nowidth", "nobitmap";
// "plain" leaves out the optional callbacks (no format: four bytes); "quadrants" is 2 x 2
// pixels, red and green over blue and yellow, whatever the colours.
int
NewExternal( lua_State* L )
{
	sExternals.emplace_back();
	External* e = &sExternals.back();
	e->format = (int)luaL_checkinteger( L, 1 );
	luaL_checktype( L, 2, LUA_TTABLE );
	luaL_checktype( L, 3, LUA_TTABLE );
	ReadColour( L, 2, e->first );
	ReadColour( L, 3, e->second );
	const char* variant = luaL_optstring( L, 4, "" );

	LumoraExternalTextureSource source = {};
	source.size = sizeof( source );
	source.width = &ExternalWidth;
	source.height = &ExternalHeight;
	source.requestBitmap = &ExternalRequest;
	source.releaseBitmap = &ExternalRelease;
	source.format = &ExternalFormat;
	source.finalize = &ExternalFinalize;
	source.getField = &ExternalField;
	if ( 0 == strcmp( variant, "size56" ) ) { source.size = 56; }
	if ( 0 == strcmp( variant, "size72" ) ) { source.size = 72; }
	if ( 0 == strcmp( variant, "nowidth" ) ) { source.width = nullptr; }
	if ( 0 == strcmp( variant, "nobitmap" ) ) { source.requestBitmap = nullptr; }
	if ( 0 == strcmp( variant, "quadrants" ) ) { e->width = e->height = 2; }
	if ( 0 == strcmp( variant, "plain" ) )
	{
		source.releaseBitmap = nullptr;
		source.format = nullptr;
		source.finalize = nullptr;
		source.getField = nullptr;
	}
	const int answer = LumoraExternalPushTexture( L, &source, e );
	if ( ! answer ) { lua_pushnil( L ); }
	lua_pushinteger( L, answer );
	return 2;
}

// externalRecord( texture ): the number of the record behind an external texture (through
// the engine's user value), or nil for anything else.
int
ExternalRecord( lua_State* L )
{
	void* user = LumoraExternalGetUserData( L );
	for ( size_t i = 0; i < sExternals.size(); i++ )
	{
		if ( &sExternals[i] == user ) { lua_pushinteger( L, (lua_Integer)i + 1 ); return 1; }
	}
	lua_pushnil( L );
	return 1;
}

// externalCounts( record ): requests, releases and finalize calls of a record.
int
ExternalCounts( lua_State* L )
{
	const lua_Integer i = luaL_checkinteger( L, 1 );
	if ( i < 1 || i > (lua_Integer)sExternals.size() ) { return 0; }
	const External* e = &sExternals[(size_t)i - 1];
	lua_pushinteger( L, e->requests );
	lua_pushinteger( L, e->releases );
	lua_pushinteger( L, e->finalized );
	return 3;
}

// setExternalColours( record, first, second ): the pixels the next request answers.
int
SetExternalColours( lua_State* L )
{
	const lua_Integer i = luaL_checkinteger( L, 1 );
	if ( i < 1 || i > (lua_Integer)sExternals.size() ) { return 0; }
	ReadColour( L, 2, sExternals[(size_t)i - 1].first );
	ReadColour( L, 3, sExternals[(size_t)i - 1].second );
	return 0;
}


// Pushes a 16-float matrix as a table, or the answer 0 when the engine refused.
int
PushMatrix( lua_State* L, int answer, const float* m )
{
	if ( ! answer ) { lua_pushinteger( L, 0 ); return 1; }
	lua_createtable( L, 16, 0 );
	for ( int i = 0; i < 16; i++ )
	{
		lua_pushnumber( L, m[i] );
		lua_rawseti( L, -2, i + 1 );
	}
	return 1;
}

// matrix( kind, ... ): the engine's matrix of that kind for the numbers given:
// "multiply" (16 + 16 numbers), "view" (eye, centre, up: 9), "ortho" (6), "perspective" (4).
int
Matrix( lua_State* L )
{
	const char* kind = luaL_checkstring( L, 1 );
	float in[32] = {};
	const int count = lua_gettop( L ) - 1;
	for ( int i = 0; i < count && i < 32; i++ ) { in[i] = (float)luaL_checknumber( L, i + 2 ); }
	float out[16] = {};
	if ( 0 == strcmp( kind, "multiply" ) ) { return PushMatrix( L, LumoraMultiplyMatrix4x4( in, in + 16, out ), out ); }
	if ( 0 == strcmp( kind, "view" ) ) { return PushMatrix( L, LumoraCreateViewMatrix( in, in + 3, in + 6, out ), out ); }
	if ( 0 == strcmp( kind, "ortho" ) )
	{
		return PushMatrix( L, LumoraCreateOrthoMatrix( in[0], in[1], in[2], in[3], in[4], in[5], out ), out );
	}
	if ( 0 == strcmp( kind, "perspective" ) )
	{
		return PushMatrix( L, LumoraCreatePerspectiveMatrix( in[0], in[1], in[2], in[3], out ), out );
	}
	// Null pointers are refused.
	lua_pushinteger( L, LumoraMultiplyMatrix4x4( nullptr, in, out ) + LumoraCreateViewMatrix( in, nullptr, in, out )
		+ LumoraCreateOrthoMatrix( 0, 1, 0, 1, 0, 1, nullptr ) + LumoraCreatePerspectiveMatrix( 1, 1, 1, 2, nullptr ) );
	return 1;
}


// Renderer hooks. The state block "tint" (four floats) is handed to the custom command
// "tint", whose reader writes it into the uniform u_PluginTint of the program drawing at
// that point (naming the payload by its offset from the command buffer's base address);
// the block "mark" (one counter) only reports its changes. The effect data type
// "renderhooks" skips the effect's own draw: by its effect's detail "hook" it writes the two
// blocks ("tint") or adds vertex component writers ("writer") and then draws the object
// itself. Every callback appends what it saw to a log that the game reads.
struct Hooks
{
	uint32_t tintBlock = 0;
	uint32_t markBlock = 0;
	uint32_t tintCommand = 0;
	uint32_t marks = 0;
	int draws = 0;
	bool checked = false;
	std::string log;
	// Handles kept past the call that got them: the engine must refuse them afterwards.
	const void* renderer = nullptr;
	const void* renderData = nullptr;
	const void* shader = nullptr;
	const void* commandBuffer = nullptr;
};
Hooks sHooks;

const float kTint[4] = { 0.f, 1.f, 1.f, 1.f };
const unsigned char kRed = 255, kGreen = 128;
const float kBlue = 1.f;

void
Note( const std::string& entry )
{
	sHooks.log += ( sHooks.log.empty() ? "" : ", " ) + entry;
}

std::string
Floats( const void* bytes )
{
	float f[4];
	memcpy( f, bytes, sizeof( f ) );
	char text[64];
	snprintf( text, sizeof( text ), "%g %g %g %g", f[0], f[1], f[2], f[3] );
	return text;
}

void
TintRead( LumoraCommandBufferHandle buffer, const uint8_t* payload, uint32_t size )
{
	sHooks.commandBuffer = buffer;
	const uint8_t* base = static_cast< const uint8_t* >( LumoraCommandBufferGetBaseAddress( buffer ) );
	const LumoraUniformValue value = { base ? (uint64_t)( payload - base ) : 0, 1 };
	const int written = base ? LumoraCommandBufferWriteNamedUniform( buffer, "u_PluginTint", &value, size ) : 0;
	Note( "command " + Floats( payload ) + ( written ? " written" : " refused" ) );
}

void
TintChanged( LumoraCommandBufferHandle, LumoraRendererHandle renderer, const void* newBytes, const void* oldBytes,
	uint32_t size, int restoring, void* )
{
	Note( std::string( restoring ? "tint restored " : "tint set " ) + Floats( oldBytes ) + " > " + Floats( newBytes ) );
	if ( ! LumoraRendererIssueCommand( renderer, sHooks.tintCommand, newBytes, size ) ) { Note( "tint not issued" ); }
}

void
MarkChanged( LumoraCommandBufferHandle, LumoraRendererHandle, const void* newBytes, const void*, uint32_t, int restoring,
	void* user )
{
	uint32_t mark;
	memcpy( &mark, newBytes, sizeof( mark ) );
	Note( std::string( static_cast< const char* >( user ) ) + ( restoring ? " restoring " : " set " ) + std::to_string( mark ) );
}

void
MarkRestored( LumoraCommandBufferHandle, LumoraRendererHandle, const void* newBytes, const void*, uint32_t, int restoring,
	void* )
{
	uint32_t mark;
	memcpy( &mark, newBytes, sizeof( mark ) );
	Note( "mark restored " + std::to_string( mark ) + ( restoring ? "" : " (not restoring)" ) );
}

// Writes the context's byte (or float) into every vertex.
void
WriteByte( void* destination, const void* source, const LumoraGeometryWriterContext* context, uint32_t, uint32_t count )
{
	for ( uint32_t i = 0; i < count; i++ ) { memcpy( static_cast< char* >( destination ) + i * context->vertexStride, source, 1 ); }
}

void
WriteFloat( void* destination, const void* source, const LumoraGeometryWriterContext* context, uint32_t, uint32_t count )
{
	for ( uint32_t i = 0; i < count; i++ ) { memcpy( static_cast< char* >( destination ) + i * context->vertexStride, source, 4 ); }
	static bool reported = false;
	if ( ! reported ) { Note( "float writer: components " + std::to_string( context->firstByte ) + " float " + std::to_string( context->secondByte ) ); }
	reported = true;
}

// Argument checks of the renderer functions, made once with the handles of a draw callback.
void
CheckArguments( const void* renderer )
{
	std::string r;
	auto add = [&]( const char* what, long long value ) { r += std::string( r.empty() ? "" : " " ) + what + "=" + std::to_string( value ); };
	unsigned char bytes[16];
	memset( bytes, 0xEE, sizeof( bytes ) );
	uint32_t size = 4;
	add( "readShort", LumoraRendererReadStateBlock( renderer, sHooks.tintBlock, bytes, &size ) );
	add( "fullSize", size );
	add( "copiedOnly4", bytes[3] != 0xEE && bytes[4] == 0xEE );
	size = 0;
	add( "readSizeOnly", LumoraRendererReadStateBlock( renderer, sHooks.tintBlock, nullptr, &size ) );
	add( "size", size );
	add( "readNoSize", LumoraRendererReadStateBlock( renderer, sHooks.tintBlock, bytes, nullptr ) );
	size = 16;
	add( "readId0", LumoraRendererReadStateBlock( renderer, 0, bytes, &size ) );
	add( "readId99", LumoraRendererReadStateBlock( renderer, 99, bytes, &size ) );
	add( "readNull", LumoraRendererReadStateBlock( nullptr, sHooks.tintBlock, bytes, &size ) );
	add( "readForged", LumoraRendererReadStateBlock( bytes, sHooks.tintBlock, bytes, &size ) );
	add( "writeEmpty", LumoraRendererWriteStateBlock( renderer, sHooks.tintBlock, nullptr, 0 ) );
	add( "writeNoSource", LumoraRendererWriteStateBlock( renderer, sHooks.tintBlock, nullptr, 4 ) );
	add( "writeId0", LumoraRendererWriteStateBlock( renderer, 0, kTint, 16 ) );
	add( "issueId0", LumoraRendererIssueCommand( renderer, 0, kTint, 16 ) );
	add( "issueId9", LumoraRendererIssueCommand( renderer, 9, kTint, 16 ) );
	add( "issueHuge", LumoraRendererIssueCommand( renderer, sHooks.tintCommand, nullptr, 0xFFFFFFFFu ) );
	const char* names[] = { "uq", "w", "", nullptr, "colour", "uw" };
	for ( const char* name : names )
	{
		const std::string label = std::string( "writer:" ) + ( name ? name : "null" );
		add( label.c_str(), LumoraGeometrySetComponentWriter( renderer, name, &WriteFloat, &kBlue, 0 ) );
	}
	add( "writerNoFunction", LumoraGeometrySetComponentWriter( renderer, "r", nullptr, &kRed, 0 ) );
	Note( "checks " + r );
}

void
HookDraw( const void* shader, void*, const void* renderer, const void* renderData )
{
	++sHooks.draws;
	sHooks.renderer = renderer;
	sHooks.renderData = renderData;
	sHooks.shader = shader;
	LumoraShellTransformDetail detail;
	const std::string hook = LumoraShaderGetEffectDetail( shader, 0, &detail ) ? detail.value : "";
	if ( "writer" == hook )
	{
		if ( ! sHooks.checked ) { CheckArguments( renderer ); }
		const int set = LumoraGeometrySetComponentWriter( renderer, "r", &WriteByte, &kRed, 0 )
			+ LumoraGeometrySetComponentWriter( renderer, "g", &WriteByte, &kGreen, 1 )
			+ LumoraGeometrySetComponentWriter( renderer, "uw", &WriteFloat, &kBlue, 0 );
		if ( 3 != set ) { Note( "writers refused" ); }
	}
	else if ( "tint" == hook )
	{
		// The second block is written first: blocks change and restore in registration order.
		++sHooks.marks;
		const int written = LumoraRendererWriteStateBlock( renderer, sHooks.markBlock, &sHooks.marks, sizeof( sHooks.marks ) )
			+ LumoraRendererWriteStateBlock( renderer, sHooks.tintBlock, kTint, sizeof( kTint ) );
		if ( 2 != written ) { Note( "blocks refused" ); }
	}
	const int drawn = LumoraShaderRawDraw( shader, renderData, renderer );
	if ( ! sHooks.checked )
	{
		Note( hook + " drawn " + std::to_string( drawn ) + " version " + std::to_string( LumoraShaderGetVersion( renderData, renderer ) ) );
	}
	if ( "tint" == hook ) { sHooks.checked = true; }
}

// registerRenderHooks(): registers the blocks, the command and the data type, after
// records that must be refused; answers the answers in that order, then the three ids.
int
RegisterRenderHooks( lua_State* L )
{
	LumoraStateBlock tint = {};
	tint.blockSize = sizeof( kTint );
	tint.stateDirty = &TintChanged;
	static const char kMarkName[] = "mark";
	LumoraStateBlock mark = {};
	mark.blockSize = sizeof( uint32_t );
	mark.stateDirty = &MarkChanged;
	mark.restore = &MarkRestored;
	mark.userData = const_cast< char* >( kMarkName );
	LumoraStateBlock empty = tint;
	empty.blockSize = 0;
	LumoraStateBlock noFunction = tint;
	noFunction.stateDirty = nullptr;
	LumoraCommand command = { &TintRead, nullptr };
	LumoraCommand noReader = { nullptr, nullptr };

	uint32_t untouched = 77;
	LumoraEffectDataType type = {};
	type.size = sizeof( type );
	type.skipsDraw = 1;
	type.beforeDraw = &HookDraw;
	const int results[] =
	{
		LumoraRendererRegisterStateBlock( L, nullptr, &untouched ),
		LumoraRendererRegisterStateBlock( L, &empty, &untouched ),
		LumoraRendererRegisterStateBlock( L, &noFunction, &untouched ),
		LumoraRendererRegisterCommand( L, nullptr, &untouched ),
		LumoraRendererRegisterCommand( L, &noReader, &untouched ),
		(int)untouched,
		LumoraRendererRegisterStateBlock( L, &tint, &sHooks.tintBlock ),
		LumoraRendererRegisterStateBlock( L, &mark, &sHooks.markBlock ),
		LumoraRendererRegisterCommand( L, &command, &sHooks.tintCommand ),
		LumoraShaderRegisterEffectDataType( L, "renderhooks", &type ),
		LumoraVerify( 12345 ),
		(int)sHooks.tintBlock,
		(int)sHooks.markBlock,
		(int)sHooks.tintCommand,
	};
	for ( int result : results ) { lua_pushinteger( L, result ); }
	return (int)( sizeof( results ) / sizeof( results[0] ) );
}

// renderLog(): what the callbacks saw since the last call.
int
RenderLog( lua_State* L )
{
	lua_pushstring( L, sHooks.log.c_str() );
	sHooks.log.clear();
	return 1;
}

// renderDraws(): how often the data type's draw callback ran.
int
RenderDraws( lua_State* L )
{
	lua_pushinteger( L, sHooks.draws );
	return 1;
}

// invalidate(): asks for the next frame to be drawn.
int
Invalidate( lua_State* L )
{
	lua_pushinteger( L, LumoraRendererInvalidate( L ) );
	return 1;
}

// staleHandles(): the handles kept from the last callbacks, used after them; each answer.
int
StaleHandles( lua_State* L )
{
	uint32_t size = 16;
	unsigned char bytes[16];
	const LumoraUniformValue kStaleValue = { (uint64_t)(uintptr_t)kTint, 0 };
	const int results[] =
	{
		sHooks.renderer && sHooks.renderData && sHooks.shader && sHooks.commandBuffer,
		LumoraRendererReadStateBlock( sHooks.renderer, sHooks.tintBlock, bytes, &size ),
		LumoraRendererWriteStateBlock( sHooks.renderer, sHooks.tintBlock, kTint, 16 ),
		LumoraRendererIssueCommand( sHooks.renderer, sHooks.tintCommand, kTint, 16 ),
		LumoraGeometrySetComponentWriter( sHooks.renderer, "r", &WriteByte, &kRed, 0 ),
		LumoraShaderRawDraw( sHooks.shader, sHooks.renderData, sHooks.renderer ),
		LumoraShaderGetVersion( sHooks.renderData, sHooks.renderer ),
		nullptr != LumoraCommandBufferGetBaseAddress( sHooks.commandBuffer ),
		LumoraCommandBufferWriteNamedUniform( sHooks.commandBuffer, "u_PluginTint", &kStaleValue, 16 ),
	};
	for ( int result : results ) { lua_pushinteger( L, result ); }
	return (int)( sizeof( results ) / sizeof( results[0] ) );
}

// context(): what the runtime context tells the calling state: whether there is one,
// whether its L is the main state and whether that is the caller; the presented view after
// presenting "sotest.view" on the root view controller and after presenting it again while it
// is up (its count), whether dismissing it leaves nothing presented; a content point 10, 20
// as a view point.
int
Context( lua_State* L )
{
	LumoraRuntime* runtime = static_cast< LumoraRuntime* >( LumoraLuaGetContext( L ) );
	lua_pushboolean( L, nullptr != runtime );
	if ( ! runtime ) { return 1; }
	lua_State* main = runtime->L();
	bool isMain = false;
	if ( main )
	{
		isMain = 1 == lua_pushthread( main );
		lua_pop( main, 1 );
	}
	lua_pushboolean( L, isMain );
	lua_pushboolean( L, main == L );
	LumoraAppViewController* root = runtime->appViewController();
	root->presentViewController( "sotest.view" );
	lua_pushstring( L, root->presentedViewController() );
	if ( root->presentedViewController() ) { root->presentViewController( "sotest.other" ); }
	lua_pushinteger( L, root->presentedCount() );
	root->dismissViewController( "sotest.view" );
	lua_pushboolean( L, nullptr == root->presentedViewController() && 0 == root->presentedCount() );
	LumoraPoint point = runtime->lumoraPointToUIKitPoint( LumoraPoint{ 10.0, 20.0 } );
	lua_pushnumber( L, point.x );
	lua_pushnumber( L, point.y );
	return 8;
}

// Methods of the plug-in's userdata that throw C++ exceptions: the engine turns them into Lua
// errors naming the method, whichever way the metatable was made.
int
ThrowingIndex( lua_State* L )
{
	if ( 0 == strcmp( "boom", luaL_checkstring( L, 2 ) ) ) { throw std::runtime_error( "raw method threw" ); }
	lua_pushstring( L, "quiet" );
	return 1;
}

int
ThrowingCall( lua_State* )
{
	throw std::out_of_range( "helper method threw" );
}

// newThrowers(): a userdata of the metatable the opener made with luaL_newmetatable, and one of
// a metatable made here, later, by the exported helper.
int
NewThrowers( lua_State* L )
{
	lua_newuserdata( L, 1 );
	luaL_getmetatable( L, "sotest.Raw" );
	lua_setmetatable( L, -2 );
	static const luaL_Reg kHelper[] = { { "__call", &ThrowingCall }, { nullptr, nullptr } };
	LumoraLuaInitializeMetatable( L, "sotest.Helper", kHelper );
	lua_newuserdata( L, 1 );
	luaL_getmetatable( L, "sotest.Helper" );
	lua_setmetatable( L, -2 );
	return 2;
}

// leakOnPurpose( bytes ): allocates the bytes, fills them and forgets them: the leak that the
// tests' leak check must report. The pointer goes through a volatile slot that is cleared,
// so the compiler keeps the allocation and no copy of the pointer stays behind.
void* volatile sForgotten = nullptr;

__attribute__(( noinline )) int
LeakOnPurpose( lua_State* L )
{
	size_t bytes = (size_t)luaL_checkinteger( L, 1 );
	sForgotten = malloc( bytes );
	if ( sForgotten ) { memset( sForgotten, 0x5a, bytes ); }
	sForgotten = nullptr;
	return 0;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
luaopen_plugin_sotest( lua_State* L )
{
	luaL_newmetatable( L, "sotest.Raw" );
	lua_pushcfunction( L, &ThrowingIndex );
	lua_setfield( L, -2, "__index" );
	lua_pop( L, 1 );
	static const luaL_Reg kFunctions[] =
	{
		{ "add", &Add },
		{ "registerExtension", &RegisterExtension },
		{ "unregisterExtension", &UnregisterExtension },
		{ "registerShaderTypes", &RegisterShaderTypes },
		{ "unregisterShaderTypes", &UnregisterShaderTypes },
		{ "shaderCounts", &ShaderCounts },
		{ "newExternal", &NewExternal },
		{ "externalRecord", &ExternalRecord },
		{ "externalCounts", &ExternalCounts },
		{ "setExternalColours", &SetExternalColours },
		{ "matrix", &Matrix },
		{ "registerRenderHooks", &RegisterRenderHooks },
		{ "renderLog", &RenderLog },
		{ "renderDraws", &RenderDraws },
		{ "invalidate", &Invalidate },
		{ "staleHandles", &StaleHandles },
		{ "context", &Context },
		{ "newThrowers", &NewThrowers },
		{ "leakOnPurpose", &LeakOnPurpose },
		{ nullptr, nullptr },
	};
	return LumoraLibraryNew( L, "plugin.sotest", "com.example", 1, 1, kFunctions, nullptr );
}

// ----------------------------------------------------------------------------
// Native values and application delegates. Loaded as the module "plugin.sotestvalues" (the
// same file under that module's name).

namespace
{

// roundTrip( value ): the table at 1 made a native dictionary and pushed back; nil when it
// was not a table. Also answers the dictionary's entry count and, for a string key "name",
// its type code.
int
RoundTrip( lua_State* L )
{
	LumoraNativeValue* dictionary = LumoraLuaCreateDictionary( L, 1 );
	if ( ! dictionary )
	{
		lua_pushnil( L );
		return 1;
	}
	int pushed = LumoraLuaPushValue( L, dictionary );
	lua_pushinteger( L, (lua_Integer)LumoraNativeValueCount( dictionary ) );
	lua_pushinteger( L, LumoraNativeValueGetType( LumoraNativeValueGetForKey( dictionary, "name" ) ) );
	LumoraNativeValueDelete( dictionary );
	return pushed + 2;
}

// pushBuilt(): an array {"a", 2, true, <data>, {k = "v"}} built natively and pushed; also
// answers what LumoraLuaPushValue answered.
int
PushBuilt( lua_State* L )
{
	LumoraNativeValue* array = LumoraNativeValueNew( LumoraNativeValueArray );
	LumoraNativeValueAppend( array, LumoraNativeValueNewString( "a", 1 ) );
	LumoraNativeValueAppend( array, LumoraNativeValueNewNumber( 2 ) );
	LumoraNativeValueAppend( array, LumoraNativeValueNewBoolean( 1 ) );
	LumoraNativeValueAppend( array, LumoraNativeValueNew( LumoraNativeValueData ) );
	LumoraNativeValue* inner = LumoraNativeValueNew( LumoraNativeValueDictionary );
	LumoraNativeValueSetForKey( inner, "k", LumoraNativeValueNewString( "v", 1 ) );
	LumoraNativeValueAppend( array, inner );
	int pushed = LumoraLuaPushValue( L, array );
	lua_pushinteger( L, pushed );
	lua_pushinteger( L, LumoraLuaPushValue( L, nullptr ) );
	LumoraNativeValueDelete( array );
	return pushed + 2;
}

// An application delegate that prints every message it takes: "delegate N message[ url]".
struct TestDelegate
{
	int number;
	bool silent;
};
int sDelegateCount = 0;

int
DelegateRespondsTo( void* context, const char* message )
{
	return static_cast< TestDelegate* >( context )->silent ? 0 : 1;
}

int
DelegateReceive( void* context, const char* message, const LumoraNativeValue* argument )
{
	const LumoraNativeValue* url = LumoraNativeValueGetForKey( argument, "url" );
	printf( "delegate %d %s%s%s\n", static_cast< TestDelegate* >( context )->number, message, url ? " " : "",
		url ? LumoraNativeValueGetString( url, nullptr ) : "" );
	fflush( stdout );
	return 0;
}

int
DelegateExecute( void* context, lua_State* L, const char* command, const LumoraNativeValue* param )
{
	TestDelegate* d = static_cast< TestDelegate* >( context );
	if ( 0 == strcmp( command, "pushLaunchArgKey" ) )
	{
		lua_pushfstring( L, "delegate%d", d->number );
		return 1;
	}
	if ( 0 == strcmp( command, "pushLaunchArgValue" ) )
	{
		const LumoraNativeValue* url = LumoraNativeValueGetForKey( param, "url" );
		lua_pushstring( L, url ? LumoraNativeValueGetString( url, nullptr ) : "no url" );
		return 1;
	}
	return 0;
}

void
DelegateRelease( void* context )
{
	printf( "delegate %d released\n", static_cast< TestDelegate* >( context )->number );
	fflush( stdout );
	delete static_cast< TestDelegate* >( context );
}

int
NewDelegate( LumoraAppDelegateCallbacks* out, bool silent )
{
	out->context = new TestDelegate{ ++sDelegateCount, silent };
	out->respondsTo = &DelegateRespondsTo;
	out->receive = &DelegateReceive;
	out->execute = silent ? nullptr : &DelegateExecute;
	out->release = &DelegateRelease;
	return 1;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
LumoraAppDelegateNew_SoTestDelegate( LumoraAppDelegateCallbacks* out )
{
	return NewDelegate( out, false );
}

extern "C" __attribute__(( visibility( "default" ) )) int
LumoraAppDelegateNew_SoTestSilentDelegate( LumoraAppDelegateCallbacks* out )
{
	return NewDelegate( out, true );
}

// A class that declines to make a delegate.
extern "C" __attribute__(( visibility( "default" ) )) int
LumoraAppDelegateNew_SoTestNoDelegate( LumoraAppDelegateCallbacks* )
{
	return 0;
}

extern "C" __attribute__(( visibility( "default" ) )) int
luaopen_plugin_sotestvalues( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "roundTrip", &RoundTrip },
		{ "pushBuilt", &PushBuilt },
		{ nullptr, nullptr },
	};
	return LumoraLibraryNew( L, "plugin.sotestvalues", "com.example", 1, 1, kFunctions, nullptr );
}
