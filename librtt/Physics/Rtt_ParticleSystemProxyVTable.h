// The property table of physics particle systems: the particle settings (density, radius,
// damping, ...) read from and written to the object's particle system, the image radius,
// the counts, and the methods that create, push, destroy, ray-cast and query particles;
// every other key goes to the display-object table. Once the object's physics world is gone
// the particle keys read nil and writes to them are ignored.
#ifndef _Rtt_ParticleSystemProxyVTable_H__
#define _Rtt_ParticleSystemProxyVTable_H__

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"

namespace Rtt
{

class ParticleSystemProxyVTable : public DisplayObjectProxyVTable
{
	public:
		static const ParticleSystemProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		ParticleSystemProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_ParticleSystemProxyVTable_H__
