/*
 * Turns fixed lists of effect names into Lua loader functions and answers queries about those
 * names. InstallLoaders runs no kernel: it stores one closure per name, holding only the chunk's
 * name. Calling such a closure enters LoadKernel, which has PushChunk fetch the chunk from the
 * loader that KernelChunkSource supplies. The same lists drive the counts, the lookups by index
 * and the registry keys, so they cannot disagree.
 */
#include "Display/Shader/Rtt_BuiltinKernels.h"

#include "Lua/Rtt_KernelChunkSource.h"
#include "Lua/Rtt_Lua.h"

#include <lua.hpp>

#include <cstdio>

namespace Rtt
{

namespace BuiltinKernels
{

namespace
{

// The order here is the index order of Name and ListedName. Each entry also becomes part of a
// chunk name, so a new one needs an embedded chunk named to match.
const char* const kFilters[] =
{
	"bloom", "blur", "blurGaussian", "blurHorizontal", "blurVertical", "blurGaussianLinear",
	"blurLinearHorizontal", "blurLinearVertical", "brightness", "bulge", "chromaKey", "color",
	"colorChannelOffset", "colorMatrix", "colorPolynomial", "contrast", "crosshatch", "crystallize",
	"desaturate", "dissolve", "duotone", "emboss", "exposure", "frostedGlass", "grayscale", "hue",
	"invert", "iris", "levels", "linearWipe", "median", "monotone", "opTile", "pixelate", "polkaDots",
	"posterize", "radialWipe", "saturate", "scatter", "sepia", "sharpenLuminance", "sobel", "step",
	"straighten", "swirl", "vignette", "vignetteMask", "water", "wobble", "woodCut", "zoomBlur",
};

const char* const kComposites[] =
{
	"add", "average", "colorBurn", "colorDodge", "color", "darken", "difference", "exclusion", "glow",
	"hardLight", "hardMix", "hue", "lighten", "linearLight", "luminosity", "multiply", "negation",
	"overlay", "normalMapWith1DirLight", "normalMapWith1PointLight", "phoenix", "pinLight", "reflect",
	"saturation", "screen", "softLight", "subtract", "vividLight", "yuv420f",
};

const char* const kGenerators[] =
{
	"checkerboard", "lenticularHalo", "linearGradient", "marchingAnts", "perlinNoise", "radialGradient",
	"random", "stripes", "sunbeams",
};

// The composites that the listed names add after the filters (the others are not listed).
const char* const kListedComposites[] =
{
	"color", "glow", "linearLight", "normalMapWith1DirLight", "normalMapWith1PointLight", "phoenix", "saturation",
};

// Takes the length from the array's type, so the counts follow when a name is added to a list.
template < size_t N >
int CountOf( const char* const ( & )[N] ) { return (int)N; }

// Sets count in every case; an unlisted category gets 0 with the null list, so callers that check
// the count never read through the null.
const char* const*
Names( ShaderResource::Category category, int& count )
{
	switch ( category )
	{
		case ShaderResource::kFilter: count = CountOf( kFilters ); return kFilters;
		case ShaderResource::kComposite: count = CountOf( kComposites ); return kComposites;
		case ShaderResource::kGenerator: count = CountOf( kGenerators ); return kGenerators;
		default: count = 0; return nullptr;
	}
}

// Opener for Lua::OpenModule: pushes the chunk whose name is at index 1 (or its load error).
int
PushChunk( lua_State* L )
{
	const char* chunkName = lua_tostring( L, 1 );
	const KernelChunkSource::Loader load = KernelChunkSource::Get();
	if ( ! load )
	{
		// The message takes the place of the function on the stack, just as a load error would.
		lua_pushfstring( L, "no built-in kernels are available (%s)", chunkName ? chunkName : "?" );
		return 1;
	}
	load( L, chunkName ); // the function, or the message
	return 1;
}

// A built-in kernel's loader; upvalue 1 is its chunk name.
int
LoadKernel( lua_State* L )
{
	// Drops the caller's arguments so that the chunk name lands at index 1, where PushChunk looks
	// for it.
	lua_settop( L, 0 );
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	Lua::OpenModule( L, &PushChunk );
	lua_pushnil( L ); // built-in kernels name no custom effects in their graphs
	return 2;
}

} // namespace

int
Count( ShaderResource::Category category )
{
	int count = 0;
	Names( category, count );
	return count;
}

const char*
Name( ShaderResource::Category category, int index )
{
	int count = 0;
	const char* const* names = Names( category, count );
	return ( index >= 0 && index < count ) ? names[index] : nullptr;
}

int
ListedCount()
{
	return CountOf( kFilters ) + CountOf( kListedComposites ) + CountOf( kGenerators );
}

const char*
ListedName( int index )
{
	if ( index < 0 ) { return nullptr; }
	if ( index < CountOf( kFilters ) ) { return kFilters[index]; }
	// From here the index is relative to the next list. With 51 filters and 7 listed composites,
	// index 60 becomes 9, then 2, which is "linearGradient"; index 67 ends at 9, past the last
	// generator, and gives null.
	index -= CountOf( kFilters );
	if ( index < CountOf( kListedComposites ) ) { return kListedComposites[index]; }
	index -= CountOf( kListedComposites );
	return index < CountOf( kGenerators ) ? kGenerators[index] : nullptr;
}

bool
ChunkName( ShaderResource::Category category, const char* name, char* buffer, int size )
{
	if ( ! name || ! buffer || size <= 0 ) { return false; }
	// snprintf returns the full length without the terminator, so a length equal to size already
	// means the text was cut. "kernel_filter_blur_gl" has 21 characters and needs a size of 22. On
	// false the buffer may hold the cut text.
	const int length = snprintf( buffer, (size_t)size, "kernel_%s_%s_gl", ShaderResource::StringForCategory( category ), name );
	return length > 0 && length < size;
}

void
InstallLoaders( lua_State* L )
{
	const ShaderResource::Category categories[] =
	{
		ShaderResource::kFilter, ShaderResource::kComposite, ShaderResource::kGenerator,
	};
	for ( ShaderResource::Category category : categories )
	{
		char key[64];
		snprintf( key, sizeof( key ), "lumora.kernel.%s", ShaderResource::StringForCategory( category ) );
		// A table already in the registry is reused: installing again replaces the loaders of the
		// same names and leaves other entries alone.
		lua_getfield( L, LUA_REGISTRYINDEX, key );
		if ( ! lua_istable( L, -1 ) )
		{
			lua_pop( L, 1 );
			lua_newtable( L );
			// lua_setfield pops the value it stores, so the copy goes to the registry and the
			// table stays on the stack for the loop below.
			lua_pushvalue( L, -1 );
			lua_setfield( L, LUA_REGISTRYINDEX, key );
		}
		int count = 0;
		const char* const* names = Names( category, count );
		for ( int i = 0; i < count; i++ )
		{
			char chunk[128];
			if ( ! ChunkName( category, names[i], chunk, (int)sizeof( chunk ) ) ) { continue; }
			lua_pushstring( L, chunk );
			// The closure takes the string off the stack as its upvalue, leaving the table at -2
			// for lua_setfield. Lua has its own copy of the string, so the local buffer may go out
			// of scope.
			lua_pushcclosure( L, &LoadKernel, 1 );
			lua_setfield( L, -2, names[i] );
		}
		// Removes the category's table, so the stack does not grow from one category to the next.
		lua_pop( L, 1 );
	}
}

} // namespace BuiltinKernels

} // namespace Rtt
