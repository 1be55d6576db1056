// The property table of sprites: timeScale, frame, numFrames, isPlaying, sequence and the
// methods play, pause, setSequence, setFrame and useFrameForAnchors; every other key goes
// to the shape table.
#ifndef _Rtt_SpriteProxyVTable_H__
#define _Rtt_SpriteProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"

namespace Rtt
{

class SpriteProxyVTable : public ShapeProxyVTable
{
	public:
		static const SpriteProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		SpriteProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_SpriteProxyVTable_H__
