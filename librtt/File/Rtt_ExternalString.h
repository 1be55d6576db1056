// String helpers for text that comes from outside the engine (system calls, files, peers).
#ifndef _Rtt_ExternalString_H__
#define _Rtt_ExternalString_H__

#include <string>

// UTF-8 text from bytes of unknown encoding: null gives "", valid UTF-8 is kept as it is,
// anything else is read as Mac OS Roman (which gives every byte a character).
std::string Rtt_StringWithExternalString( const char* text );

// True when text holds part as a substring. An empty part is never found.
bool Rtt_StringContains( const std::string& text, const std::string& part );

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool Rtt_IsValidUTF8( const char* text, size_t length );

#endif // _Rtt_ExternalString_H__
