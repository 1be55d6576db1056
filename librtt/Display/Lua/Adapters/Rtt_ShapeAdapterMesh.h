// The path of a mesh: methods that read and edit its vertices, texture coordinates and
// indices (setVertex, getVertex, setUV, getUV, getVertexOffset, update, getLowestIndex),
// besides the keys of every path. Indices given to and answered by the methods count from 1.
#ifndef _Rtt_ShapeAdapterMesh_H__
#define _Rtt_ShapeAdapterMesh_H__

#include "Display/Lua/Adapters/Rtt_ShapeAdapter.h"

namespace Rtt
{

class ShapeAdapterMesh : public ShapeAdapter
{
	public:
		static const ShapeAdapterMesh& Constant();

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

	private:
		ShapeAdapterMesh();

		static int SetVertex( lua_State* L );
		static int GetVertex( lua_State* L );
		static int SetUV( lua_State* L );
		static int GetUV( lua_State* L );
		static int GetVertexOffset( lua_State* L );
		static int Update( lua_State* L );
		static int GetLowestIndex( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_ShapeAdapterMesh_H__
