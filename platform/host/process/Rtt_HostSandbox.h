// The application's writable folders on this machine: one root per application (under the
// XDG data directory, or a root given on the command line) laid out as a device sandbox:
// Documents, Library/Caches, Library/Application Support, Library/Preferences and tmp.
// Documents, Library/Caches and tmp always exist on a device, so they are made on first
// use here; Application Support is left to its caller, which makes it itself.
//
// What lumora opens or makes beneath the root goes there without following a symbolic link
// (a game may leave links in its folders for a later run to follow, before the run is
// confined): through HostSandboxFiles, and a link on the way is refused with one warning. The root itself is the user's (a --sandbox path or the data
// directory) and may be a link.
#ifndef _Rtt_HostSandbox_H__
#define _Rtt_HostSandbox_H__

#include <string>

namespace Rtt
{

class HostSandbox
{
	public:
		// root: the sandbox directory; null or empty: no sandbox (every folder is "").
		explicit HostSandbox( const char* root );

		void SetRoot( const char* root );
		const std::string& GetRoot() const { return fRoot; }
		bool IsSet() const { return ! fRoot.empty(); }

		// Each "" without a sandbox, when the folder cannot be made, or when a symbolic link is on
		// its way beneath the root.
		std::string DocumentsDirectory() const;
		std::string CachesDirectory() const;
		std::string TemporaryDirectory() const;
		std::string PreferencesDirectory() const;
		// Not made here.
		std::string ApplicationSupportDirectory() const;

		// The default root of an application: $XDG_DATA_HOME/lumora/APPID, else
		// $HOME/.local/share/lumora/APPID; "" when neither is an absolute path.
		static std::string DefaultRoot( const std::string& appId );

		// The path without trailing slashes ("/" stays); null gives "".
		static std::string TrimTrailingSlashes( const char* path );

		// Makes the directory and its missing parents. Answers 0, or the errno of the
		// failure (ENOTDIR when something else is in the way).
		static int MakeDirectories( const std::string& path );

		// Holds the sandbox at root for the rest of the process's life (a lock on the root
		// folder itself, which the game cannot remove or replace), so that a second run on it
		// cannot mix its state files with this run's. Answers false when another process holds
		// it, with that process's id in holder (0 when unknown), or when the lock cannot be made
		// (holder 0, error the errno, and problem what stopped it where that says more than
		// the errno). Closed on exec: only this process and its forks hold it. The holder's id
		// is noted in the root's ".lumora-run", which only names it: removing or changing the
		// note frees nothing. Where folders take no lock (NFS), the lock is on a file in the
		// root, ".lumora-lock" (LockFile), which every path to the folder meets: a link, a bind
		// mount, the folder renamed; what the game leaves in its sandbox never stops a later
		// run. A read-only sandbox there holds nothing: its run writes nothing. When the process named as holder is gone (a killed run whose game process is
		// still ending), the lock is waited for, five seconds at most.
		static bool Hold( const std::string& root, long& holder, int& error, std::string& problem );
		// The descriptor that holds the sandbox (-1: none): the game's process keeps it, so
		// that the sandbox stays held while anything of the run may still write there.
		static int HoldingDescriptor();
		// The path of the file that holds the sandbox where its folder takes no lock ("" when
		// the folder itself is locked, or nothing is held): the game's root binds it read-only
		// over itself, so that the game cannot remove or replace it.
		static const std::string& LockFile();

		// Reads the regular file at relative (a path beneath the root without "." or ".."
		// names) into content, following no symbolic link beneath the root. Answers 0, or
		// the errno of the failure: ENOENT when there is no such file (or no sandbox), ELOOP
		// when a symbolic link is on the way (reported once with a warning), EINVAL when it
		// is not a regular file, EFBIG when it holds more than limit bytes.
		int ReadFile( const std::string& relative, std::string& content, size_t limit ) const;

		// The Documents folder's descriptor (made when missing), or -1 with errno.
		int OpenDocuments() const;

	private:
		std::string Folder( const char* relative, bool make ) const;
		// Opens the folder at relative beneath the root (making the missing ones when make is
		// set) without following a symbolic link; answers its descriptor, or -1 with errno.
		int OpenFolder( const std::string& relative, bool make ) const;

	private:
		std::string fRoot;
};

} // namespace Rtt

#endif // _Rtt_HostSandbox_H__
