// The property table of particle emitters: their float parameters by name, maxParticles,
// absolutePosition, the state and the start, stop and pause methods; every other key goes to
// the display-object table. Also the display library's emitter constructor.
#ifndef _Rtt_EmitterProxyVTable_H__
#define _Rtt_EmitterProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"

namespace Rtt
{

class EmitterProxyVTable : public DisplayObjectProxyVTable
{
	public:
		static const EmitterProxyVTable& Instance();

		// display.newEmitter( params [, baseDirectory] ): the display is upvalue 1. Raises
		// "ERROR: invalid EmitterObject" when the parameters make no emitter (the reason is
		// logged first); answers nil after a warning when their texture cannot be read.
		static int NewEmitter( lua_State* L );

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		EmitterProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_EmitterProxyVTable_H__
