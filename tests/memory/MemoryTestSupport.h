// A Lua state whose engine log goes to a list (the Lua tests' capture), for the
// memory-interface tests.
#ifndef _MemoryTestSupport_H__
#define _MemoryTestSupport_H__

#include "../lua/LogCapture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace MemoryTest
{

class LuaFixture : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			LuaTest::BeginCapture();
			L = luaL_newstate();
			ASSERT_NE( nullptr, L );
			luaL_openlibs( L );
		}

		void TearDown() override
		{
			lua_close( L );
			LuaTest::EndCapture();
		}

		// The log lines since the last call, then forgets them.
		std::vector< std::string > TakeLog()
		{
			std::vector< std::string > lines;
			lines.swap( LuaTest::Entries() );
			return lines;
		}

		void Run( const char* source )
		{
			if ( luaL_dostring( L, source ) )
			{
				ADD_FAILURE() << lua_tostring( L, -1 );
				lua_pop( L, 1 );
			}
		}

		lua_State* L = nullptr;
};

} // namespace MemoryTest

#endif // _MemoryTestSupport_H__
