// The media library: event sounds, the one long-sound player, video playback, the photo
// pickers, saving to the photo library and audio recording. Each function reads its Lua
// arguments, resolves file paths and hands the work to the objects MPlatform gives; a
// platform without a service answers null and the call warns or does nothing.
#ifndef _Rtt_LuaLibMedia_H__
#define _Rtt_LuaLibMedia_H__

struct lua_State;

namespace Rtt
{

class PlatformEventSound;
class String;
class Runtime;

class LuaLibMedia
{
	public:
		static const char kEventSound[]; // "media.EventSound"
		static const char kAudioRecorder[]; // "media.AudioRecorder"

	public:
		// Registers the global table media, its constants and the two metatables.
		static void Open( lua_State* L, Runtime& runtime );

		// newEventSound's work: pushes the new "media.EventSound" userdata (or nil, with a
		// warning) and answers the sound.
		static PlatformEventSound* CreateEventSound( lua_State* L );

		// A media path at index: the string itself when media.RemoteSource follows it,
		// else the file it names in the system directory that may follow it. Answers the
		// index after the path's arguments.
		static int ToMediaPath( lua_State* L, int index, String& path, bool& isRemote );
};

} // namespace Rtt

#endif // _Rtt_LuaLibMedia_H__
