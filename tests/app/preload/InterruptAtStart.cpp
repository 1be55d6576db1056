// A library that, preloaded into a program, sends it SIGINT when the loader runs the
// libraries' constructors: after the program's first instructions, before its own start-up
// code and its main. The signal tests check that lumora answers a Ctrl-C that early as it
// answers a later one.
#include <csignal>

namespace
{

__attribute__(( constructor )) void
InterruptAtStart()
{
	raise( SIGINT );
}

} // namespace
