// The application's properties on this host: the table settings.iphone.plist of the
// bundle's build.settings, as a native dictionary (empty when the file or the table is
// missing, or the file fails). The file runs in a private Lua state with the base, string,
// table and math libraries, and a bounded number of instructions.
#ifndef _Rtt_AppProperties_H__
#define _Rtt_AppProperties_H__

#include "Lua/Rtt_NativeValue.h"

#include <string>

namespace Rtt
{

NativeValue ReadAppProperties( const std::string& bundle );

} // namespace Rtt

#endif // _Rtt_AppProperties_H__
