/*
 * Keeps the logging switch in one file-local flag that starts true.
 */
#include "Core/Rtt_LogSwitch.h"

namespace
{

bool sLogEnabled = true;

} // namespace

void Rtt_LogEnable()
{
	sLogEnabled = true;
}

void Rtt_LogDisable()
{
	sLogEnabled = false;
}

bool Rtt_LogIsEnabled()
{
	return sLogEnabled;
}
