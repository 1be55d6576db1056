// Opens URLs on this machine: only http, https and mailto URLs, handed to the desktop's
// opener as one argument (no shell reads them). Off until enabled: headless runs open
// nothing.
#ifndef _Rtt_HostURLOpener_H__
#define _Rtt_HostURLOpener_H__

#include <functional>
#include <string>

namespace Rtt
{

class HostURLOpener
{
	public:
		// Starts the program that opens the URL; answers whether it started.
		typedef std::function< bool( const std::string& url ) > Launcher;

	public:
		HostURLOpener();

		void SetEnabled( bool enabled ) { fEnabled = enabled; }
		bool IsEnabled() const { return fEnabled; }

		// Replaces the launcher (tests); null restores the desktop's opener.
		void SetLauncher( const Launcher& launcher ) { fLauncher = launcher; }

		// Whether the text is a URL: a scheme, a colon, and no spaces, control characters
		// or characters that URLs never hold unescaped, nothing URLTextRefusal refuses. The
		// scheme goes to outScheme, lowercased.
		static bool Parse( const char* text, std::string& outScheme );

		// Whether URLs of the scheme may be opened.
		static bool IsAllowedScheme( const std::string& scheme );

		// Whether the URL is one the host opens: a URL of an allowed scheme, and for mailto
		// one that Mailto takes.
		static bool IsAllowedURL( const char* url );

		// Whether the text is one mail address: a local part, '@', a domain, and nothing a
		// URL or a mail program would read as more (no '?', '&', ';', ':', ',', quotes,
		// angle brackets, spaces or control characters, no leading '-').
		static bool IsMailAddress( const std::string& text );

		// The mailto URL rebuilt from its checked fields, so that a mail program never reads
		// more than a mail's addresses and texts (never a file to attach): the addresses
		// before '?' and the fields after it (split on '&', names percent-decoded and
		// compared without case) are decoded; only to, cc, bcc, subject and body are taken,
		// every address must be one (IsMailAddress), and the answer is "mailto:" with the
		// addresses and those fields, each value percent-encoded. False, with the reason in
		// outError, for any other field, an address that is none or a broken escape.
		static bool RebuildMailto( const char* url, std::string& out, std::string& outError );

		// The URL as it is handed on: a mailto URL rebuilt (RebuildMailto), another URL as
		// it is; empty when IsAllowedURL refuses it.
		static std::string Normalize( const char* url );

		// Whether a program that opens URLs is there: the desktop's opener (xdg-open) on the
		// search path, or the launcher a test set.
		bool HasProgram() const;

		// Whether the desktop's program (xdg-open or xdg-email, which the launcher starts) is
		// in an absolute folder of the search path. Both are looked for once, at the first
		// call: make it before the game's root is built (HostProcessNamespace::BuildRoot),
		// which holds none of those folders.
		static bool DesktopProgramIsOnPath( const char* name );

		// Whether this opener would open the URL (enabled, a URL, an allowed scheme, a
		// program to open it).
		bool CanOpen( const char* url ) const;

		// Opens the URL when CanOpen; answers whether the opener started (it is not waited for).
		bool Open( const char* url ) const;

	private:
		static bool LaunchDesktopOpener( const std::string& url );

	private:
		bool fEnabled;
		Launcher fLauncher;
};

} // namespace Rtt

#endif // _Rtt_HostURLOpener_H__
