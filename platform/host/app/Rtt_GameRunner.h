// `lumora [run]`: runs a bundle on the host platform. Headless runs use a virtual clock:
// every frame advances exactly 1000/fps milliseconds, so runs are reproducible. The game's
// print and the engine's log go to standard output.
#ifndef _Rtt_GameRunner_H__
#define _Rtt_GameRunner_H__

#include <string>
#include <utility>
#include <vector>

namespace Rtt
{

class GameRunner
{
	public:
		// Exit statuses.
		enum
		{
			kOk = 0,
			kLuaError = 1, // a Lua error went unhandled
			kUsage = 2,
			kLoadFailure = 3, // the application failed to load
			kUnwritten = 4 // changes of the simulated services could not be written
		};

		struct Options
		{
			bool headless = false;
			long frames = -1; // stop after this many frames; -1: run until the game exits
			std::string sandbox; // root of the writable directories; "" for the default
			// Surface pixels; 0 x 0: the content size of the configuration, else 320 x 480.
			int width = 0;
			int height = 0;
			// (frame, PNG path): the frame is saved after it is drawn.
			std::vector< std::pair< long, std::string > > captures;
			// Timed input events (JSON Lines), applied at the start of the frames they name.
			std::string script;
			// The sound the game played, written as a WAV file ("" for none).
			std::string audioOut;
			// The URL the application is launched with: the game's launch arguments hold it
			// as "url", and when the application's properties list its scheme the game also
			// gets "applicationOpen".
			std::string url;
			// Test runs: require "lumora.services" gives the control module of the simulated
			// services.
			bool serviceControl = false;
			// Why the game folder's config.lua did not compile ("" when it did, or has none):
			// reported as a syntax error when the configuration would run.
			std::string configError;
		};

	public:
		// bundle: a directory holding resource.lumora-archive; appId names the default sandbox.
		// A run that reached its frames ends the process through the run's ending
		// (Teardown::End) with its status, whichever way it ends; Run answers the status
		// only of a run that did not (a usage error, a load failure), for its caller to end
		// with through Teardown::End too.
		static int Run( const std::string& bundle, const std::string& appId, const Options& options );
};

} // namespace Rtt

#endif // _Rtt_GameRunner_H__
