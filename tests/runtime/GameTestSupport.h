// In-process games: a bundle written from Lua sources into a temporary directory, and a
// Runtime with the engine's real embedded modules and start-up chunk that loads it on the
// host platform (manual clock) with a delegate that records its hooks and registers the
// plug-in loader and the socket modules, as the lumora host does.
#ifndef _GameTestSupport_H__
#define _GameTestSupport_H__

#include "RuntimeTestSupport.h"

#include "Runtime/Rtt_MRuntimeDelegate.h"

#include <map>

namespace RuntimeTest
{

// Archive entries: a name ending in ".lu" with Lua source is compiled (chunk name "@" + the
// source file name, so messages name "main.lua"); raw entries are stored as they are.
struct BundleFiles
{
	std::map< std::string, std::string > sources; // "main.lu" -> Lua source
	std::map< std::string, std::string > raw; // entry name -> bytes
	std::map< std::string, std::string > files; // other files of the bundle directory
};

// Writes dir/resource.lumora-archive and the other files; fails the test on a compile error.
void WriteBundle( const std::string& dir, const BundleFiles& files );

class RecordingGameDelegate : public Rtt::MRuntimeDelegate
{
	public:
		void DidInitLuaLibraries( const Rtt::Runtime& sender ) const override;
		bool ShouldLoadMain( const Rtt::Runtime& sender ) const override { calls.push_back( "ShouldLoadMain" ); return loadMain; }
		void WillLoadMain( const Rtt::Runtime& sender ) const override { calls.push_back( "WillLoadMain" ); }
		void DidLoadMain( const Rtt::Runtime& sender ) const override { calls.push_back( "DidLoadMain" ); }
		void DidLoadConfig( const Rtt::Runtime& sender, lua_State* L ) const override { calls.push_back( "DidLoadConfig" ); }
		void DidRunConfig( const Rtt::Runtime& sender, lua_State* L ) const override { calls.push_back( "DidRunConfig" ); }
		void DidInitDisplay( const Rtt::Runtime& sender, lua_State* L ) const override { calls.push_back( "DidInitDisplay" ); }

		mutable std::vector< std::string > calls;
		bool loadMain = true;
};

class GameFixture : public ::testing::Test
{
	protected:
		void SetUp() override;
		void TearDown() override;

		// The bundle directory (the platform's resource directory).
		const std::string& Bundle() const { return fBundle; }

		// Writes the bundle, then makes the Runtime (with the delegate unless withoutDelegate).
		void MakeGame( const BundleFiles& files, bool withoutDelegate = false );
		int Load( const Rtt::Runtime::LoadParameters& parameters = Rtt::Runtime::LoadParameters() );
		// Loads and runs the first frame; fails the test when loading does not answer 0.
		void LoadAndStart();
		// Runs one more frame, one frame interval later.
		void NextFrame();

		// Runs Lua source in the game's state (test code, with the parser available).
		void Run( const std::string& source );
		std::string Eval( const std::string& expression );

		// The game's printed lines and the engine's log, in order.
		std::vector< std::string > Lines() const { return fLog->Lines(); }

		std::unique_ptr< TempDir > fDir;
		std::unique_ptr< LogCapture > fLog;
		std::string fBundle;
		std::unique_ptr< Rtt::HostPlatform > fPlatform;
		RecordingGameDelegate fDelegate;
		std::unique_ptr< Rtt::Runtime > fRuntime;
};

} // namespace RuntimeTest

#endif // _GameTestSupport_H__
