// The property tables of the native object kinds (text field, text box, map view, web view,
// video): one behaviour, five singletons. The object's own keys come first, then the
// display-object keys, then getNativeProperty and setNativeProperty.
#ifndef _Rtt_NativeObjectProxyVTable_H__
#define _Rtt_NativeObjectProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"

namespace Rtt
{

class NativeObjectProxyVTable : public DisplayObjectProxyVTable
{
	public:
		// kind: a PlatformDisplayObject::Kind; others answer the text field's table.
		static const NativeObjectProxyVTable& Instance( int kind );

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	private:
		NativeObjectProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_NativeObjectProxyVTable_H__
