// The "sqlite3" Lua module: databases opened by path or in memory, statements prepared
// from SQL with values bound to their parameters, row iterators and the result codes.
// Values only ever reach SQLite as bound parameters; the module never builds SQL text.
// A database or statement used after it was closed raises a Lua error, and one that the
// garbage collector reclaims while still open is closed then.
#ifndef _Rtt_LuaLibSQLite3_H__
#define _Rtt_LuaLibSQLite3_H__

struct lua_State;

namespace Rtt
{

class LuaLibSQLite3
{
	public:
		// The package.preload opener: pushes the module table.
		static int Open( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibSQLite3_H__
