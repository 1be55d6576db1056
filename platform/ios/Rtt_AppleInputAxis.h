// An axis of a game controller: the model's axis as it is (raw values -1..1, normalised
// as the base does).
#ifndef _Rtt_AppleInputAxis_H__
#define _Rtt_AppleInputAxis_H__

#include "Input/Rtt_GameInputAxis.h"

namespace Rtt
{

class AppleInputAxis : public GameInputAxis
{
	public:
		explicit AppleInputAxis( const AxisIdentity& identity );
		~AppleInputAxis() override;
};

} // namespace Rtt

#endif // _Rtt_AppleInputAxis_H__
