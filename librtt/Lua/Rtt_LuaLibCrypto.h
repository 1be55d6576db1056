// The crypto module (loaded with require "crypto"): digest and hmac of Lua strings through
// the platform's digest provider, as lower-case hexadecimal text or raw bytes.
#ifndef _Rtt_LuaLibCrypto_H__
#define _Rtt_LuaLibCrypto_H__

struct lua_State;

namespace Rtt
{

class LuaLibCrypto
{
	public:
		// The preload opener: registers "crypto" with digest, hmac and the seven algorithm
		// constants and answers the table.
		static int Open( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibCrypto_H__
