// Relays the game's standard output and error to lumora's where those are terminals: the
// game's process writes into pipes, and a small process of lumora's (outside the game's
// namespace, started by the keeper, HostProcessNamespace) copies what comes to the terminal
// with every control character but line feed and tab shown as \xHH (an escape as \x1b),
// also the C1 controls (U+0080 to U+009F) in UTF-8, the characters that move the text
// around them (right-to-left overrides, line separators: IsTextDirectionControl), the
// invisible U+FEFF, and every byte that is not part of a valid UTF-8 sequence (a lone 0x9b,
// which a terminal in an 8-bit locale takes for a CSI). Where the locale is not UTF-8, a
// character holding a byte from 0x80 to 0x9f (U+00DD is c3 9d, an 8-bit OSC there) is shown
// escaped whole as well; the locale is the one the C library loads, not the one the settings
// name.
// Each stream is decoded on its own, and a sequence a piece of output ends within waits for
// the rest of it: the terminal gets whole characters only, and each stream's whole lines
// (the start of a line waits a moment for its end), so the two never cut each other's. So the game holds no descriptor
// of the user's terminal and sends it no sequence (a clipboard write, a window title, a
// changed mode). Output that is a file gets the game's bytes as they are through a pipe of its
// own too (one for both streams when they are the same file, which keeps their order): the
// game's /proc/self/fd names no path of the caller's. Output that is a pipe gets the game's
// bytes as they are, written by the game's process itself.
#ifndef _Rtt_HostOutputRelay_H__
#define _Rtt_HostOutputRelay_H__

#include <cstddef>
#include <string>
#include <vector>

namespace Rtt
{

class HostOutputRelay
{
	public:
		// In the keeper, while it runs one thread and before it makes the game's namespace: a
		// pipe for each of standard output and error that is a terminal or a file. Answers
		// whether there is any.
		static bool Prepare();

		// In the keeper, outside the game's namespace (before the game's process starts or
		// after): starts the relay's process on the prepared pipes.
		static void Start();

		// First thing in main: where this program is the relay's process that Start started,
		// relays and ends; anything else returns at once.
		static void RunIfAsked();

		// In the game's process, just forked: its standard output and error that are
		// terminals or files become the pipes; output to a terminal stays line by line, and
		// the log still writes for a terminal.
		static void UseInGame();

		// In the keeper, just after the fork: gives up the game's ends of the pipes.
		static void CloseGameEnds();

		// In the keeper, once every process that held the game's ends is gone (or the game
		// runs in its own process after all: nothing is relayed): waits until the relay
		// wrote what is left and ended.
		static void Finish();

		// The beginning of a UTF-8 sequence that a piece of a stream ended within.
		struct Held
		{
			unsigned char bytes[3];
			unsigned count = 0;
		};

		// Appends one stream's bytes to out as UTF-8 with the control characters and the
		// bytes of no valid sequence escaped, for a terminal that takes UTF-8 (utf8) or one
		// byte a character. held carries an incomplete sequence from one piece of the stream
		// to the next; at the stream's end, Escape( nullptr, 0, ... ) writes what it holds,
		// escaped.
		static void Escape( const char* bytes, size_t length, std::string& out, Held& held, bool utf8 );

		// Sets the process's locale from the user's settings (LC_ALL, else each category's
		// variable, else LANG) as the C library loads them, and answers whether its character
		// set is UTF-8. Settings that name a locale which is not installed leave the C locale:
		// LANG=en_US.UTF-8 where en_US is missing is no UTF-8 terminal. For the relay's own
		// process, whose locale nothing else reads.
		static bool LocaleIsUtf8();
};

} // namespace Rtt

#endif // _Rtt_HostOutputRelay_H__
