// The plug-in loader: two searchers appended to package.loaders. The first finds a
// plug-in compiled into the executable by its opener symbol "luaopen_<name>" (dots become
// underscores); the second finds the same symbol in the shared object
// "Lumora_<name>.so" of the bundle's plug-ins directory, and nowhere else.
#ifndef _LumoraIOSLoader_H__
#define _LumoraIOSLoader_H__

#include <string>

struct lua_State;

namespace Lumora
{

class IOSLoader
{
	public:
		// Sets the plug-ins' Lua context and appends both searchers to package.loaders.
		static void Register( lua_State* L, void* context );

		// package.loaders searchers: argument 1 the module name; each answers the opener,
		// or a string that require adds to its not-found message.
		static int SymbolLoader( lua_State* L );
		static int FrameworkSymbolLoader( lua_State* L );

	public:
		// "luaopen_" + the module name with every "." replaced by "_".
		static std::string SymbolName( const char* moduleName );
		// "Lumora_" + the same name + ".so"; empty for a name that could leave the plug-ins
		// directory or is not a valid file name.
		static std::string FileName( const char* moduleName, size_t length );
};

} // namespace Lumora

#endif // _LumoraIOSLoader_H__
