/*
 * Gives the field keys and event names of these events as C strings, one function each, so callers
 * share one spelling. They are string literals: pointers stay valid for the whole run and must not
 * be freed.
 */
#include "Events/Rtt_LumoraEvent.h"

const char* LumoraEventNameKey( void ) { return "name"; }
const char* LumoraEventProviderKey( void ) { return "provider"; }
const char* LumoraEventPhaseKey( void ) { return "phase"; }
const char* LumoraEventTypeKey( void ) { return "type"; }
const char* LumoraEventResponseKey( void ) { return "response"; }
const char* LumoraEventIsErrorKey( void ) { return "isError"; }
const char* LumoraEventErrorCodeKey( void ) { return "errorCode"; }
const char* LumoraEventDataKey( void ) { return "data"; }
const char* LumoraEventAdsRequestName( void ) { return "adsRequest"; }
const char* LumoraEventGameNetworkName( void ) { return "gameNetwork"; }
const char* LumoraEventPopupName( void ) { return "popup"; }
