/* The event-table key names of the exported plug-in interface: plug-ins build their events
   with these. Each returns a static string. */
#ifndef _Rtt_LumoraEvent_H__
#define _Rtt_LumoraEvent_H__

#include "Lua/Rtt_LumoraExport.h"

LUMORA_API const char* LumoraEventNameKey( void );
LUMORA_API const char* LumoraEventProviderKey( void );
LUMORA_API const char* LumoraEventPhaseKey( void );
LUMORA_API const char* LumoraEventTypeKey( void );
LUMORA_API const char* LumoraEventResponseKey( void );
LUMORA_API const char* LumoraEventIsErrorKey( void );
LUMORA_API const char* LumoraEventErrorCodeKey( void );
LUMORA_API const char* LumoraEventDataKey( void );
LUMORA_API const char* LumoraEventAdsRequestName( void );
LUMORA_API const char* LumoraEventGameNetworkName( void );
LUMORA_API const char* LumoraEventPopupName( void );

#endif /* _Rtt_LumoraEvent_H__ */
