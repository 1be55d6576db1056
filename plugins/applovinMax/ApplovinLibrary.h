// The Lua module plugin.applovinMax: interstitials, rewarded videos and one banner of the
// advertising service. Every misuse is logged (with the caller's position and the
// function's signature) and the function returns without a result; nothing raises.
#ifndef _ApplovinLibrary_H__
#define _ApplovinLibrary_H__

#include "Lua/Rtt_LumoraExport.h"
#include "Lua/Rtt_LumoraLua.h"

#include <string>

namespace Lumora
{
namespace Applovin
{

class AdService;

class ApplovinLibrary
{
	public:
		static int Open( lua_State* L );
		static int Finalizer( lua_State* L );

	public:
		ApplovinLibrary();

		bool Initialize( lua_State* L, void* context );

	public:
		static ApplovinLibrary* ToLibrary( lua_State* L );
		static bool isSDKInitialized( lua_State* L );
		static void logMsg( lua_State* L, const char* prefix, const std::string& message );

	public:
		static int init( lua_State* L );
		static int load( lua_State* L );
		static int isLoaded( lua_State* L );
		static int show( lua_State* L );
		static int hide( lua_State* L );
		static int setUserDetails( lua_State* L );
		static int setHasUserConsent( lua_State* L );
		static int setIsAgeRestrictedUser( lua_State* L );
		static int showDebugger( lua_State* L );
		static int setCreativeDebuggerEnabled( lua_State* L );

	private:
		static bool Enter( lua_State* L, const char* signature, bool needsInit, ApplovinLibrary*& library );
		static void BuildBanner( ApplovinLibrary& library, const std::string& unit, const std::string& size );

	private:
		std::string fSignature; // the text of the function now running
		void* fContext; // the runtime context the library was opened with
		AdService* fService;
};

} // namespace Applovin
} // namespace Lumora

LUMORA_API int luaopen_plugin_applovinMax( lua_State* L );

#endif // _ApplovinLibrary_H__
