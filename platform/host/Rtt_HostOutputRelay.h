// Relays the game's standard output and error to lumora's where those are terminals: the
// game's process writes into pipes, and a small process of lumora's (outside the game's
// namespace, started by the keeper, HostProcessNamespace) copies what comes to the terminal
// with every control character but line feed and tab shown as \xHH (an escape as \x1b),
// also the C1 controls (U+0080 to U+009F) in UTF-8. So the game holds no descriptor of the
// user's terminal and sends it no sequence (a clipboard write, a window title, a changed
// mode). Output that is a file or a pipe gets the game's bytes as they are, written by the
// game's process itself.
#ifndef _Rtt_HostOutputRelay_H__
#define _Rtt_HostOutputRelay_H__

#include <cstddef>
#include <string>

namespace Rtt
{

class HostOutputRelay
{
	public:
		// In the keeper, while it runs one thread and before it makes the game's namespace: a
		// pipe for each of standard output and error that is a terminal, and the relay's
		// process. Answers whether there is any.
		static bool Prepare();

		// In the game's process, just forked: its standard output and error that are
		// terminals become the pipes; its output stays line by line, and the log still
		// writes for a terminal.
		static void UseInGame();

		// In the keeper, just after the fork: gives up the game's ends of the pipes.
		static void CloseGameEnds();

		// In the keeper, once every process that held the game's ends is gone (or the game
		// runs in its own process after all: nothing is relayed): waits until the relay
		// wrote what is left and ended.
		static void Finish();

		// Appends the bytes to out with the control characters escaped. carry holds a byte
		// that a piece ended with and that may begin a C1 control with the next piece's
		// first (-1: none); at the end of the text, Escape( nullptr, 0, ... ) writes it.
		static void Escape( const char* bytes, size_t length, std::string& out, int& carry );
};

} // namespace Rtt

#endif // _Rtt_HostOutputRelay_H__
