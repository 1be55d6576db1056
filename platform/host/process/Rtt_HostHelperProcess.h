#ifndef _Rtt_HostHelperProcess_H__
#define _Rtt_HostHelperProcess_H__

#include <sys/types.h>

namespace Rtt
{

// Forks a helper process joined to lumora by a socket pair, before the game is confined.
// In the helper it answers 0 with socket set to the helper's end, every other descriptor
// above standard error closed, Ctrl-C, hang-ups and broken pipes ignored (the helper ends
// when lumora closes its end) and no signal blocked. In lumora it answers the helper's
// process id with socket set to lumora's end; -1 when the pair or the fork failed.
pid_t ForkHelperProcess( int& socket );

// The same over a pair made beforehand (socketpair, close-on-exec): the helper gets
// helperEnd, and every other descriptor is closed in it. In lumora it answers the helper's
// process id (or -1) and leaves both ends to the caller.
pid_t ForkHelperProcessWith( int helperEnd );

} // namespace Rtt

#endif // _Rtt_HostHelperProcess_H__
