// Unicode services of this machine.
#ifndef _Rtt_HostUnicode_H__
#define _Rtt_HostUnicode_H__

#include <string>

namespace Rtt
{

class HostUnicode
{
	public:
		// The compatibility decomposition (NFKD) of UTF-8 text; text that is not valid UTF-8
		// is answered unchanged.
		static std::string DecomposeCompatibility( const std::string& text );
};

} // namespace Rtt

#endif // _Rtt_HostUnicode_H__
