/*
 * Passes its identity to the base axis and adds nothing.
 */
#include "Rtt_AppleInputAxis.h"

namespace Rtt
{

AppleInputAxis::AppleInputAxis( const AxisIdentity& identity )
:	GameInputAxis( identity )
{
}

AppleInputAxis::~AppleInputAxis()
{
}

} // namespace Rtt
