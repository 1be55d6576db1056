/*
 * Builds a small game on disk and drives it through a real Runtime, so that tests can check
 * start-up, frames and Lua code in one process. SetUp makes the directories and the platform, then
 * MakeGame writes the bundle and creates the Runtime; Load, Run, Eval and NextFrame use that
 * Runtime, so they must come later. Time moves through the platform's manual clock, and a further
 * frame comes from advancing it by one frame interval.
 */
#include "GameTestSupport.h"

#include "Archive/Rtt_ArchiveTool.h"
#include "LumoraIOSLoader.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_LuaChunk.h"

#include <fstream>
#include <vector>

namespace RuntimeTest
{

void
WriteBundle( const std::string& dir, const BundleFiles& files )
{
	TempDir entries;
	std::vector< std::string > paths;
	for ( const auto& s : files.sources )
	{
		// Drops the three characters of ".lu" and adds ".lua": "main.lu" becomes "main.lua".
		std::string sourceName = s.first.substr( 0, s.first.size() - 3 ) + ".lua";
		std::vector< unsigned char > chunk;
		Rtt::LuaChunk::Result r = Rtt::LuaChunk::Compile( s.second.data(), s.second.size(), ( "@" + sourceName ).c_str(), false, chunk );
		ASSERT_TRUE( r.ok ) << s.first << ": " << r.message;
		entries.Write( s.first.c_str(), std::string( chunk.begin(), chunk.end() ) );
		paths.push_back( entries.Path() + "/" + s.first );
	}
	for ( const auto& e : files.raw )
	{
		entries.Write( e.first.c_str(), e.second );
		paths.push_back( entries.Path() + "/" + e.first );
	}
	std::vector< const char* > list;
	// The pointers are taken once paths is complete, since a growing vector may move its strings
	// and leave earlier pointers dangling.
	for ( const std::string& p : paths ) { list.push_back( p.c_str() ); }
	std::string archive = dir + "/resource.lumora-archive";
	ASSERT_TRUE( Rtt::WriteResourceArchive( archive.c_str(), (int)list.size(), list.data() ) );

	for ( const auto& f : files.files )
	{
		std::ofstream out( dir + "/" + f.first, std::ios::binary );
		out << f.second;
	}
}

void
RecordingGameDelegate::DidInitLuaLibraries( const Rtt::Runtime& sender ) const
{
	calls.push_back( "DidInitLuaLibraries" );
	Lumora::IOSLoader::Register( sender.VMState(), nullptr );
	Rtt::EmbeddedChunks::OpenSocketModules( sender.VMState() );
}

void
GameFixture::SetUp()
{
	Rtt::LuaContext::ResetRegistrations();
	Rtt::EmbeddedChunks::RegisterModules();
	fDir.reset( new TempDir );
	fLog.reset( new LogCapture );
	fBundle = fDir->Make( "bundle" );
	std::string sandbox = fDir->Make( "sandbox" );
	fPlatform.reset( new Rtt::HostPlatform( fBundle.c_str(), sandbox.c_str(), Rtt::HostClock::kManualClock ) );
}

void
GameFixture::TearDown()
{
	// The Runtime was built on the platform, so it goes first; the directory that holds bundle and
	// sandbox goes last.
	fRuntime.reset();
	fPlatform.reset();
	fLog.reset();
	fDir.reset();
	Rtt::LuaContext::ResetRegistrations();
}

void
GameFixture::MakeGame( const BundleFiles& files, bool withoutDelegate )
{
	WriteBundle( fBundle, files );
	fRuntime.reset( new Rtt::Runtime( *fPlatform ) );
	if ( ! withoutDelegate ) { fRuntime->SetDelegate( &fDelegate ); }
}

int
GameFixture::Load( const Rtt::Runtime::LoadParameters& parameters )
{
	return fRuntime->LoadApplication( parameters );
}

void
GameFixture::LoadAndStart()
{
	ASSERT_EQ( 0, Load() ) << fLog->All();
	fRuntime->BeginRunLoop();
}

void
GameFixture::NextFrame()
{
	// At 60 frames per second this advances about 16.67 ms.
	fPlatform->AdvanceClock( 1000.0 / fRuntime->GetFPS() );
}

void
GameFixture::Run( const std::string& source )
{
	RunLua( fRuntime->VMState(), source );
}

std::string
GameFixture::Eval( const std::string& expression )
{
	return EvalLua( fRuntime->VMState(), expression );
}

} // namespace RuntimeTest
