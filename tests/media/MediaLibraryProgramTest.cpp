// The media library's remaining functions on this platform, which has no photo library,
// pickers or video player yet: they warn or do nothing, and never raise an error.
#include "MediaProgram.h"

#include <gtest/gtest.h>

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
		"lumora: WARNING: main.lua:10: media.captureVideo() quality 'ultra' is not recognized.  Defaulting to 'low'\n"
		"pickers\tnil\tnil\tnil\tnil\n"
		"hasSource\tfalse\tfalse\n"
		"lumora: WARNING: main.lua:13: failed to create event sound '42'\n"
		"event sound\tnil\tnil\n", result.out );
}

} // namespace
