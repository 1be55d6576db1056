#include "Display/Lua/Library/Rtt_LuaLibGraphics.h"

#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"
#include "Display/Lua/Library/Rtt_LuaOutline.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Lua/Library/Rtt_LuaLibText.h"
#include "Display/Paths/Rtt_VertexExtensionRegistry.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Shader/Rtt_ShaderFactory.h"
#include "Display/Shader/Rtt_ShellTransform.h"
#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResourceCanvas.h"
#include "Display/Texture/Rtt_TextureResourceCapture.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "File/Rtt_FilePath.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLibrary.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

namespace
{

Display&
ToDisplay( lua_State* L )
{
	return *static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
}

// graphics.newMask( filename [, baseDir] ): the file path handed to object:setMask; nil
// with a warning, as images answer, when the file holds no image that can be read. In the
// virtual-textures directory the name is a texture's (a mask canvas's, say): it is looked
// up in the texture registry, no file is read.
int
newMask( lua_State* L )
{
	const int type = lua_type( L, 1 );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return 0; }
	int directory = 0;
	LuaDirectoryArgument::Read( L, 2, directory );
	const char* filename = lua_tostring( L, 1 );
	const FilePath path( filename, directory );
	std::unique_ptr< PaintMask > probe( PaintMask::NewFromPath( L, ToDisplay( L ).GetTextureRegistry(), path ) );
	// The loader has warned about a file it could not find or decode.
	if ( ! probe ) { return 0; }
	BitmapSource* bitmap = probe->GetPaint()->GetBitmap();
	if ( bitmap && 0 == bitmap->SizeInBytes() )
	{
		LumoraLuaWarning( L, "file '%s' does not contain a valid image", filename );
		return 0;
	}
	return FilePath::PushNew( L, filename, directory );
}

// graphics.newGradient( color1, color2, direction ): a gradient paint description.
int
newGradient( lua_State* L )
{
	LuaArguments::CheckType( L, "graphics.newGradient", 1, LUA_TTABLE, "table" );
	LuaArguments::CheckType( L, "graphics.newGradient", 2, LUA_TTABLE, "table" );
	LuaArguments::CheckType( L, "graphics.newGradient", 3, LUA_TSTRING, "string" );
	lua_createtable( L, 0, 5 );
	lua_pushvalue( L, 1 );
	lua_setfield( L, -2, "color1" );
	lua_pushvalue( L, 2 );
	lua_setfield( L, -2, "color2" );
	lua_pushvalue( L, 3 );
	lua_setfield( L, -2, "direction" );
	lua_pushstring( L, "gradient" );
	lua_setfield( L, -2, "type" );
	if ( ToDisplay( L ).GetDefaults().IsV1Compatibility() )
	{
		lua_pushinteger( L, 1 );
		lua_setfield( L, -2, "graphicsCompatibility" );
	}
	return 1;
}

// graphics.newImageSheet( filename [, baseDir], options )
int
newImageSheet( lua_State* L )
{
	return ImageSheet::Create( L, ToDisplay( L ).GetTextureRegistry(), &LuaDirectoryArgument::Read );
}

// The number field key of the table at index 1, else fallback.
double
NumberField( lua_State* L, const char* key, double fallback )
{
	lua_getfield( L, 1, key );
	const double value = LUA_TNUMBER == lua_type( L, -1 ) ? lua_tonumber( L, -1 ) : fallback;
	lua_pop( L, 1 );
	return value;
}

// A texture's content size must be positive (and fit an integer); otherwise an error is
// logged and the texture is not made.
bool
CheckContentSize( lua_State* L, float width, float height )
{
	if ( width > 0.0f && height > 0.0f && width < 2147483647.0f && height < 2147483647.0f ) { return true; }
	Lua::Error( L, "display.newTexture() requires valid width and height" );
	return false;
}

// newTexture of a canvas: width and height in content units (either may come from the pixel
// size), pixelWidth and pixelHeight defaulting to the screen pixels the content size covers.
int
NewCanvasTexture( lua_State* L, bool isMask )
{
	static U32 sCanvasCount = 0;

	float width = (float)NumberField( L, "width", -1.0 );
	float height = (float)NumberField( L, "height", -1.0 );
	const double pw = NumberField( L, "pixelWidth", -1.0 ), ph = NumberField( L, "pixelHeight", -1.0 );
	S32 pixelWidth = ( pw >= 1.0 && pw < 2147483647.0 ) ? (S32)pw : -1;
	S32 pixelHeight = ( ph >= 1.0 && ph < 2147483647.0 ) ? (S32)ph : -1;
	if ( pixelWidth > 0 && ! ( width > 0.0f ) ) { width = (float)pixelWidth; }
	if ( pixelHeight > 0 && ! ( height > 0.0f ) ) { height = (float)pixelHeight; }
	if ( ! CheckContentSize( L, width, height ) ) { return 0; }

	Display& display = ToDisplay( L );
	if ( pixelWidth < 1 || pixelHeight < 1 )
	{
		S32 x = 0, y = 0, w = (S32)width, h = (S32)height;
		display.ContentToScreen( x, y, w, h );
		if ( pixelWidth < 1 ) { pixelWidth = w; }
		if ( pixelHeight < 1 ) { pixelHeight = h; }
	}
	const S32 maxSize = (S32)std::min< U32 >( Display::GetMaxTextureSize(), 2147483647u );
	pixelWidth = std::max< S32 >( 1, std::min( pixelWidth, maxSize ) );
	pixelHeight = std::max< S32 >( 1, std::min( pixelHeight, maxSize ) );

	char name[32];
	snprintf( name, sizeof( name ), "lumora://FBOgo_%u", (unsigned)++sCanvasCount );
	TextureRegistry::Resource texture = TextureResourceCanvas::Create( display, name, width, height, pixelWidth,
		pixelHeight, isMask );
	if ( texture.IsNull() ) { return 0; }
	display.GetTextureRegistry().Retain( texture );
	texture->PushProxy( L );
	return 1;
}

// newTexture of a capture texture: width and height in content units; the pixel size is
// what the content size covers on the screen surface.
int
NewCaptureTexture( lua_State* L )
{
	static U32 sCaptureCount = 0;

	const float width = (float)NumberField( L, "width", -1.0 );
	const float height = (float)NumberField( L, "height", -1.0 );
	if ( ! CheckContentSize( L, width, height ) ) { return 0; }

	Display& display = ToDisplay( L );
	S32 x = 0, y = 0, w = (S32)width, h = (S32)height;
	display.ContentToScreen( x, y, w, h );
	const double screenWidth = display.ScreenWidth(), screenHeight = display.ScreenHeight();
	const double pw = screenWidth > 0.0 ? w * ( display.WindowWidth() / screenWidth ) : w;
	const double ph = screenHeight > 0.0 ? h * ( display.WindowHeight() / screenHeight ) : h;
	const double maxSize = (double)std::min< U32 >( Display::GetMaxTextureSize(), 2147483647u );
	const S32 pixelWidth = (S32)std::max( 1.0, std::min( pw, maxSize ) );
	const S32 pixelHeight = (S32)std::max( 1.0, std::min( ph, maxSize ) );

	char name[32];
	snprintf( name, sizeof( name ), "lumora://FBOcap_%u", (unsigned)++sCaptureCount );
	TextureRegistry::Resource texture = TextureResourceCapture::Create( display, name, width, height, pixelWidth,
		pixelHeight );
	if ( texture.IsNull() ) { return 0; }
	display.GetTextureRegistry().Retain( texture );
	texture->PushProxy( L );
	return 1;
}

// graphics.newTexture( params ): a named texture kept by the registry until released.
int
newTexture( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) )
	{
		Lua::Error( L, "display.newTexture() requires a table" );
		return 0;
	}
	lua_getfield( L, 1, "type" );
	const char* type = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
	lua_pop( L, 1 );
	if ( ! type )
	{
		Lua::Error( L, "display.newTexture() requires type field in parameters table" );
		return 0;
	}
	if ( 0 == strcmp( type, "canvas" ) || 0 == strcmp( type, "maskCanvas" ) )
	{
		return NewCanvasTexture( L, 0 == strcmp( type, "maskCanvas" ) );
	}
	if ( 0 == strcmp( type, "capture" ) ) { return NewCaptureTexture( L ); }
	if ( 0 != strcmp( type, "image" ) )
	{
		Lua::Error( L, "display.newTexture() unrecognized type" );
		return 0;
	}

	int directory = 0;
	lua_getfield( L, 1, "baseDir" );
	LuaDirectoryArgument::Read( L, -1, directory );
	lua_getfield( L, 1, "isMask" );
	const bool isMask = lua_isboolean( L, -1 ) && lua_toboolean( L, -1 );
	lua_getfield( L, 1, "filename" );
	const char* filename = LuaArguments::CheckStringField( L, "graphics.newTexture", 1, "filename", -1 );

	TextureRegistry& registry = ToDisplay( L ).GetTextureRegistry();
	TextureRegistry::Resource texture = registry.FindOrLoad( L, filename, directory,
		TextureRegistry::kFullResolutionFlag | TextureRegistry::kImageSuffixFlag, isMask );
	if ( texture.IsNull() ) { return 0; }
	registry.Retain( texture );
	texture->PushProxy( L );
	return 1;
}

// graphics.releaseTextures( [type or { type = type }] ): the registry lets go of the
// retained textures of that kind, or of all.
int
releaseTextures( lua_State* L )
{
	const char* name = nullptr;
	if ( LUA_TSTRING == lua_type( L, 1 ) )
	{
		name = lua_tostring( L, 1 );
	}
	else if ( lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "type" );
		name = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
	}
	static const char* const kKinds[] = { "image", "canvas", "capture", "external" };
	U32 kind = TextureResource::kAnyKind;
	for ( U32 i = 0; name && i < 4; i++ )
	{
		if ( 0 == strcmp( name, kKinds[i] ) ) { kind = i; }
	}
	ToDisplay( L ).GetTextureRegistry().ReleaseByType( kind );
	return 0;
}

// An integer field of the attribute table at index: fallback when absent; false when the
// field holds something other than a number.
bool
IntegerField( lua_State* L, int index, const char* key, lua_Integer fallback, lua_Integer& out )
{
	lua_getfield( L, index, key );
	const int type = lua_type( L, -1 );
	out = LUA_TNUMBER == type ? lua_tointeger( L, -1 ) : fallback;
	lua_pop( L, 1 );
	return LUA_TNUMBER == type || LUA_TNIL == type;
}

bool
BooleanField( lua_State* L, int index, const char* key )
{
	lua_getfield( L, index, key );
	const bool value = lua_toboolean( L, -1 ) != 0;
	lua_pop( L, 1 );
	return value;
}

// graphics.defineVertexExtension( { name = ..., [instanceByID = true,] attribute, ... } ):
// registers extra vertex attributes under the name. Each attribute is a table { name,
// type = "byte" | "float" | "int", normalized, componentCount (1), instancesToReplicate (0),
// windowSize (0), instanced }. Malformed attribute tables raise errors; anything the GPU
// cannot draw answers false.
int
defineVertexExtension( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) ) { lua_pushboolean( L, 0 ); return 1; }
	lua_getfield( L, 1, "name" );
	if ( LUA_TSTRING != lua_type( L, -1 ) ) { lua_pushboolean( L, 0 ); return 1; }
	const int nameIndex = lua_gettop( L );

	VertexExtensionRegistry::Support support;
	ToDisplay( L ).GetVertexAttributes( support );

	const bool instanceByID = BooleanField( L, 1, "instanceByID" );
	if ( instanceByID && ! support.instanceIDSuffix ) { lua_pushboolean( L, 0 ); return 1; }

	static const char* const kTypes[] = { "byte", "float", "int", nullptr };
	std::vector< LumoraVertexAttribute > attributes;
	lua_Integer slots = 0;
	for ( int i = 1; ; i++ )
	{
		lua_rawgeti( L, 1, i );
		if ( lua_isnil( L, -1 ) ) { lua_pop( L, 1 ); break; }
		const int element = lua_gettop( L );
		if ( ! lua_istable( L, element ) )
		{
			return luaL_error( L, "graphics.defineVertexExtension(): attribute %d must be a table, got %s", i,
				luaL_typename( L, element ) );
		}
		lua_getfield( L, element, "name" );
		if ( LUA_TSTRING != lua_type( L, -1 ) )
		{
			return luaL_error( L, "graphics.defineVertexExtension(): attribute %d needs a string 'name', got %s", i,
				luaL_typename( L, -1 ) );
		}
		const char* name = lua_tostring( L, -1 ); // kept alive by the attribute table
		lua_pop( L, 1 );
		lua_getfield( L, element, "type" );
		const char* typeName = lua_tostring( L, -1 );
		int type = -1;
		for ( int t = 0; typeName && kTypes[t]; t++ )
		{
			if ( 0 == strcmp( typeName, kTypes[t] ) ) { type = t; }
		}
		if ( type < 0 )
		{
			return luaL_error( L, "graphics.defineVertexExtension(): attribute %d ('%s') needs a 'type' of "
				"\"byte\", \"float\" or \"int\", got %s", i, name,
				typeName ? lua_pushfstring( L, "\"%s\"", typeName ) : luaL_typename( L, -1 ) );
		}
		lua_pop( L, 1 );

		lua_Integer components = 1, instances = 0, window = 0;
		bool ok = IntegerField( L, element, "componentCount", 1, components )
			&& IntegerField( L, element, "instancesToReplicate", 0, instances )
			&& IntegerField( L, element, "windowSize", 0, window )
			&& components >= 1 && components <= 4 && instances >= 0 && window >= 0
			&& instances <= 0x7FFFFFFF && window <= 0xFFFF;
		if ( ok && 4 == components )
		{
			// The compiled list keeps two bits of the count.
			Lua::Warning( L, "graphics.defineVertexExtension(): attribute '%s' has 4 components; at most 3 are supported", name );
			ok = false;
		}
		slots += window > 1 ? window : 1;
		ok = ok && slots <= (lua_Integer)support.maxCount;
		if ( ok && 0 == instances && ( BooleanField( L, element, "instanced" ) || window > 0 ) ) { instances = 1; }
		ok = ok && ( instances < 1 || support.hasInstancing ) && ( instances < 2 || support.hasMultiInstanceReplication );
		if ( ! ok ) { lua_pushboolean( L, 0 ); return 1; }

		LumoraVertexAttribute attribute = {};
		attribute.name = name;
		attribute.type = (uint32_t)type;
		attribute.normalized = BooleanField( L, element, "normalized" ) ? 1 : 0;
		attribute.components = (uint8_t)components;
		attribute.windowSize = (uint16_t)window;
		attribute.instancesToReplicate = (uint32_t)instances;
		attributes.push_back( attribute );
		lua_pop( L, 1 ); // the attribute table stays referenced by params
	}

	bool registered = false;
	if ( ! attributes.empty() )
	{
		LumoraVertexExtension extension = {};
		extension.size = VertexExtensionRegistry::kExtensionSize;
		extension.instanceByID = instanceByID ? 1 : 0;
		extension.count = (uint32_t)attributes.size();
		extension.attributes = attributes.data();
		registered = VertexExtensionRegistry::Get( L ).Register( lua_tostring( L, nameIndex ), &extension, support );
	}
	lua_pushboolean( L, registered ? 1 : 0 );
	return 1;
}

// graphics.defineEffect( definition ): true when the effect was defined; the factory logs
// why it refused one.
int
defineEffect( lua_State* L )
{
	ShaderFactory* factory = ShaderFactory::Find( ToDisplay( L ) );
	lua_pushboolean( L, factory && factory->DefineEffect( L, 1 ) );
	return 1;
}

// Appends the rules of the table field key of the shell table at index: each pair
// find = value or find = { value = ..., priority = n } with a string find text and a string
// (or number) value.
void
ReadShellRules( lua_State* L, int index, const char* key, std::vector< ShellTransform::Rule >& rules )
{
	lua_getfield( L, index, key );
	const int table = lua_gettop( L );
	if ( lua_istable( L, table ) )
	{
		lua_pushnil( L );
		while ( lua_next( L, table ) )
		{
			int priority = 0;
			if ( lua_istable( L, -1 ) )
			{
				lua_getfield( L, -1, "priority" );
				if ( LUA_TNUMBER == lua_type( L, -1 ) ) { priority = (int)lua_tointeger( L, -1 ); }
				lua_pop( L, 1 );
				lua_getfield( L, -1, "value" );
			}
			else
			{
				lua_pushvalue( L, -1 );
			}
			const int valueType = lua_type( L, -1 );
			if ( LUA_TSTRING == lua_type( L, -3 ) && ( LUA_TSTRING == valueType || LUA_TNUMBER == valueType ) )
			{
				size_t findLength = 0;
				size_t valueLength = 0;
				const char* find = lua_tolstring( L, -3, &findLength );
				const char* value = lua_tolstring( L, -1, &valueLength );
				rules.push_back( { std::string( find, findLength ), std::string( value, valueLength ), priority } );
			}
			lua_pop( L, 2 );
		}
	}
	lua_settop( L, table - 1 );
}

// graphics.defineShellTransform( { name = "...", <source name> = { findAndInsertAfter = {...},
// findAndReplace = {...} }, ... } ): true when registered; false for anything but a table
// with a string name.
int
defineShellTransform( lua_State* L )
{
	ShaderFactory* factory = ShaderFactory::Find( ToDisplay( L ) );
	bool registered = false;
	if ( factory && lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "name" );
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			const int nameIndex = lua_gettop( L );
			auto transform = std::make_shared< ShellTransform >();
			lua_pushnil( L );
			while ( lua_next( L, 1 ) )
			{
				if ( LUA_TSTRING == lua_type( L, -2 ) && lua_istable( L, -1 ) && 0 != strcmp( "name", lua_tostring( L, -2 ) ) )
				{
					ShellTransform::Entry entry;
					entry.shellName = lua_tostring( L, -2 );
					const int shell = lua_gettop( L );
					ReadShellRules( L, shell, "findAndInsertAfter", entry.insertAfter );
					ReadShellRules( L, shell, "findAndReplace", entry.replace );
					transform->AddEntry( std::move( entry ) );
				}
				lua_pop( L, 1 );
			}
			registered = factory->RegisterShellTransform( lua_tostring( L, nameIndex ), std::move( transform ) );
		}
		lua_pop( L, 1 );
	}
	lua_pushboolean( L, registered ? 1 : 0 );
	return 1;
}

// graphics.undefineEffect( "category.group.name" ): true when a custom effect was removed.
int
undefineEffect( lua_State* L )
{
	ShaderFactory* factory = ShaderFactory::Find( ToDisplay( L ) );
	lua_pushboolean( L, factory && factory->UndefineEffect( L, 1 ) );
	return 1;
}

// graphics.listEffects( category ): the built-in names, then every effect built so far.
int
listEffects( lua_State* L )
{
	const char* name = ( LUA_TSTRING == lua_type( L, 1 ) ) ? lua_tostring( L, 1 ) : nullptr;
	ShaderFactory* factory = ShaderFactory::Find( ToDisplay( L ) );
	if ( factory ) { factory->ListEffects( L, ShaderResource::CategoryForString( name ) ); }
	else { lua_newtable( L ); }
	return 1;
}

const luaL_Reg kFunctions[] =
{
	{ "defineEffect", defineEffect },
	{ "undefineEffect", undefineEffect },
	{ "listEffects", listEffects },
	{ "defineShellTransform", defineShellTransform },
	{ "newMask", newMask },
	{ "newGradient", newGradient },
	{ "newImageSheet", newImageSheet },
	{ "defineVertexExtension", defineVertexExtension },
	{ "newTexture", newTexture },
	{ "releaseTextures", releaseTextures },
	{ "newOutline", &LuaOutline::NewOutline },
	{ "getFontMetrics", LuaLibText::getFontMetrics },
	{ nullptr, nullptr }
};

} // namespace

void
LuaLibGraphics::Open( lua_State* L, Display& display )
{
	FilePath::InitializeMetatable( L );
	ImageSheet::InitializeMetatable( L );
	// Image fills name their directory like display.newImage.
	ColorArguments::SetDirectoryReader( &LuaDirectoryArgument::Read );
	lua_pushlightuserdata( L, &display );
	Lua::RegisterModuleLoader( L, "graphics", &Loader, 1 );
	if ( Lua::PushModule( L, "graphics" ) )
	{
		lua_setglobal( L, "graphics" );
	}
	else
	{
		lua_pop( L, 1 ); // the error message
	}
}

void
LuaLibGraphics::OpenLibrary( lua_State* L, Runtime& runtime )
{
	Display* display = static_cast< Display* >( runtime.GetDisplay() );
	if ( display ) { Open( L, *display ); }
}

int
LuaLibGraphics::Loader( lua_State* L )
{
	void* display = lua_touserdata( L, lua_upvalueindex( 1 ) );
	if ( LumoraLibraryNew( L, "graphics", LUMORA_DEFAULT_PUBLISHER_ID, 1, 1, kFunctions, display ) ) { return 1; }

	// Without the library framework: a plain table of the same functions.
	lua_newtable( L );
	for ( const luaL_Reg* f = kFunctions; f->name; f++ )
	{
		lua_pushlightuserdata( L, display );
		lua_pushcclosure( L, f->func, 1 );
		lua_setfield( L, -2, f->name );
	}
	return 1;
}

} // namespace Rtt
