// The launcher: a small process forked from lumora before the game is confined, which does
// for the confined game the few things it may not do itself. It trusts no request: it
// takes only fixed ones and checks each itself, their arguments passed as a list (no shell
// reads them):
// - open a URL: the desktop's opener (xdg-open) is started with the URL as its one
//   argument, when the URL is one the host opens (http, https, mailto without files to
//   attach) and the run has a window;
// - compose a mail (in a window): the desktop's mail composer (xdg-email) is started with
//   the fields (recipients, copies, subject, body), each value a separate argument; the
//   attachments are files the confined game opened itself and passed with the request,
//   copied into a folder of the launcher's own for the composer: the launcher opens no
//   path the game names;
// - open nothing more: URLs and mails are refused from then on (a run that asked for a
//   window and got none);
// - save frame N: the pixels are written as a PNG file to the N-th path the command line
//   named (--capture), the host's file, not the game's;
// - select a file: zenity's file selection (photos or videos) is started by a child of
//   the launcher, in the folder the game opened and passed with the request, which hands
//   lumora the chosen path with that file open for reading (the confined game can read
//   nothing else outside its folders); lumora waits for it on a worker while frames go
//   on, and ends the dialog by closing its end (the end of the run);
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
		// Makes lumora's channel to the launcher, which requests go to from then on (they
		// wait there until the launcher runs). framePaths: the files that "save frame"
		// writes; removedAtEnd: a folder the launcher removes when it finishes ("" for none);
		// windowed: whether it may open URLs and mails at all (never for a headless run).
		// Answers whether the channel was made.
		static bool Prepare( const std::vector< std::string >& framePaths, const std::string& removedAtEnd, bool windowed );
		// Starts the launcher (lumora started again, HostSelfSpawn) on the prepared channel, in
		// the process the launcher is to be a child of (lumora's), before the game is
		// confined. Answers whether it started.
		static bool Spawn();
		// In main, before anything else: where this program is the launcher Spawn started,
		// serves lumora's requests and ends (removeTree removes the folder at the end);
		// anything else returns at once.
		static void RunIfAsked( bool ( *removeTree )( const char* ) );

		static bool IsRunning();

		// Asks the launcher to open the URL; answers whether the opener started.
		static bool OpenURL( const std::string& url );
		// Asks the launcher to start the mail composer with the fields ("to", "cc", "bcc",
		// "subject", "body" with their values) and the attachments (a file name each, with
		// the file open for reading, which is passed to the launcher and closed here);
		// answers whether it started, else why not in outError (may be empty). A mail
		// attaches at most 16 files of 64 MiB together, and a run's mails 256 MiB; the
		// launcher's copies stay until a later run removes them (a composer may read them
		// after this run ended).
		static bool ComposeMail( const std::vector< std::pair< std::string, std::string > >& fields,
			const std::vector< std::pair< std::string, int > >& attachments, std::string& outError );
		// Has the launcher refuse URLs and mails from now on.
		static void OpenNothing();

		// Asks the launcher to write bottom-up RGBA pixels as the index-th frame file.
		static bool SaveFrame( size_t index, int width, int height, const std::vector< U8 >& rgba, std::string& outError );

		// Asks the launcher to start zenity's file selection (kind 0 photos, 1 videos) in the
		// folder open as folder (a directory the game opened; -1: where zenity likes; passed
		// to the launcher, the caller keeps it); answers a socket that, when the dialog
		// closes, gives the chosen path with the chosen file open for reading
		// (ReceiveWithFd), or nothing when it was cancelled; -1 when the selection could not
		// be started. Closing the socket before the answer ends the dialog.
		static int SelectFile( int kind, int folder );
		// One message of the socket fd into data (outSize: its bytes) and the descriptor it
		// carried, or -1.
		static int ReceiveWithFd( int fd, void* data, size_t size, size_t& outSize );
		// Has the launcher do its end work and waits for it to end; false when no launcher
		// did it (none was started): the caller does it. Only system calls that are safe
		// in a signal handler.
		static bool Finish();
		// In a process forked after Prepare (the game's, in its process namespace): the
		// launcher is another process's child, which waits for it; Finish does not.
		static void Disown();
		// lumora's end of the channel to the launcher (-1: none).
		static int Channel();
};

} // namespace Rtt

#endif // _Rtt_HostLauncher_H__
