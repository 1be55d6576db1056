// The launcher: a small process forked from lumora before the game is confined, which does
// for the confined game the few things it may not do itself. It takes only fixed requests,
// their arguments passed as a list (no shell reads them):
// - open a URL: the desktop's opener (xdg-open) is started with the URL as its one
//   argument, when the URL is one the host opens (http, https, mailto);
// - compose a mail: the desktop's mail composer (xdg-email) is started with the fields
//   (recipients, copies, subject, body, attachments), each value a separate argument;
// - save frame N: the pixels are written as a PNG file to the N-th path the command line
//   named (--capture), the host's file, not the game's;
// - finish: the work left for the end of the run (removing the private bundle) is done,
//   and the launcher ends. It also ends, after that work, when lumora ends.
#ifndef _Rtt_HostLauncher_H__
#define _Rtt_HostLauncher_H__

#include "Core/Rtt_Types.h"

#include <string>
#include <utility>
#include <vector>

namespace Rtt
{

class HostLauncher
{
	public:
		// Starts the launcher; call it while the process runs one thread. framePaths: the
		// files that "save frame" writes; atEnd (may be null) runs in the launcher when it
		// finishes. Answers whether it started.
		static bool Start( const std::vector< std::string >& framePaths, void ( *atEnd )() );

		static bool IsRunning();

		// Asks the launcher to open the URL; answers whether the opener started.
		static bool OpenURL( const std::string& url );
		// Asks the launcher to start the mail composer with the fields ("to", "cc", "bcc",
		// "subject", "body", "attach" with their values); answers whether it started.
		static bool ComposeMail( const std::vector< std::pair< std::string, std::string > >& fields );

		// Asks the launcher to write bottom-up RGBA pixels as the index-th frame file.
		static bool SaveFrame( size_t index, int width, int height, const std::vector< U8 >& rgba, std::string& outError );

		// Has the launcher do its end work and waits for it to end. Only system calls that
		// are safe in a signal handler.
		static void Finish();
};

} // namespace Rtt

#endif // _Rtt_HostLauncher_H__
