// Lua keys of a shape's path, common to every shape kind: type (the kind's name),
// textureBounds and textureVertices (the fill's texture coordinates). Read-only; the
// adapters of the kinds add their size keys and make the path writable through them.
#ifndef _Rtt_ShapeAdapter_H__
#define _Rtt_ShapeAdapter_H__

#include "Core/Rtt_Types.h"
#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"

namespace Rtt
{

class TesselatedPath;

class ShapeAdapter : public MUserdataAdapter
{
	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	protected:
		// name: the value of the type key ("circle", "polygon", "rect", "roundedRect").
		explicit ShapeAdapter( const char* name ) : fName( name ) {}

		// The path of an attached proxy, null otherwise.
		static TesselatedPath* PathOf( const LuaUserdataProxy& proxy );

		// After a size change: the path regenerates its geometry (pathBits) and the owning
		// display object is invalidated with objectBits.
		static void DidChange( TesselatedPath& path, U16 pathBits, U16 objectBits );

	private:
		const char* fName;
};

} // namespace Rtt

#endif // _Rtt_ShapeAdapter_H__
