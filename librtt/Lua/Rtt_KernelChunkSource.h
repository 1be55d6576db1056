// Where the shader factories get the chunks of the built-in effect kernels from: the
// executable's embedded chunks register their loader here at start-up (the factory lives in
// the display library, the chunks in the embedded-modules library, which sits above it).
#ifndef _Rtt_KernelChunkSource_H__
#define _Rtt_KernelChunkSource_H__

struct lua_State;

namespace Rtt
{

namespace KernelChunkSource
{

// Loads the chunk of that name as a function onto L's stack; answers a Lua status (a message
// on the stack when not 0).
typedef int ( *Loader )( lua_State* L, const char* chunkName );

// Process-wide; null (the default) means that no built-in kernel can be loaded.
void Set( Loader loader );
Loader Get();

} // namespace KernelChunkSource

} // namespace Rtt

#endif // _Rtt_KernelChunkSource_H__
