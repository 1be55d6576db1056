// The property tables of text and embossed text: the text, its size and baseline offset,
// the text colour, and the emboss methods; every other key goes to the shape table.
#ifndef _Rtt_TextProxyVTable_H__
#define _Rtt_TextProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"

namespace Rtt
{

class TextProxyVTable : public ShapeProxyVTable
{
	public:
		static const TextProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		TextProxyVTable() {}
};

class EmbossedTextProxyVTable : public TextProxyVTable
{
	public:
		static const EmbossedTextProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		EmbossedTextProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_TextProxyVTable_H__
