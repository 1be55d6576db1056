// The application's runtime delegate: the view's delegate plus the socket and file-system
// modules as preloads, the splash hand-over once the main chunk loaded, and the plug-in
// application delegates (its LumoraAppDelegate) told about loading the main chunk (with the
// main state once it loaded).
#ifndef _Rtt_AppRuntimeDelegate_H__
#define _Rtt_AppRuntimeDelegate_H__

#include "Rtt_LumoraViewRuntimeDelegate.h"

#include "Lua/Rtt_LumoraLua.h"

namespace Rtt
{

class AppDelegate;
class LumoraAppDelegate;

class AppRuntimeDelegate : public LumoraViewRuntimeDelegate
{
	public:
		AppRuntimeDelegate( LumoraView& view, AppDelegate& app, const LumoraAppDelegateCallbacks* hostDelegate );
		~AppRuntimeDelegate() override;

	public:
		void DidInitLuaLibraries( const Runtime& sender ) const override;
		void WillLoadMain( const Runtime& sender ) const override;
		void DidLoadMain( const Runtime& sender ) const override;
		// Keeps the configuration's notification types for the notifications plug-in.
		void DidRunConfig( const Runtime& sender, lua_State* L ) const override;

		LumoraAppDelegate& GetLumoraAppDelegate() const { return *fLumoraAppDelegate; }

		// The socket modules, lfs and their Lua parts as preloads of L.
		static void PreloadSocketModules( lua_State* L );

	private:
		AppDelegate& fApp;
		LumoraAppDelegate* fLumoraAppDelegate;
};

} // namespace Rtt

#endif // _Rtt_AppRuntimeDelegate_H__
