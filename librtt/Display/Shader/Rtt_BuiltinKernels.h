// The effects every game can name without defining them (filter.blur, composite.add,
// generator.stripes, ...). Each is a kernel table returned by an embedded chunk named
// "kernel_<category>_<name>_gl"; the shader factory installs one loader per effect in its
// private state and runs the chunk the first time the effect is used.
#ifndef _Rtt_BuiltinKernels_H__
#define _Rtt_BuiltinKernels_H__

#include "Display/Shader/Rtt_ShaderResource.h"

struct lua_State;

namespace Rtt
{

namespace BuiltinKernels
{

// Number of built-in kernels of category (0 for the default category), and the name of the
// index-th one (0-based, in registration order), or null past the end.
int Count( ShaderResource::Category category );
const char* Name( ShaderResource::Category category, int index );

// The built-in names that graphics.listEffects answers for every category, and that no
// custom effect may take: every filter (the multi-pass ones included), seven composites
// ("color" thus twice) and every generator, in that order.
int ListedCount();
const char* ListedName( int index );

// Writes "kernel_<category>_<name>_gl" into buffer; false when it does not fit.
bool ChunkName( ShaderResource::Category category, const char* name, char* buffer, int size );

// Stores, for every built-in kernel, a loader function under its name in the registry table
// "lumora.kernel.<category>" of L (creating the tables). A loader runs the kernel's chunk and
// answers the kernel table and nil; it raises an error when the chunk cannot be loaded or run.
void InstallLoaders( lua_State* L );

} // namespace BuiltinKernels

} // namespace Rtt

#endif // _Rtt_BuiltinKernels_H__
