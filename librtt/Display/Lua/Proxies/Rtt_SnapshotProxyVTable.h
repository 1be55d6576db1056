// The property table of snapshots: group, invalidate, textureFilter, textureWrapX,
// textureWrapY, clearColor, canvas and canvasMode; every other key goes to the shape table.
#ifndef _Rtt_SnapshotProxyVTable_H__
#define _Rtt_SnapshotProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"

namespace Rtt
{

class SnapshotProxyVTable : public ShapeProxyVTable
{
	public:
		static const SnapshotProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		SnapshotProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_SnapshotProxyVTable_H__
