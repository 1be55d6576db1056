// Forwards the application's messages to every plug-in application delegate named in the
// application's properties (LumoraDelegates, a list of class names), in list order, so
// that plug-ins hear about launch, URLs, activation and the like. The host's own delegate,
// when there is one, comes first in the list.
#ifndef _Rtt_LumoraAppDelegate_H__
#define _Rtt_LumoraAppDelegate_H__

#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_NativeValue.h"

#include <map>
#include <string>
#include <vector>

namespace Rtt
{

class Runtime;

class LumoraAppDelegate
{
	public:
		// info: the application's properties; pluginsDir: where plug-in shared objects are
		// looked for when a class is not part of the program.
		LumoraAppDelegate( const LumoraAppDelegateCallbacks* hostDelegate, const NativeValue& info,
			const std::string& pluginsDir );
		~LumoraAppDelegate();

		LumoraAppDelegate( const LumoraAppDelegate& ) = delete;
		LumoraAppDelegate& operator=( const LumoraAppDelegate& ) = delete;

	public:
		// Whether url begins with a scheme listed under CFBundleURLTypes/CFBundleURLSchemes.
		static bool HandlesUrl( const NativeValue& info, const std::string& url );
		// The mask of the orientation names listed under key (portrait 2, upside down 4,
		// landscape right 8, landscape left 16); 30 when the list is missing or empty.
		static int OrientationMask( const NativeValue& info, const char* key );

		// Whether some delegate takes message (answers are cached per message).
		bool RespondsTo( const char* message );
		// Sends message to every delegate that takes it except skip.
		void Send( const char* message, const NativeValue* argument, const LumoraAppDelegateCallbacks* skip = nullptr );

		bool WillFinishLaunching( const NativeValue& options ) { return false; }
		bool DidFinishLaunching( const NativeValue& options );
		bool OpenURL( const NativeValue& options );
		int SupportedInterfaceOrientations();
		// The main chunk loaded: every delegate's execute gets "didLoadMain:" with the main
		// state (the runtime context is LumoraLuaGetContext of it).
		void DidLoadMain( lua_State* L );
		// "pushLaunchArgs": every delegate may add one entry to the launch arguments.
		int Execute( Runtime& runtime, const char* command, const NativeValue* param );

		size_t GetDelegateCount() const { return fDelegates.size(); }

	private:
		bool Takes( const LumoraAppDelegateCallbacks& d, const char* message ) const;
		static bool Find( const std::string& name, const std::string& pluginsDir, LumoraAppDelegateCallbacks& out );

	private:
		std::vector< LumoraAppDelegateCallbacks > fDelegates;
		const LumoraAppDelegateCallbacks* fEnterpriseDelegate; // the host's, or null
		NativeValue fInfo;
		std::map< std::string, bool > fRespondsToSelectorCache;
};

} // namespace Rtt

#endif // _Rtt_LumoraAppDelegate_H__
