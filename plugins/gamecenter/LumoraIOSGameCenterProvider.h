// The provider "gamecenter" of the game's gameNetwork library: the module
// "LumoraProvider.gameNetwork.gamecenter", which installs init, show and request into the
// already loaded gameNetwork table. The three functions share one provider object, held by
// a userdata that is their upvalue; collecting it (at the latest when the state closes)
// deletes the provider and with it every listener reference it held.
#ifndef _LumoraIOSGameCenterProvider_H__
#define _LumoraIOSGameCenterProvider_H__

#include "Lua/Rtt_LumoraExport.h"

struct lua_State;

namespace Rtt
{
class IPhoneGameCenter;
}

namespace Lumora
{

class IOSGameCenterProvider
{
	public:
		static const char kMetatableName[]; // "LumoraProvider.gameNetwork.gamecenter"

		static int Open( lua_State* L );
		static int Finalizer( lua_State* L );

	public:
		explicit IOSGameCenterProvider( void* runtime );
		virtual ~IOSGameCenterProvider();

		IOSGameCenterProvider( const IOSGameCenterProvider& ) = delete;
		IOSGameCenterProvider& operator=( const IOSGameCenterProvider& ) = delete;

	protected:
		static IOSGameCenterProvider* GetSelf( lua_State* L );
		static int Init( lua_State* L );
		static int Show( lua_State* L );
		static int Request( lua_State* L );

	private:
		Rtt::IPhoneGameCenter* fGameCenter;
};

} // namespace Lumora

extern "C" LUMORA_API int luaopen_LumoraProvider_gameNetwork_gamecenter( lua_State* L );

#endif // _LumoraIOSGameCenterProvider_H__
