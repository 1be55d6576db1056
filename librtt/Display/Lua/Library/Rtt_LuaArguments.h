// Argument checks of the display and graphics functions whose errors and warnings a game can
// act on: an error names the library function ('graphics.newTexture') and the argument or
// field the game passed, where Lua alone would name '?' for a function reached through a
// library table; numbers written to geometry keys must be finite.
#ifndef _Rtt_LuaArguments_H__
#define _Rtt_LuaArguments_H__

struct lua_State;

namespace Rtt
{

class LuaArguments
{
	public:
		// Raises "bad argument #arg to 'function' (message)". A method ('path:setVertex')
		// counts its arguments after self, as Lua does for a method call.
		static int Error( lua_State* L, const char* function, int arg, const char* message );

		// Raises "bad argument #arg to 'function' (expected expected, got <type>)" unless the
		// argument has the Lua type.
		static void CheckType( lua_State* L, const char* function, int arg, int type, const char* expected );

		// The number (or numeric string) at arg; otherwise raises "bad argument #arg to
		// 'function' (number expected, got <type>)".
		static double CheckNumber( lua_State* L, const char* function, int arg );

		// The integer at arg; otherwise raises as CheckNumber does.
		static long long CheckInteger( lua_State* L, const char* function, int arg );

		// The string (or number, as a string) at arg; otherwise raises "bad argument #arg to
		// 'function' (string expected, got <type>)".
		static const char* CheckString( lua_State* L, const char* function, int arg );

		// The string at index; otherwise raises "bad argument #arg to 'function' (string
		// expected for field 'field', got <type>)".
		static const char* CheckStringField( lua_State* L, const char* function, int arg, const char* field, int index );

		// The number at index (0 for what is not a number) goes to out when it is finite and
		// fits a float (true); NaN, infinities and huge values are ignored with a warning
		// that names owner.key (false).
		static bool ReadFinite( lua_State* L, int index, const char* owner, const char* key, float& out );
};

} // namespace Rtt

#endif // _Rtt_LuaArguments_H__
