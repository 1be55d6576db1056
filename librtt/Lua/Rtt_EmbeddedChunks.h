// The Lua modules carried inside the executable as precompiled chunks (built from lua/ and
// from the Lua modules of the engine's dependencies).
#ifndef _Rtt_EmbeddedChunks_H__
#define _Rtt_EmbeddedChunks_H__

#include <cstddef>

struct lua_State;

namespace Rtt
{

struct EmbeddedChunkEntry
{
	const char* name;           // module name, e.g. "json" or "socket.http"
	const unsigned char* bytes;
	const size_t* size;
};

// Terminated by an entry whose name is null. Defined by the generated rtt_lua_modules library.
extern const EmbeddedChunkEntry kEmbeddedChunkTable[];
// The effect kernels' chunks ("kernel_filter_blur_gl", ...), kept apart from the modules so
// that games cannot require them.
extern const EmbeddedChunkEntry kKernelChunkTable[];
// Files carried for games (name = file name, e.g. "widget_theme_ios7.png"), not chunks.
extern const EmbeddedChunkEntry kEmbeddedResourceTable[];

namespace EmbeddedChunks
{

// The chunk of a module, or null when the executable does not carry it.
const EmbeddedChunkEntry* Find( const char* name );

// Loads the module's chunk as a function onto the stack (chunk name = module name).
// Answers a Lua status; a module the executable does not carry gives LUA_ERRSYNTAX with a message.
int Load( lua_State* L, const char* name );

// The same for the effect kernels' chunks.
const EmbeddedChunkEntry* FindKernel( const char* name );
int LoadKernel( lua_State* L, const char* name );

// Process-wide, before a Runtime's Lua state is initialised: makes Load the engine's
// embedded-chunk loader, registers the preloads of the embedded modules (re, easing,
// launchpad, dkjson, json, the widget modules present, composer, composer_scene, timer,
// transition, transition-v1) and the start-up chunk "init"; makes LoadKernel the source of
// the shader factories' built-in kernels.
void RegisterModules();

// On one state (the host's runtime delegate, once the libraries are open): package.preload
// entries for LuaSocket's C cores (socket.core, mime.core) and its Lua modules (socket,
// mime, ltn12, socket.*).
void OpenSocketModules( lua_State* L );

} // namespace EmbeddedChunks

} // namespace Rtt

#endif // _Rtt_EmbeddedChunks_H__
