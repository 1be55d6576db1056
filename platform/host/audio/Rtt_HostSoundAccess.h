// What a window run's sound and microphone need of the machine once the game is confined:
// the sound library opens its device at the first sound, inside the game's root, which holds
// nothing of the user's runtime folder or home. On a desktop the device is the sound server
// (PulseAudio, or PipeWire's PulseAudio socket): its socket and, where the server asks for
// one, the user's cookie are bound into the game's root and allowed, and the server's client
// is pointed at the socket through its own variable (PULSE_SERVER), so that it does not look
// for the runtime folder (which it would try to make its own, and complain). A machine
// without a server plays through ALSA: its device nodes, its driver's /proc entries and the
// user's ALSA settings are allowed instead.
#ifndef _Rtt_HostSoundAccess_H__
#define _Rtt_HostSoundAccess_H__

#include <string>
#include <vector>

namespace Rtt
{

class HostConfinement;

class HostSoundAccess
{
	public:
		// At start-up, while the process runs one thread (HostEnvironment): for a run that
		// opens the machine's sound devices (a window), finds the sound server's socket as the
		// server's client would and names it in the client's variable; for any other run
		// forgets what an earlier call found.
		static void PrepareEnvironment( bool usesDevices );

		// Allows what PrepareEnvironment found: the server's sockets and the cookies there now,
		// else the ALSA device nodes and settings. Nothing for a run that opens no device.
		static void AllowIn( HostConfinement& confinement );

		// The local sockets (paths) named by a server list as the server's client reads it
		// (PULSE_SERVER: servers separated by spaces, each "unix:PATH" or "PATH" for a local
		// one, maybe after a "{machine}" prefix; network servers need no file).
		static std::vector< std::string > LocalSockets( const std::string& servers );
};

} // namespace Rtt

#endif // _Rtt_HostSoundAccess_H__
