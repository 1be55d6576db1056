// Which of the machine's input device nodes a confined game may open: game controllers only,
// the nodes SDL opens as joysticks and game controllers, and their motion sensors. The
// keyboards', mice', touchpads' and every other node of /dev/input stay shut, so a game run
// by root neither reads what is typed on the machine nor injects events.
//
// A node is told by what its device reports to the kernel (the capability bitmaps that
// /sys/class/input shows), as SDL tells a joystick when it has no device manager to ask:
// absolute X and Y axes and a joystick or gamepad button or a joystick's further axis. A
// node that can also type (any key of a keyboard's main block) or point (mouse buttons, touch,
// pen or finger) is no controller, nor is a node that /sys/class/input does not describe.
//
// Where the game has mounts of its own (HostProcessNamespace), its /dev/input is an empty
// folder into which the controllers' nodes are bound, and a small process of lumora's outside
// the game (started by the keeper) keeps it so while the game runs: it binds there each
// controller plugged in, so that SDL finds it as ever, and takes away the node of each one
// unplugged or replaced. A bound node opens by its device's numbers, which the kernel gives
// the next input device plugged in (a keyboard) once the controller is gone. Elsewhere the
// confinement allows the nodes of the controllers there at its start, one by one
// (HostConfinement::AllowSystem): a node made again under the same name is another file,
// which the rules do not allow.
#ifndef _Rtt_HostInputDevices_H__
#define _Rtt_HostInputDevices_H__

#include <sys/types.h>

#include <string>
#include <vector>

namespace Rtt
{

class HostInputDevices
{
	public:
		// A device's capabilities as /sys/class/input/<node>/device/ holds them: the hex
		// words of capabilities/ev, capabilities/key, capabilities/abs and properties, most
		// significant first.
		struct Capabilities
		{
			std::string ev;
			std::string key;
			std::string abs;
			std::string properties;
		};

	public:
		// The controllers' nodes in the folder (/dev/input), full paths, in name order.
		static std::vector< std::string > Controllers( const std::string& folder = "/dev/input" );

		// Whether a device with the capabilities is a joystick or game controller, or a motion
		// sensor (an accelerometer that has no key).
		static bool IsController( const Capabilities& capabilities );

		// In the game's process, in a mount namespace of its own, before it is confined: covers
		// /dev/input with an empty folder of the game's own mounts, binds the controllers'
		// nodes into it and hands the folder over to the hand-over's process. Answers whether
		// /dev/input is covered (IsCovered): everything in it is then a controller's node.
		static bool CoverWithControllers();
		static bool IsCovered();

		// In the keeper, while it runs one thread, before it makes the game's namespaces:
		// PrepareHandOver makes the channel of the process that keeps the game's covered
		// /dev/input holding the machine's controllers, and StartHandOver starts it, outside
		// the game's namespace, before the game's process or after it. HandOverTo tells it
		// the game's process (once forked); EndHandOver ends the process.
		// In the game's process, just forked: KeepInGame keeps its copy of the channel, which
		// CoverWithControllers tells the hand-over through, and which the process keeps
		// (GameChannel, -1: none) until CloseInGame gives it up, before the confinement.
		static void PrepareHandOver();
		static void StartHandOver();
		// In main, before anything else: where this program is the hand-over's process that
		// StartHandOver started (lumora started again, HostSelfSpawn), serves until the
		// keeper ends; anything else returns at once.
		static void RunIfAsked();
		static void HandOverTo( pid_t game );
		static void KeepInGame();
		static int GameChannel();
		static void CloseInGame();
		static void EndHandOver();
};

} // namespace Rtt

#endif // _Rtt_HostInputDevices_H__
