// The named vertex extensions of a game: descriptions of extra per-vertex and per-instance
// attributes, checked against what the GPU supports and compiled once into a shared
// FormatExtensionList. Shapes and lines attach a registered extension to their geometry
// by name; the geometries share the compiled list.
//
// The registry lives in the registry table of the game's Lua state (made on first use and
// deleted when the state closes), so every display of that state sees the same names.
#ifndef _Rtt_VertexExtensionRegistry_H__
#define _Rtt_VertexExtensionRegistry_H__

#include "renderer/LumoraGraphicsTypes.h"
#include "renderer/Rtt_CommandBuffer.h"

#include <map>
#include <memory>
#include <string>

struct lua_State;

namespace Rtt
{

class FormatExtensionList;

class VertexExtensionRegistry
{
	public:
		typedef CommandBuffer::VertexAttributeSupport Support;

		// The size field a LumoraVertexExtension must carry.
		static const uint32_t kExtensionSize = 24;

		// The registry of L's state, made on first use.
		static VertexExtensionRegistry& Get( lua_State* L );

		// Whether the description can be drawn with the support: 1 to 3 components per
		// attribute (the compiled list keeps two bits of the count), instancing for per-instance
		// and window attributes, divisors above 1 only with multi-instance replication, an
		// instance index only when the shader can read one, and no more attribute slots (a
		// window takes its size) than the GPU leaves free.
		static bool IsSupported( const LumoraVertexExtension& extension, const Support& support );

	public:
		// Checks, compiles and stores the extension under name. False, and nothing stored,
		// for a null or empty name, a name already registered, a null description, one
		// without attributes or of the wrong size (logged), one the GPU cannot draw, or one
		// that does not compile.
		bool Register( const char* name, const LumoraVertexExtension* extension, const Support& support );

		// True when name was registered; geometries that share its list keep it.
		bool Unregister( const char* name );

		// The compiled list registered under name, or null.
		std::shared_ptr< FormatExtensionList > Find( const char* name ) const;
		bool HasAny() const { return ! fExtensions.empty(); }

	private:
		std::map< std::string, std::shared_ptr< FormatExtensionList > > fExtensions;
};

} // namespace Rtt

#endif // _Rtt_VertexExtensionRegistry_H__
