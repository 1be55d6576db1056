/*
 * Builds the shaders of named effects in a private Lua state, one factory per display. A custom
 * definition is copied into that state behind a loader; the first request runs the loader and
 * turns the kernel table into a prototype, which Lua keeps and deletes, and requests are answered
 * with clones of it. A graph definition is instead assembled anew from its nodes on each request.
 * The methods share the state's stack: NewPrototype and NewGraph expect the definition at its top,
 * and the lookups restore the height they found.
 */
#include "Display/Shader/Rtt_ShaderFactory.h"

#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Shader/Rtt_BuiltinKernels.h"
#include "Display/Shader/Rtt_DefaultShader.h"
#include "Display/Shader/Rtt_Shader.h"
#include "Display/Shader/Rtt_ShaderComposite.h"
#include "Display/Shader/Rtt_ShaderInput.h"
#include "Display/Shader/Rtt_ShaderProxy.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShellTransform.h"
#include "Display/Paths/Rtt_VertexExtensionRegistry.h"
#include "renderer/Rtt_TimeTransform.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_Uniform.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <algorithm>
#include <functional>

namespace Rtt
{

namespace
{

const char kPrototypeMetatable[] = "librtt/Display/Rtt_ShaderFactory";

// Nesting limit of a copied definition table.
const int kMaxCopyDepth = 32;

// Limit of a chain of graph nodes, each the input of the next.
const size_t kMaxGraphDepth = 32;

// Key buffer for "<group>.<name>" and "lumora.kernel.<category>".
enum { kKeySize = 256 };

std::map< const Display*, ShaderFactory* >&
Factories()
{
	// Never destroyed: an exit() during the run (os.exit) finds its entries still reachable.
	static auto* sFactories = new std::map< const Display*, ShaderFactory* >();
	return *sFactories;
}

// Finalizer of a prototype userdata. The userdata holds only a pointer, so the shader itself has
// to be deleted here; clearing the slot turns a repeated run into a delete of null.
int
DeletePrototype( lua_State* L )
{
	Shader** slot = static_cast< Shader** >( Lua::FinalizedKind( L, kPrototypeMetatable ) );
	if ( ! slot ) { return 0; }
	delete *slot;
	*slot = nullptr;
	return 0;
}

// The shader of the prototype userdata at index, or null for any other value.
Shader*
ToPrototype( lua_State* L, int index )
{
	return static_cast< Shader* >( Lua::ToUserdata( L, index, kPrototypeMetatable ) );
}

// Loader of a custom effect: answers the definition and the stubs that DefineEffect bound to the
// closure, matching the two results FindOrLoad asks for.
int
ReturnUpvalues( lua_State* L )
{
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_pushvalue( L, lua_upvalueindex( 2 ) );
	return 2;
}

// Copies the value at index of from onto to's stack. Tables are copied deeply; functions,
// userdata and threads become nil. False (nothing pushed) for a table that contains
// itself, directly or further down, or that nests too deeply.
bool
CopyValue( lua_State* from, int index, lua_State* to, std::set< const void* >& path, int depth )
{
	// The loop below pushes onto from's stack, which would shift the meaning of a negative index,
	// so it is made absolute first.
	index = Lua::Normalize( from, index );
	switch ( lua_type( from, index ) )
	{
		case LUA_TBOOLEAN:
			lua_pushboolean( to, lua_toboolean( from, index ) );
			return true;
		case LUA_TNUMBER:
			lua_pushnumber( to, lua_tonumber( from, index ) );
			return true;
		case LUA_TSTRING:
		{
			// Copying by length keeps zero bytes inside the string. Only real strings get here:
			// lua_tolstring would turn a number key into a string in place and upset the lua_next
			// of the level above.
			size_t length = 0;
			const char* s = lua_tolstring( from, index, &length );
			lua_pushlstring( to, s, length );
			return true;
		}
		case LUA_TTABLE:
			break;
		default:
			lua_pushnil( to );
			return true;
	}

	const void* table = lua_topointer( from, index );
	// Each level holds a key and a value on from's stack and a table and a key on to's.
	if ( depth > kMaxCopyDepth || ! lua_checkstack( from, 4 ) || ! lua_checkstack( to, 4 ) ) { return false; }
	// The path holds just the tables now open between the root and this one. A table reached twice
	// side by side is therefore copied twice, while one met again inside itself fails the insert
	// and ends the copy.
	if ( ! path.insert( table ).second ) { return false; }
	const int toTop = lua_gettop( to );
	lua_newtable( to );
	lua_pushnil( from );
	while ( lua_next( from, index ) )
	{
		// Keys of kinds that cannot be copied are dropped with their values.
		const int keyType = lua_type( from, -2 );
		if ( LUA_TSTRING == keyType || LUA_TNUMBER == keyType || LUA_TBOOLEAN == keyType )
		{
			if ( ! CopyValue( from, -2, to, path, depth + 1 ) || ! CopyValue( from, -1, to, path, depth + 1 ) )
			{
				lua_pop( from, 2 );
				// Cuts off the half-filled table together with a key that may already lie on top
				// of it, so a failed copy leaves to's stack as it was at this level.
				lua_settop( to, toTop );
				path.erase( table );
				return false;
			}
			// A value that could not be copied arrives as nil, and storing nil leaves the key out
			// of the copy.
			lua_rawset( to, -3 );
		}
		// Drops the value only; lua_next needs the key to go on.
		lua_pop( from, 1 );
	}
	path.erase( table );
	return true;
}

// The string (or number) field key of the table at index, or null.
const char*
StringField( lua_State* L, int index, const char* key, char* buffer, size_t size )
{
	lua_getfield( L, index, key );
	const char* result = nullptr;
	if ( LUA_TSTRING == lua_type( L, -1 ) || LUA_TNUMBER == lua_type( L, -1 ) )
	{
		// The text is copied out before the pop, so the result lives as long as the caller's
		// buffer. Text that does not fit is cut to size - 1 characters. A number is converted on
		// the stack, leaving the table's own field a number.
		snprintf( buffer, size, "%s", lua_tostring( L, -1 ) );
		result = buffer;
	}
	lua_pop( L, 1 );
	return result;
}

// Parameter slot of a declaration, forced into 0..3: 2.7 gives 2, 7 gives 3, and -1 or a missing
// index gives 0. The range is tested on the Lua number because converting a huge double to int is
// undefined.
int
ClampedIndex( lua_State* L, int tableIndex )
{
	lua_getfield( L, tableIndex, "index" );
	const lua_Number n = lua_isnumber( L, -1 ) ? lua_tonumber( L, -1 ) : 0.0;
	lua_pop( L, 1 );
	if ( ! ( n > 0.0 ) ) { return 0; } // NaN too
	return n >= 3.0 ? 3 : (int)n;
}

} // namespace

// Splits at the first dot only, so "filter.custom.glow" yields the category text "filter" and the
// name "custom.glow". With no dot, or 32 or more characters before it, the category stays kDefault
// and the name empty, a pair that FindOrLoad refuses.
ShaderFactory::EffectName::EffectName( const char* fullName )
:	category( ShaderResource::kDefault ),
	name{ 0 }
{
	const char* dot = fullName ? strchr( fullName, '.' ) : nullptr;
	if ( ! dot ) { return; }
	char categoryName[32];
	const size_t length = (size_t)( dot - fullName );
	if ( length >= sizeof( categoryName ) ) { return; }
	memcpy( categoryName, fullName, length );
	categoryName[length] = '\0';
	category = ShaderResource::CategoryForString( categoryName );
	snprintf( name, sizeof( name ), "%s", dot + 1 );
}

int
ShaderFactory::BuiltInNameCount()
{
	return BuiltinKernels::ListedCount();
}

bool
ShaderFactory::IsBuiltInName( const char* name )
{
	// The loop condition also tests name, so null answers false without a comparison.
	for ( int i = 0; name && i < BuiltinKernels::ListedCount(); i++ )
	{
		if ( 0 == strcmp( name, BuiltinKernels::ListedName( i ) ) ) { return true; }
	}
	return false;
}

void
ShaderFactory::Install( Display& display )
{
	ShaderFactory* factory = new ShaderFactory( display );
	auto& all = Factories();
	auto found = all.find( &display );
	if ( found != all.end() )
	{
		// A display has one factory at most; installing again deletes the earlier one along with
		// its prototypes, so pointers to it from Find become invalid.
		delete found->second;
		found->second = factory;
	}
	else
	{
		all.emplace( &display, factory );
	}
}

void
ShaderFactory::Uninstall( const Display& display )
{
	auto& all = Factories();
	auto found = all.find( &display );
	if ( found == all.end() ) { return; }
	delete found->second;
	all.erase( found );
}

ShaderFactory*
ShaderFactory::Find( const Display& display )
{
	auto& all = Factories();
	auto found = all.find( &display );
	return found != all.end() ? found->second : nullptr;
}

// Sets up the private state: the metatable whose __gc deletes prototypes has to exist before the
// first one is made. If no state could be created, fL stays null and the public lookups and
// definitions give up early.
ShaderFactory::ShaderFactory( Display& display )
:	fDisplay( display ),
	fL( Lua::New( 1 ) ),
	fDefaultShader( nullptr )
{
	if ( fL )
	{
		luaL_newmetatable( fL, kPrototypeMetatable );
		lua_pushcfunction( fL, &DeletePrototype );
		lua_setfield( fL, -2, "__gc" );
		Lua::GuardFinalizer( fL, -1, kPrototypeMetatable );
		lua_pop( fL, 1 );
		BuiltinKernels::InstallLoaders( fL );
	}
}

ShaderFactory::~ShaderFactory()
{
	// Closing the state collects (deletes) every prototype.
	if ( fL ) { Lua::Delete( fL ); }
	delete fDefaultShader;
}

// Leaves exactly one value on the stack, the registry table under key, creating it on first use.
// The extra pushvalue is there because lua_setfield pops the copy it stores.
void
ShaderFactory::PushRegistryTable( const char* key ) const
{
	lua_getfield( fL, LUA_REGISTRYINDEX, key );
	if ( lua_istable( fL, -1 ) ) { return; }
	lua_pop( fL, 1 );
	lua_newtable( fL );
	lua_pushvalue( fL, -1 );
	lua_setfield( fL, LUA_REGISTRYINDEX, key );
}

// Loaders live under "lumora.kernel.<category>", apart from the prototypes, which are kept under
// the bare category name. UndefineEffect relies on this to drop one and keep the other.
void
ShaderFactory::PushModuleTable( ShaderResource::Category category ) const
{
	char key[kKeySize];
	snprintf( key, sizeof( key ), "lumora.kernel.%s", ShaderResource::StringForCategory( category ) );
	PushRegistryTable( key );
}

// Either kernel source may be null, as for the default shader, which passes null for both.
// textureDepth selects the variant, and the fallback is taken from the same variant.
Program*
ShaderFactory::NewProgram( bool textureDepth, const char* kernelVertex, const char* kernelFragment ) const
{
	Program* program = DefaultShader::NewProgram( fDisplay.GetAllocator(), fDisplay.GetProgramHeader(), textureDepth,
		kernelVertex, kernelFragment );
	program->SetCompilerVerbose( fDisplay.GetDefaults().IsShaderCompilerVerbose() );
	// A kernel that does not compile draws with the default program instead.
	program->SetFallback( DefaultShader::GetProgram( fDisplay, textureDepth ) );
	return program;
}

// Reads an optional name from the kernel and answers it only if it is registered. A missing field
// is silent; a wrong type, an empty registry or an unknown name is logged and gives null, so the
// effect is built without that feature.
const char*
ShaderFactory::ReadRegisteredName( int kernelIndex, const char* key, const char* noun, bool anyRegistered,
	const std::function< bool( const char* ) >& isRegistered ) const
{
	lua_State* L = fL;
	lua_getfield( L, kernelIndex, key );
	const char* result = nullptr;
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		const char* name = lua_tostring( L, -1 );
		if ( ! anyRegistered ) { LumoraLog( "ERROR: No %ss registered\n", noun ); }
		else if ( ! isRegistered( name ) ) { LumoraLog( "ERROR: No %s registered under '%s'\n", noun, name ); }
		else { result = name; } // the kernel table keeps the string
	}
	else if ( ! lua_isnil( L, -1 ) )
	{
		LumoraLog( "ERROR: `%s` expected to be a string, got %s\n", key, luaL_typename( L, -1 ) );
	}
	lua_pop( L, 1 );
	return result;
}

void
ShaderFactory::ReadDetails( ShaderResource& resource, int kernelIndex ) const
{
	lua_State* L = fL;
	lua_getfield( L, kernelIndex, "details" );
	const int details = lua_gettop( L );
	if ( lua_istable( L, details ) )
	{
		lua_pushnil( L );
		while ( lua_next( L, details ) )
		{
			// Text is fetched only where the type is already a string, and other values are logged
			// by type name. Calling lua_tostring on a numeric key would convert it in place and
			// break the lua_next loop.
			const bool keyIsString = LUA_TSTRING == lua_type( L, -2 );
			const bool valueIsString = LUA_TSTRING == lua_type( L, -1 );
			if ( keyIsString && valueIsString )
			{
				resource.AddEffectDetail( lua_tostring( L, -2 ), lua_tostring( L, -1 ) );
			}
			else if ( keyIsString )
			{
				LumoraLog( "ERROR: Invalid effect details: expected string, but got '%s' value (key = %s)\n",
					luaL_typename( L, -1 ), lua_tostring( L, -2 ) );
			}
			else if ( valueIsString )
			{
				LumoraLog( "ERROR: Invalid effect details: expected string, but got '%s' key (value = %s)\n",
					luaL_typename( L, -2 ), lua_tostring( L, -1 ) );
			}
			else
			{
				LumoraLog( "ERROR: Invalid effect details: expected strings, got '%s' key and '%s' value\n",
					luaL_typename( L, -2 ), luaL_typename( L, -1 ) );
			}
			lua_pop( L, 1 );
		}
	}
	else if ( ! lua_isnil( L, details ) )
	{
		LumoraLog( "ERROR: Expected details table, got %s\n", luaL_typename( L, details ) );
	}
	lua_settop( L, details - 1 );
}

void
ShaderFactory::ReadKeys( ShaderResource& resource, int kernelIndex ) const
{
	lua_State* L = fL;

	const char* dataType = ReadRegisteredName( kernelIndex, "dataType", "data type", ! fEffectDataTypes.empty(),
		[this]( const char* name ) { return fEffectDataTypes.count( name ) > 0; } );
	if ( dataType ) { resource.SetEffectDataType( &fEffectDataTypes.find( dataType )->second ); }

	ReadDetails( resource, kernelIndex );

	const char* transform = ReadRegisteredName( kernelIndex, "shellTransform", "shell transform", ! fShellTransforms.empty(),
		[this]( const char* name ) { return fShellTransforms.count( name ) > 0; } );
	if ( transform )
	{
		// An entry can carry rules or a block; the rules win when they are present.
		const ShellTransformEntry& entry = fShellTransforms.find( transform )->second;
		if ( entry.rules ) { resource.SetShellTransform( entry.rules ); }
		else { resource.SetShellTransform( entry.block ); }
	}

	// Vertex extensions are registered with the game's Lua state, not the factory's. Without a
	// game state the pointer is null, but then the "any registered" argument is false and the
	// lambda that dereferences it is not called.
	lua_State* game = fDisplay.GetLuaState();
	VertexExtensionRegistry* extensions = game ? &VertexExtensionRegistry::Get( game ) : nullptr;
	const char* extension = ReadRegisteredName( kernelIndex, "vertexExtension", "vertex extension",
		extensions && extensions->HasAny(),
		[extensions]( const char* name ) { return nullptr != extensions->Find( name ); } );
	if ( extension ) { resource.SetExtensionList( extensions->Find( extension ) ); }

	lua_getfield( L, kernelIndex, "timeTransform" );
	const int time = lua_gettop( L );
	if ( lua_istable( L, time ) )
	{
		if ( const char* func = TimeTransform::FindFunc( L, time, "graphics.defineEffect()" ) )
		{
			TimeTransform transform;
			transform.SetFunction( L, time, "graphics.defineEffect()", func );
			resource.SetTimeTransform( transform );
		}
	}
	lua_settop( L, time - 1 );
}

// Declares the parameters on the resource and stores their default values. The kernel index must
// be absolute, since values are pushed before it is used again. If both tables are present, the
// error is logged and vertexData is used.
void
ShaderFactory::ReadParameters( ShaderResource& resource, ShaderData& defaults, int kernelIndex ) const
{
	lua_State* L = fL;
	char nameBuffer[kKeySize];

	lua_getfield( L, kernelIndex, "vertexData" );
	lua_getfield( L, kernelIndex, "uniformData" );
	const int vertexData = lua_gettop( L ) - 1;
	const int uniformData = lua_gettop( L );

	if ( lua_istable( L, vertexData ) )
	{
		if ( lua_istable( L, uniformData ) )
		{
			LumoraLog( "ERROR: Shader (%s) for category (%s) has BOTH vertexData and uniformData, which are mutually exclusive.\n",
				resource.GetName().c_str(), ShaderResource::StringForCategory( resource.GetCategory() ) );
		}
		resource.SetUsesUniforms( false );
		// Only the array part counts, and entries that are not tables are skipped. An entry's
		// position does not choose its slot; its index field does, so entries without one land in
		// slot 0.
		const int n = (int)lua_objlen( L, vertexData );
		for ( int i = 1; i <= n; i++ )
		{
			lua_rawgeti( L, vertexData, i );
			const int entry = lua_gettop( L );
			if ( lua_istable( L, entry ) )
			{
				const int index = ClampedIndex( L, entry );
				resource.AddVertexDataName( StringField( L, entry, "name", nameBuffer, sizeof( nameBuffer ) ), (U32)index );
				lua_getfield( L, entry, "default" );
				// A missing or non-numeric default becomes 0. When two entries name the same slot,
				// the later default overwrites the earlier, unlike the uniforms below.
				defaults.SetVertexDataValue( index, lua_isnumber( L, -1 ) ? (float)lua_tonumber( L, -1 ) : 0.f );
				lua_pop( L, 1 );
			}
			lua_pop( L, 1 );
		}
	}
	else if ( lua_istable( L, uniformData ) )
	{
		resource.SetUsesUniforms( true );
		const int n = (int)lua_objlen( L, uniformData );
		for ( int i = 1; i <= n; i++ )
		{
			lua_rawgeti( L, uniformData, i );
			const int entry = lua_gettop( L );
			if ( lua_istable( L, entry ) )
			{
				const int index = ClampedIndex( L, entry );
				char typeBuffer[32];
				const Uniform::DataType type = Uniform::DataTypeForString(
					StringField( L, entry, "type", typeBuffer, sizeof( typeBuffer ) ) );
				resource.AddUniformDataName( StringField( L, entry, "name", nameBuffer, sizeof( nameBuffer ) ), (U32)index, (U32)type );
				// A second declaration of the same slot keeps the first uniform.
				if ( defaults.InitializeUniform( fDisplay.GetAllocator(), index, type ) )
				{
					// Without a default the value pushed is nil, which SetUniformFromLua ignores,
					// so the uniform keeps the value it was created with.
					lua_getfield( L, entry, "default" );
					defaults.SetUniformFromLua( L, lua_gettop( L ), index );
					lua_pop( L, 1 );
				}
			}
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 2 );
}

// Turns the kernel table at the top of the stack into a shader and files it under name, leaving
// the stack as it was. The returned pointer remains owned by Lua: callers clone it and must not
// delete it.
Shader*
ShaderFactory::NewPrototype( ShaderResource::Category category, const char* name )
{
	lua_State* L = fL;
	const int kernel = lua_gettop( L );

	lua_getfield( L, kernel, "vertex" );
	lua_getfield( L, kernel, "fragment" );
	const char* vertex = ( LUA_TSTRING == lua_type( L, -2 ) ) ? lua_tostring( L, -2 ) : nullptr;
	const char* fragment = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
	// Both program variants are made from the same sources, without and with texture depth. The
	// strings stay on the stack until both are built.
	auto resource = std::make_shared< ShaderResource >( NewProgram( false, vertex, fragment ), category, name );
	resource->SetProgramMod( ShaderResource::kTextureDepthVersion, NewProgram( true, vertex, fragment ) );
	lua_pop( L, 2 );
	// The data type first: it sizes the parameter data.
	ReadKeys( *resource, kernel );

	// ShaderData refers to its resource weakly, so attaching the defaults to the resource creates
	// no cycle of owners.
	ShaderData* defaults = new ShaderData( resource );
	resource->SetDefaultData( defaults );
	ReadParameters( *resource, *defaults, kernel );

	// The prototype gets its own copy of the parameters, separate from the defaults held by the
	// resource.
	Shader* prototype = new ShaderComposite( resource, defaults->Clone( fDisplay.GetAllocator() ) );

	// The category's table of prototypes keeps it (and deletes it when collected).
	PushRegistryTable( ShaderResource::StringForCategory( category ) );
	Shader** slot = static_cast< Shader** >( Lua::NewUserdata( L, sizeof( Shader* ), kPrototypeMetatable ) );
	*slot = prototype;
	lua_setfield( L, -2, name );
	lua_pop( L, 1 );
	return prototype;
}

// Answers a new shader that the caller owns, or null. A kept prototype is cloned at once;
// otherwise the loader runs and its definition becomes a prototype or a graph. Building a graph
// can come back here for its nodes on the same stack, which is why the height is restored on the
// way out.
Shader*
ShaderFactory::FindOrLoad( ShaderResource::Category category, const char* name )
{
	if ( ! fL || ShaderResource::kDefault == category || ! name || ! name[0] ) { return nullptr; }
	lua_State* L = fL;
	const int top = lua_gettop( L );

	Shader* prototype = nullptr;
	PushRegistryTable( ShaderResource::StringForCategory( category ) );
	lua_getfield( L, -1, name );
	prototype = ToPrototype( L, -1 );
	lua_settop( L, top );

	if ( ! prototype )
	{
		PushModuleTable( category );
		lua_getfield( L, -1, name );
		// Two results are requested, so Lua fills in nil for a loader that answers only the
		// definition. A failed call leaves its message on top for the branch below; an unknown
		// name leaves nil there and gives null without a log.
		if ( lua_isfunction( L, -1 ) && 0 == lua_pcall( L, 0, 2, 0 ) )
		{
			lua_pop( L, 1 ); // the graph stubs
			if ( lua_istable( L, -1 ) )
			{
				lua_getfield( L, -1, "graph" );
				const bool isGraph = lua_istable( L, -1 );
				lua_pop( L, 1 );
				if ( isGraph )
				{
					// A graph is built for each use (its nodes' effects are cached).
					Shader* root = NewGraph( category, name );
					lua_settop( L, top );
					return root;
				}
				prototype = NewPrototype( category, name );
			}
		}
		else if ( lua_isstring( L, -1 ) )
		{
			LumoraLog( "ERROR: Could not load effect (%s.%s): %s\n",
				ShaderResource::StringForCategory( category ), name, lua_tostring( L, -1 ) );
		}
		lua_settop( L, top );
	}
	// The prototype itself is not handed out, so parameter changes on one use do not alter what
	// later requests are cloned from.
	return prototype ? prototype->Clone( fDisplay.GetAllocator() ) : nullptr;
}

Shader*
ShaderFactory::FindOrLoadByName( const EffectName& name )
{
	return FindOrLoad( name.category, name.name );
}

// Copies the definition out of the game's state and files a loader for it; no program is built
// until the effect is first requested. Later changes to the caller's table have no effect on the
// copy.
bool
ShaderFactory::DefineEffect( lua_State* L, int index )
{
	if ( ! fL ) { return false; }
	index = Lua::Normalize( L, index );
	if ( ! lua_istable( L, index ) )
	{
		LumoraLog( "ERROR: Could not create custom effect. Expected a definition table, got %s\n", luaL_typename( L, index ) );
		return false;
	}

	char buffer[kKeySize];
	const ShaderResource::Category category = ShaderResource::CategoryForString(
		StringField( L, index, "category", buffer, sizeof( buffer ) ) );
	if ( ShaderResource::kDefault == category )
	{
		LumoraLog( "ERROR: Could not create custom effect. The 'category' property is missing\n" );
		return false;
	}
	const char* categoryName = ShaderResource::StringForCategory( category );

	char group[kKeySize];
	// The group is optional: the name "glow" alone becomes "custom.glow".
	if ( ! StringField( L, index, "group", group, sizeof( group ) ) ) { snprintf( group, sizeof( group ), "custom" ); }
	char name[kKeySize];
	if ( ! StringField( L, index, "name", name, sizeof( name ) ) )
	{
		LumoraLog( "ERROR: Could not create custom effect. The 'name' property is missing\n" );
		return false;
	}
	char fullName[kKeySize];
	// snprintf answers the length it needed, so a cut name is detected and refused instead of
	// being filed under a shortened one. A group of 200 and a name of 100 characters need 301,
	// more than the 255 that fit.
	const int length = snprintf( fullName, sizeof( fullName ), "%s.%s", group, name );
	if ( length < 0 || length >= (int)sizeof( fullName ) )
	{
		LumoraLog( "ERROR: Could not create custom effect. The name (%s.%s) is longer than %d characters\n",
			group, name, (int)sizeof( fullName ) - 1 );
		return false;
	}

	lua_State* P = fL;
	const int top = lua_gettop( P );
	PushRegistryTable( categoryName );
	lua_getfield( P, -1, fullName );
	// Only prototypes already built count here, besides the built-in names. A definition that has
	// not been used yet is replaced by a later one of the same name.
	const bool built = ! lua_isnil( P, -1 );
	lua_settop( P, top );
	if ( built || IsBuiltInName( fullName ) )
	{
		LumoraLog( "ERROR: Could not create custom effect. An effect (%s) for category (%s) already exists!\n",
			fullName, categoryName );
		return false;
	}

	std::set< const void* > path;
	if ( ! CopyValue( L, index, P, path, 0 ) )
	{
		lua_settop( P, top );
		LumoraLog( "ERROR: Could not create custom effect (%s). Its definition contains itself or nests more than %d tables deep\n",
			fullName, kMaxCopyDepth );
		return false;
	}
	// The full name overwrites the short one in the copy only; the caller's table keeps its own.
	lua_pushstring( P, fullName );
	lua_setfield( P, -2, "name" );

	// The loader answers the definition (and, for graphs, the stubs; none yet).
	PushModuleTable( category );
	// The copied definition now lies below the module table. It and the nil become the closure's
	// two upvalues, which keep the definition alive once the stack is cut back.
	lua_pushvalue( P, -2 );
	lua_pushnil( P );
	lua_pushcclosure( P, &ReturnUpvalues, 2 );
	lua_setfield( P, -2, fullName );
	lua_settop( P, top );
	return true;
}

// Expects the category in front of the full name, as in "filter.custom.glow". It succeeds when a
// loader exists, whether or not the effect has been built.
bool
ShaderFactory::UndefineEffect( lua_State* L, int index )
{
	if ( LUA_TSTRING != lua_type( L, index ) )
	{
		LumoraLog( "ERROR: Could not undefine custom effect: name is not a string\n" );
		return false;
	}
	const char* fullName = lua_tostring( L, index );
	const EffectName name( fullName );
	if ( ShaderResource::kDefault == name.category )
	{
		LumoraLog( "ERROR: Could not undefine custom effect (%s): bad category\n", fullName );
		return false;
	}
	if ( IsBuiltInName( name.name ) )
	{
		LumoraLog( "ERROR: Could not undefine built-in effect (%s)\n", fullName );
		return false;
	}
	if ( ! fL ) { return false; }

	lua_State* P = fL;
	const int top = lua_gettop( P );
	PushModuleTable( name.category );
	lua_getfield( P, -1, name.name );
	const bool defined = lua_toboolean( P, -1 );
	lua_settop( P, top );
	if ( ! defined )
	{
		LumoraLog( "ERROR: Could not undefine custom effect (%s): not found\n", fullName );
		return false;
	}

	// The loader stays: the next use builds the effect again.
	PushRegistryTable( ShaderResource::StringForCategory( name.category ) );
	// Removing the entry only makes the prototype collectable; its shader is deleted later, when
	// the factory's state runs DeletePrototype.
	lua_pushnil( P );
	lua_setfield( P, -2, name.name );
	lua_settop( P, top );
	return true;
}

// Leaves a new table on L's stack: the built-in names first, whatever the category, then the
// prototypes built so far in this one. Custom effects not yet used, and graphs, which are not kept
// as prototypes, do not appear. For kDefault the table stays empty.
void
ShaderFactory::ListEffects( lua_State* L, ShaderResource::Category category )
{
	lua_newtable( L );
	if ( ShaderResource::kDefault == category || ! fL ) { return; }

	int n = 0;
	for ( int i = 0; i < BuiltinKernels::ListedCount(); i++ )
	{
		lua_pushstring( L, BuiltinKernels::ListedName( i ) );
		lua_rawseti( L, -2, ++n );
	}

	lua_State* P = fL;
	const int top = lua_gettop( P );
	PushRegistryTable( ShaderResource::StringForCategory( category ) );
	lua_pushnil( P );
	while ( lua_next( P, -2 ) )
	{
		if ( LUA_TSTRING == lua_type( P, -2 ) )
		{
			size_t length = 0;
			const char* key = lua_tolstring( P, -2, &length );
			// The names cross from the factory's state to the caller's, so they are copied by
			// length; the two stacks are independent and the traversal is not disturbed.
			lua_pushlstring( L, key, length );
			lua_rawseti( L, -2, ++n );
		}
		lua_pop( P, 1 );
	}
	lua_settop( P, top );
}

// State of one NewGraph call, passed down the recursion. A node is in path while its inputs are
// being built and enters built once it is finished, which is how a cycle is told from a shared
// input. effect points into NewGraph's local buffer, so this must not outlive that call.
struct ShaderFactory::GraphBuild
{
	const char* effect; // full name, for messages
	int nodes; // stack index of the graph's nodes table
	std::vector< std::string > path; // nodes whose inputs are being built
	std::map< std::string, std::shared_ptr< Shader > > built; // input node name -> its shader
};

// Made on first use and kept for cloning; the caller owns the clone. It has no parameters, hence
// the null data.
Shader*
ShaderFactory::NewDefaultShader()
{
	if ( ! fDefaultShader )
	{
		auto resource = std::make_shared< ShaderResource >( NewProgram( false, nullptr, nullptr ), ShaderResource::kDefault, "" );
		resource->SetProgramMod( ShaderResource::kTextureDepthVersion, NewProgram( true, nullptr, nullptr ) );
		fDefaultShader = new ShaderComposite( resource, nullptr );
	}
	return fDefaultShader->Clone( fDisplay.GetAllocator() );
}

// Expects the definition at the top of the stack and answers a root shader owned by the caller, or
// null if the graph is malformed or already being built.
Shader*
ShaderFactory::NewGraph( ShaderResource::Category category, const char* name )
{
	lua_State* L = fL;
	const int top = lua_gettop( L );
	char fullName[kKeySize];
	snprintf( fullName, sizeof( fullName ), "%s.%s", ShaderResource::StringForCategory( category ), name );
	// Catches recursion across effects, which the node path of a single graph cannot see: if graph
	// A has a node using graph B and B has one using A, the second request for A stops here, and
	// that node of B draws with the default shader.
	if ( fGraphsBuilding.count( fullName ) )
	{
		LumoraLog( "ERROR: Effect graph (%s) uses itself as one of its nodes\n", fullName );
		return nullptr;
	}

	lua_getfield( L, top, "graph" );
	lua_getfield( L, -1, "nodes" );
	const int nodes = lua_gettop( L );
	char output[kKeySize];
	// The graph table lies just below its nodes table, hence nodes - 1.
	if ( ! lua_istable( L, nodes ) || ! StringField( L, nodes - 1, "output", output, sizeof( output ) ) )
	{
		LumoraLog( "ERROR: Could not build effect (%s): its graph needs a 'nodes' table and the name of its 'output' node\n",
			fullName );
		lua_settop( L, top );
		return nullptr;
	}

	fGraphsBuilding.insert( fullName );
	GraphBuild build = { fullName, nodes, {}, {} };
	Shader* root = NewGraphNode( build, output );
	// The mark covers only the building, so the next request for the same effect can assemble it
	// again.
	fGraphsBuilding.erase( fullName );
	lua_settop( L, top );

	if ( ShaderComposite* composite = dynamic_cast< ShaderComposite* >( root ) )
	{
		// The map holds only nodes reached as inputs, so the output node is registered separately
		// under its own name. Finalize runs after the names are in place.
		for ( const auto& entry : build.built ) { composite->AddNamedShader( entry.first.c_str(), entry.second.get() ); }
		composite->AddNamedShader( output, root );
		composite->Finalize();
	}
	return root;
}

// Builds one node and, depth first, whatever feeds it. The result is not null: a missing node, an
// unusable effect or too long a chain gives a default shader, so one bad node does not cost the
// whole graph. The caller takes ownership.
Shader*
ShaderFactory::NewGraphNode( GraphBuild& build, const char* nodeName )
{
	lua_State* L = fL;
	const int top = lua_gettop( L );
	// path counts the nodes above this one: the 32nd of a chain sees 31 and is built, the 33rd
	// sees 32 and is replaced. The recursion is thereby bounded too.
	if ( build.path.size() >= kMaxGraphDepth || ! lua_checkstack( L, 8 ) )
	{
		LumoraLog( "ERROR: Effect graph (%s) chains more than %d nodes; node (%s) draws with the default shader\n",
			build.effect, (int)kMaxGraphDepth, nodeName );
		return NewDefaultShader();
	}

	lua_getfield( L, build.nodes, nodeName );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_settop( L, top );
		LumoraLog( "ERROR: Effect graph (%s) has no node (%s); the default shader draws in its place\n", build.effect, nodeName );
		return NewDefaultShader();
	}
	const int node = lua_gettop( L );
	// The names are copied into local buffers because the node's table leaves the stack before the
	// recursion starts.
	char effect[kKeySize], input1[kKeySize], input2[kKeySize];
	const char* effectName = StringField( L, node, "effect", effect, sizeof( effect ) );
	const char* const inputs[ShaderComposite::kNumInputs] =
	{
		StringField( L, node, "input1", input1, sizeof( input1 ) ),
		StringField( L, node, "input2", input2, sizeof( input2 ) ),
	};
	lua_settop( L, top );

	// The node's effect may itself be a graph, in which case this leads into another NewGraph with
	// its own GraphBuild.
	Shader* shader = effectName ? FindOrLoadByName( EffectName( effectName ) ) : nullptr;
	if ( ! shader )
	{
		LumoraLog( "ERROR: Effect graph (%s): the effect (%s) of node (%s) could not be built; the default shader draws in its place\n",
			build.effect, effectName ? effectName : "nil", nodeName );
		shader = NewDefaultShader();
	}

	ShaderComposite* composite = dynamic_cast< ShaderComposite* >( shader );
	// The node goes onto the path before its inputs are built, so an input that leads back to it
	// is recognised as a cycle, a direct reference to itself included.
	build.path.push_back( nodeName );
	for ( int i = 0; i < ShaderComposite::kNumInputs; i++ )
	{
		if ( ! inputs[i] ) { continue; }
		std::shared_ptr< Shader > input = GraphInput( build, inputs[i] );
		if ( composite ) { composite->SetInput( i, input ); }
	}
	build.path.pop_back();
	return shader;
}

// Answers the shader for an input name, building it on first mention. If nodes a and b both name c
// as input, c is built once and the two share it.
std::shared_ptr< Shader >
ShaderFactory::GraphInput( GraphBuild& build, const char* nodeName )
{
	auto found = build.built.find( nodeName );
	if ( found != build.built.end() ) { return found->second; }

	std::shared_ptr< Shader > shader;
	// Input names are tested before the nodes table is consulted, so a node defined under such a
	// name is not reached as an input.
	if ( ShaderInput::IsInputName( nodeName ) )
	{
		shader = std::make_shared< ShaderProxy >( std::make_shared< ShaderInput >( nodeName ) );
	}
	else if ( std::find( build.path.begin(), build.path.end(), nodeName ) != build.path.end() )
	{
		// Not kept under the node's name: the node itself is still being built.
		LumoraLog( "ERROR: Effect graph (%s) has a cycle through node (%s); the default shader draws in its place\n",
			build.effect, nodeName );
		return std::shared_ptr< Shader >( NewDefaultShader() );
	}
	else
	{
		shader.reset( NewGraphNode( build, nodeName ) );
	}
	// Recorded only after the node and its inputs are complete; until then a lookup of the name
	// has to fall through to the cycle test.
	build.built[nodeName] = shader;
	return shader;
}


} // namespace Rtt
