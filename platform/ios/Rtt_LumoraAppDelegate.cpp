/*
 * Keeps one ordered list of delegates, each a set of C callbacks, and passes application messages
 * and Lua launch steps along it. The constructor fills the list from the host's delegate and the
 * class names in the properties, finding each class by its factory symbol in the program or in a
 * plug-in. Before a message is delivered, Takes asks the delegate whether it wants it. Where an
 * answer is needed, the plug-ins are told first and the host's delegate last, so that its answer
 * decides.
 */
#include "Rtt_LumoraAppDelegate.h"

#include "Core/Rtt_SharedObjectFile.h"
#include "Lua/Rtt_LumoraLuaObjC.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>

namespace Rtt
{

namespace
{

// Class names become symbol names: letters, digits and underscores only.
bool
IsClassName( const std::string& name )
{
	if ( name.empty() || name.size() > 200 ) { return false; }
	for ( char c : name )
	{
		if ( ! ( ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || ( c >= '0' && c <= '9' ) || '_' == c ) ) { return false; }
	}
	return true;
}

bool
EndsWith( const std::string& s, const char* suffix )
{
	size_t n = strlen( suffix );
	return s.size() >= n && 0 == s.compare( s.size() - n, n, suffix );
}

} // namespace

LumoraAppDelegate::LumoraAppDelegate( const LumoraAppDelegateCallbacks* hostDelegate, const NativeValue& info,
	const std::string& pluginsDir )
:	fEnterpriseDelegate( nullptr ),
	fInfo( info )
{
	if ( hostDelegate )
	{
		fDelegates.push_back( *hostDelegate );
	}
	const NativeValue* names = info.Find( "LumoraDelegates" );
	if ( names )
	{
		// A Lua list arrives as a dictionary with number keys: take them in order.
		std::vector< std::pair< double, std::string > > ordered;
		for ( const auto& entry : names->GetDictionary() )
		{
			if ( NativeValue::kNumber == entry.first.GetType() && NativeValue::kString == entry.second.GetType() )
			{
				ordered.emplace_back( entry.first.GetNumber(), entry.second.GetString() );
			}
		}
		for ( const NativeValue& element : names->GetArray() )
		{
			// Array elements have no key, so they are numbered by the names taken so far: "A", 5,
			// "B" gives "A" 1 and "B" 2, the number 5 being passed over.
			if ( NativeValue::kString == element.GetType() ) { ordered.emplace_back( (double)ordered.size() + 1, element.GetString() ); }
		}
		// Dictionary order need not be list order, so keys 3, 1, 2 are put back as 1, 2, 3. The
		// stable sort leaves equal keys in the order they were collected.
		std::stable_sort( ordered.begin(), ordered.end(),
			[]( const std::pair< double, std::string >& a, const std::pair< double, std::string >& b ) { return a.first < b.first; } );
		for ( const auto& name : ordered )
		{
			LumoraAppDelegateCallbacks d = {};
			// A class that is not found, or whose factory answers 0, is left out and the rest of
			// the list still loads.
			if ( Find( name.second, pluginsDir, d ) ) { fDelegates.push_back( d ); }
		}
	}
	// Taken only after the last push_back, since a growing vector moves its elements and would
	// leave an earlier pointer dangling. The list must not grow after this.
	if ( hostDelegate ) { fEnterpriseDelegate = &fDelegates.front(); }
}

LumoraAppDelegate::~LumoraAppDelegate()
{
	for ( const LumoraAppDelegateCallbacks& d : fDelegates )
	{
		if ( d.release ) { d.release( d.context ); }
	}
}

// Looks for the factory symbol among what the process has already loaded, then in the directory's
// shared objects one by one until a file has it. The factory then fills out, and its nonzero
// answer means success.
bool
LumoraAppDelegate::Find( const std::string& name, const std::string& pluginsDir, LumoraAppDelegateCallbacks& out )
{
	if ( ! IsClassName( name ) ) { return false; }
	std::string symbol = "LumoraAppDelegateNew_" + name;
	void* f = dlsym( RTLD_DEFAULT, symbol.c_str() );
	if ( ! f && ! pluginsDir.empty() )
	{
		std::vector< std::string > files;
		if ( DIR* d = opendir( pluginsDir.c_str() ) )
		{
			while ( struct dirent* e = readdir( d ) )
			{
				std::string file = e->d_name;
				if ( EndsWith( file, ".so" ) ) { files.push_back( pluginsDir + "/" + file ); }
			}
			closedir( d );
		}
		// readdir promises no order; sorting makes the same file win each time when two define the
		// same class.
		std::sort( files.begin(), files.end() );
		for ( const std::string& path : files )
		{
			// Kept mapped once looked into, as the plug-in loader does; a cut or damaged
			// file is passed over before the loader maps it.
			std::string damage;
			if ( ! SharedObjectFileIsWhole( path, damage ) ) { continue; }
			void* handle = dlopen( path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE );
			if ( ! handle ) { continue; }
			f = dlsym( handle, symbol.c_str() );
			// RTLD_NODELETE keeps the library mapped after this call, so f can still be called
			// below.
			dlclose( handle );
			if ( f ) { break; }
		}
	}
	if ( ! f ) { return false; }
	// Starts from empty callbacks, so one that the factory leaves unset reads as null, which the
	// callers test for.
	out = LumoraAppDelegateCallbacks();
	return 0 != reinterpret_cast< LumoraAppDelegateFactory >( f )( &out );
}

bool
LumoraAppDelegate::HandlesUrl( const NativeValue& info, const std::string& url )
{
	const NativeValue* types = info.Find( "CFBundleURLTypes" );
	if ( ! types ) { return false; }
	// Both levels are walked as dictionary values and as array elements, because a Lua list
	// arrives keyed by number. Order does not matter here, as one match is enough.
	auto matches = [&]( const NativeValue& type )
	{
		const NativeValue* schemes = type.Find( "CFBundleURLSchemes" );
		if ( ! schemes ) { return false; }
		for ( const auto& entry : schemes->GetDictionary() )
		{
			const NativeValue& s = entry.second;
			if ( NativeValue::kString == s.GetType() && 0 == url.compare( 0, s.GetString().size(), s.GetString() ) ) { return true; }
		}
		for ( const NativeValue& s : schemes->GetArray() )
		{
			if ( NativeValue::kString == s.GetType() && 0 == url.compare( 0, s.GetString().size(), s.GetString() ) ) { return true; }
		}
		return false;
	};
	for ( const auto& entry : types->GetDictionary() )
	{
		if ( matches( entry.second ) ) { return true; }
	}
	for ( const NativeValue& type : types->GetArray() )
	{
		if ( matches( type ) ) { return true; }
	}
	return false;
}

int
LumoraAppDelegate::OrientationMask( const NativeValue& info, const char* key )
{
	const NativeValue* list = info.Find( key );
	if ( ! list || 0 == list->Count() ) { return 30; }
	// Each name adds its bit, so portrait and landscape right give 2 | 8 = 10, and a repeated name
	// changes nothing. A name that is none of the three tested below counts as portrait.
	int mask = 0;
	auto add = [&]( const NativeValue& v )
	{
		const std::string& name = v.GetString();
		if ( "UIInterfaceOrientationPortraitUpsideDown" == name ) { mask |= 4; }
		else if ( "UIInterfaceOrientationLandscapeRight" == name ) { mask |= 8; }
		else if ( "UIInterfaceOrientationLandscapeLeft" == name ) { mask |= 16; }
		else { mask |= 2; }
	};
	for ( const auto& entry : list->GetDictionary() ) { add( entry.second ); }
	for ( const NativeValue& v : list->GetArray() ) { add( v ); }
	return mask;
}

// True only if receive is set as well, so callers may call receive without a further test.
bool
LumoraAppDelegate::Takes( const LumoraAppDelegateCallbacks& d, const char* message ) const
{
	return d.receive && d.respondsTo && 0 != d.respondsTo( d.context, message );
}

bool
LumoraAppDelegate::RespondsTo( const char* message )
{
	auto found = fRespondsToSelectorCache.find( message );
	if ( found != fRespondsToSelectorCache.end() ) { return found->second; }
	bool answer = false;
	for ( const LumoraAppDelegateCallbacks& d : fDelegates )
	{
		if ( Takes( d, message ) ) { answer = true; break; }
	}
	// A false answer is cached too. The list is fixed after construction, so an entry stays valid
	// as long as the delegates do not change their own answers.
	fRespondsToSelectorCache[message] = answer;
	return answer;
}

void
LumoraAppDelegate::Send( const char* message, const NativeValue* argument, const LumoraAppDelegateCallbacks* skip )
{
	for ( const LumoraAppDelegateCallbacks& d : fDelegates )
	{
		// skip is compared by address, so it must point into fDelegates; a copy of the same
		// callbacks would not match. Null skips nobody.
		if ( &d == skip || ! Takes( d, message ) ) { continue; }
		d.receive( d.context, message, reinterpret_cast< const LumoraNativeValue* >( argument ) );
	}
}

bool
LumoraAppDelegate::DidFinishLaunching( const NativeValue& options )
{
	const NativeValue* url = options.Find( "url" );
	// The fallback answer: it is returned only when there is no host delegate or that delegate
	// does not take the message.
	bool handles = url && HandlesUrl( fInfo, url->GetString() );
	const char* message = "application:didFinishLaunchingWithOptions:";
	Send( message, &options, fEnterpriseDelegate );
	if ( fEnterpriseDelegate && Takes( *fEnterpriseDelegate, message ) )
	{
		return 0 != fEnterpriseDelegate->receive( fEnterpriseDelegate->context, message,
			reinterpret_cast< const LumoraNativeValue* >( &options ) );
	}
	return handles;
}

bool
LumoraAppDelegate::OpenURL( const NativeValue& options )
{
	const char* message = "application:openURL:options:";
	Send( message, &options, fEnterpriseDelegate );
	if ( fEnterpriseDelegate && Takes( *fEnterpriseDelegate, message ) )
	{
		return 0 != fEnterpriseDelegate->receive( fEnterpriseDelegate->context, message,
			reinterpret_cast< const LumoraNativeValue* >( &options ) );
	}
	// Without an answer from the host's delegate the result is false, even if a plug-in took the
	// message, because Send drops what receive returns.
	return false;
}

int
LumoraAppDelegate::SupportedInterfaceOrientations()
{
	int mask = OrientationMask( fInfo, "LumoraViewSupportedInterfaceOrientations" );
	const char* message = "application:supportedInterfaceOrientationsForWindow:";
	for ( const LumoraAppDelegateCallbacks& d : fDelegates )
	{
		if ( &d == fEnterpriseDelegate || ! Takes( d, message ) ) { continue; }
		// Each answer replaces the one before: plug-ins answering 2 and then 24 leave 24. The mask
		// from the properties stands only if nobody answers.
		mask = d.receive( d.context, message, nullptr );
	}
	if ( fEnterpriseDelegate && Takes( *fEnterpriseDelegate, message ) )
	{
		return fEnterpriseDelegate->receive( fEnterpriseDelegate->context, message, nullptr );
	}
	return mask;
}

void
LumoraAppDelegate::DidLoadMain( lua_State* L )
{
	if ( ! L ) { return; }
	for ( const LumoraAppDelegateCallbacks& d : fDelegates )
	{
		if ( ! d.execute ) { continue; }
		int top = lua_gettop( L );
		d.execute( d.context, L, "didLoadMain:", nullptr );
		// Drops whatever the delegate left on the stack, so the next one starts at the same
		// height.
		lua_settop( L, top );
	}
}

int
LumoraAppDelegate::Execute( Runtime& runtime, const char* command, const NativeValue* param )
{
	if ( ! command || 0 != strcmp( command, "pushLaunchArgs" ) ) { return 0; }
	lua_State* L = runtime.VMState();
	if ( ! L ) { return 0; }
	const NativeValue* options = param ? param->Find( "launchOptions" ) : nullptr;
	const LumoraNativeValue* exported = reinterpret_cast< const LumoraNativeValue* >( options );
	for ( const LumoraAppDelegateCallbacks& d : fDelegates )
	{
		if ( ! d.execute ) { continue; }
		int top = lua_gettop( L );
		int keys = d.execute( d.context, L, "pushLaunchArgKey", nullptr );
		if ( keys > 0 && lua_gettop( L ) > top && LUA_TSTRING == lua_type( L, -1 ) )
		{
			// Kept as an absolute index, so that it still names the key after more values are
			// pushed.
			int key = lua_gettop( L );
			int values = d.execute( d.context, L, "pushLaunchArgValue", exported );
			int value = lua_gettop( L );
			// The value must lie above the key, which shows that the delegate really pushed one.
			// The launch argument table is asked for only then, and has to end up on top.
			if ( values > 0 && value > key && runtime.PushLaunchArgs( false ) > 0 && lua_istable( L, -1 ) )
			{
				// Copies go above the table because lua_settable pops its key and value. With top
				// at 4, the key is at 5, the value at 6, the table at 7 and the copies at 8 and 9,
				// so -3 is the table.
				lua_pushvalue( L, key );
				lua_pushvalue( L, value );
				lua_settable( L, -3 );
			}
		}
		lua_settop( L, top );
	}
	return 0;
}

} // namespace Rtt
