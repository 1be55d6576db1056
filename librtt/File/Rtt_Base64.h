// Base64 (the standard alphabet of RFC 4648) to and from malloc'd buffers.
#ifndef _Rtt_Base64_H__
#define _Rtt_Base64_H__

#include <cstddef>
#include <string>
#include <vector>

// Length value meaning "the text is NUL-terminated: measure it".
constexpr size_t kRtt_Base64MeasureLength = (size_t)-1;

// Decodes text, skipping every byte outside the alphabet ("=", white space, bytes >= 0x80).
// A trailing group of two or three characters gives one or two bytes; one character gives
// nothing. Answers a buffer to free() (null when it cannot be allocated) and stores the byte
// count through outLength when given.
void* Rtt_NewBase64Decode( const char* text, size_t length, size_t* outLength );

// Encodes bytes with "=" padding. With lineBreaks, lines hold 64 characters and are separated
// by "\r\n" (none after the last). Answers NUL-terminated text to free() (null when it cannot
// be allocated) and stores its length without the NUL through outLength when given.
char* Rtt_NewBase64Encode( const void* bytes, size_t length, bool lineBreaks, size_t* outLength );

// The same as owned values: decodes a string's bytes; encodes on one line unless asked
// for line breaks.
std::vector<unsigned char> Rtt_DataFromBase64String( const std::string& text );
std::string Rtt_Base64EncodedString( const void* bytes, size_t length, bool lineBreaks = false );

#endif // _Rtt_Base64_H__
