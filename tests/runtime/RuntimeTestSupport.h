// Shared set-up of the runtime tests: a host platform with a manual clock in a temporary
// sandbox, a Runtime on it whose Lua state has a small start-up chunk giving the global
// Runtime object an event dispatcher, and a capture of the engine log.
#ifndef _RuntimeTestSupport_H__
#define _RuntimeTestSupport_H__

#include "Lua/Rtt_LuaContext.h"
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace RuntimeTest
{

// Collects engine log lines (the log is routed to the system-log sink while alive).
class LogCapture
{
	public:
		LogCapture();
		~LogCapture();

		const std::vector< std::string >& Lines() const;
		std::string All() const;
		bool Contains( const std::string& text ) const;
		int Count( const std::string& text ) const;
		void Clear();
		// The start-up platform line, kept out of Lines(); "" when none was printed.
		std::string StartupPlatformLine() const;
};

// The start-up chunk used by the tests: print = lumorabaselib.print and a global Runtime
// with addEventListener, removeEventListener and dispatchEvent (function listeners and
// table listeners; the answer is true when any listener answered true).
extern const char kStartupSource[];

// Loads kStartupSource (a LuaContext::ChunkLoader).
int LoadStartupChunk( lua_State* L, const char* chunkName );

// Runs Lua source in a state (test code, with the parser); a Lua error fails the test.
void RunLua( lua_State* L, const std::string& source );
// Evaluates an expression; answers its value as text (tostring), or the error message.
std::string EvalLua( lua_State* L, const std::string& expression );

// A temporary directory removed with its contents on destruction.
class TempDir
{
	public:
		TempDir();
		~TempDir();
		const std::string& Path() const { return fPath; }
		std::string Make( const char* relative ) const; // makes a sub-directory
		void Write( const char* relative, const std::string& contents ) const;

	private:
		std::string fPath;
};

class RuntimeFixture : public ::testing::Test
{
	protected:
		void SetUp() override;
		void TearDown() override;

		// Runs Lua source in the runtime's state; fails the test on an error.
		void Run( const std::string& source );
		// Evaluates an expression; answers its value as text (tostring).
		std::string Eval( const std::string& expression );
		double EvalNumber( const std::string& expression );

		// Marks the application loaded (system events are dispatched) and starts the loop.
		void Start( bool loaded = true );

		// Advances the manual clock by ms, delivering the timer's ticks.
		int Advance( double ms ) { return fPlatform->AdvanceClock( ms ); }

		lua_State* L() const { return fRuntime->VMState(); }

		std::unique_ptr< TempDir > fDir;
		std::unique_ptr< LogCapture > fLog;
		std::unique_ptr< Rtt::HostPlatform > fPlatform;
		std::unique_ptr< Rtt::Runtime > fRuntime;
};

} // namespace RuntimeTest

#endif // _RuntimeTestSupport_H__
