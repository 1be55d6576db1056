// The process-wide logging switch. Logging starts enabled; while it is disabled the
// engine's log function prints nothing.
#ifndef _Rtt_LogSwitch_H__
#define _Rtt_LogSwitch_H__

void Rtt_LogEnable();
void Rtt_LogDisable();
bool Rtt_LogIsEnabled();

#endif // _Rtt_LogSwitch_H__
