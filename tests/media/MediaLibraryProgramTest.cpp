// The media library through the lumora program with what it cannot use: files that do not
// exist, a video it cannot load, an unknown capture quality, pickers and sounds given nothing
// to work with. They warn or answer nil and never raise an error. media.save copies into the
// photo album only what the game can read. (The photo library, pickers and video player at
// work are tested with the pickers and the video views.)
#include "MediaProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{

class MediaLibraryProgram : public MediaProgram {};


TEST_F( MediaLibraryProgram, ServicesWithoutAPlatformObjectAnswerQuietly )
{
	std::string game = Game( R"LUA(
local names = {}
for k, v in pairs(media) do names[#names + 1] = k .. ":" .. type(v) end
table.sort(names)
print(table.concat(names, " "))
media.save("x.png")
media.save("x.png", system.DocumentsDirectory)
print("video", media.playVideo("clip.mp4", true, function() end), media.playVideo("http://127.0.0.1/v", media.RemoteSource))
print("pickers", media.show(media.Camera, function() end), media.capturePhoto({ listener = function() end }),
	media.captureVideo({ preferredQuality = "ultra" }), media.selectPhoto({ mediaSource = media.SavedPhotosAlbum }),
	media.selectVideo())
print("hasSource", media.hasSource(media.PhotoLibrary))
print("event sound", media.newEventSound({}), media.playEventSound(42))
)LUA", {} );
	ProgramRunner::Result result;
	Run( game, 2, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ(
		"Camera:userdata PhotoLibrary:userdata RemoteSource:userdata SavedPhotosAlbum:userdata capturePhoto:function "
		"captureVideo:function getSoundVolume:function hasSource:function newEventSound:function newRecording:function "
		"pauseSound:function playEventSound:function playSound:function playVideo:function save:function "
		"selectPhoto:function selectVideo:function setSoundVolume:function show:function stopSound:function\n"
		"lumora: ERROR: main.lua:6: media.save() file 'x.png' does not exist\n"
		"lumora: ERROR: main.lua:7: media.save() file 'x.png' does not exist\n"
		"lumora: WARNING: main.lua:8: media.playVideo() could not load video from path 'clip.mp4'\n"
		"video\tnil\n"
		// The remote video's full-screen player is modal: the camera pickers asked for while it
		// shows are refused.
		"lumora: ERROR: There is already a native modal interface being displayed. The 'capturePhoto' popup will not be shown.\n"
		"lumora: ERROR: There is already a native modal interface being displayed. The 'capturePhoto' popup will not be shown.\n"
		"lumora: WARNING: main.lua:10: media.captureVideo() quality 'ultra' is not recognized.  Defaulting to 'low'\n"
		"lumora: ERROR: There is already a native modal interface being displayed. The 'captureVideo' popup will not be shown.\n"
		"pickers\tnil\tnil\tnil\tnil\n"
		"hasSource\tfalse\tfalse\n"
		"lumora: WARNING: main.lua:13: failed to create event sound '42'\n"
		"event sound\tnil\tnil\n", result.out );
}

// media.save copies a file the game can read into the sandbox's photo album. One it cannot
// read is an error that leaves nothing in the album, no temporary copy either: a folder
// (which no one reads as a file) and, where the kernel confines the game, a link in its
// Documents to a file outside its sandbox (which its root may not hold at all; the game
// cannot make one, so the test leaves it there).
TEST_F( MediaLibraryProgram, SaveCopiesOnlyWhatItCanRead )
{
	const bool confined = syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) >= 1;
	ProgramRunner::WriteText( Path( "outside.png" ), "secret" );
	std::string game = Game( R"LUA(
local documents = system.DocumentsDirectory
local f = io.open( system.pathForFile( "shot.png", documents ), "wb" )
f:write( "picture" )
f:close()
local lfs = require( "lfs" )
lfs.mkdir( system.pathForFile( "folder.png", documents ) )
-- link.png: the test's link to a file outside the sandbox
for _, name in ipairs( CASES ) do media.save( name, documents ) end
print( "saved" )
)LUA", {} );
	std::string main = ProgramRunner::ReadText( game + "/main.lua" );
	main.replace( main.find( "CASES" ), 5, confined ? "{ \"folder.png\", \"link.png\", \"shot.png\", \"folder.png\" }"
		: "{ \"folder.png\", \"shot.png\", \"folder.png\" }" );
	ProgramRunner::WriteText( game + "/main.lua", main );
	ASSERT_EQ( 0, system( ( "mkdir -p '" + Path( "sandbox/Documents" ) + "'" ).c_str() ) );
	ASSERT_EQ( 0, symlink( Path( "outside.png" ).c_str(), Path( "sandbox/Documents/link.png" ).c_str() ) );
	ProgramRunner::Result result;
	Run( game, 2, result, { "--sandbox", Path( "sandbox" ) } );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( 2, ProgramRunner::Count( result.out, "ERROR: main.lua:9: media.save() cannot save 'folder.png': Is a directory\n" ) )
		<< result.out;
	if ( confined )
	{
		// Refused by the confinement, or leading nowhere in the game's root (which holds nothing
		// outside the sandbox).
		EXPECT_EQ( 1, ProgramRunner::Count( result.out, "ERROR: main.lua:9: media.save() cannot save 'link.png': Permission denied\n" )
			+ ProgramRunner::Count( result.out, "ERROR: main.lua:9: media.save() file 'link.png' does not exist\n" ) ) << result.out;
	}
	EXPECT_NE( std::string::npos, result.out.find( "saved\n" ) ) << result.out;
	EXPECT_EQ( std::vector< std::string >{ "IMG_0001.png" }, ProgramRunner::Names( Path( "sandbox/Media/Photos" ) ) );
	EXPECT_EQ( "picture", ProgramRunner::ReadText( Path( "sandbox/Media/Photos/IMG_0001.png" ) ) );
}

} // namespace
