#ifndef _Rtt_HostSdlModule_H__
#define _Rtt_HostSdlModule_H__

#include "platform/host/modules/Rtt_HostSdl.h"

#include <string>

namespace Rtt
{

// SDL through the window module, opened by the first window or game controller: a headless
// run that attaches none never loads it.
namespace HostSdlModule
{
	// The functions, opening the module on first use; null, with the reason in outError,
	// when it cannot be opened.
	const HostSdl* Open( std::string& outError );
	// Whether Open succeeded in this process.
	bool IsOpen();
}

// The functions, for code that runs only once Open succeeded (a window or controllers open).
const HostSdl& Sdl();

} // namespace Rtt

#endif // _Rtt_HostSdlModule_H__
