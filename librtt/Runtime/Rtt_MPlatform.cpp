#include "Runtime/Rtt_MPlatform.h"

#include "Core/Rtt_Time.h"

namespace Rtt
{

U64
MPlatform::GetAbsoluteTime() const
{
	return Rtt_GetAbsoluteTime();
}

} // namespace Rtt
