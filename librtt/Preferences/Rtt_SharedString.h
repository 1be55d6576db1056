// The shared string type of the preference and status types: messages, keys and string
// values are held by shared pointers so that copies of results, preferences and values
// share the characters instead of copying them.
#ifndef _Rtt_SharedString_H__
#define _Rtt_SharedString_H__

#include "Core/Rtt_SharedPtr.h"

#include <cstddef>
#include <string>

namespace Rtt
{

typedef SharedPtr<std::string> SharedStringPtr;

// The string that p holds, or null when p holds none (a null pointer or a released one).
inline std::string* SharedStringGet( const SharedStringPtr& p )
{
	return p.IsValid() ? p.Get() : nullptr;
}

// A new shared string holding a copy of length bytes of text.
inline SharedStringPtr SharedStringNew( const char* text, size_t length )
{
	return SharedStringPtr( new std::string( text, length ) );
}

// A new shared string holding a copy of text up to its NUL; null gives an empty string.
inline SharedStringPtr SharedStringNew( const char* text )
{
	return SharedStringPtr( text ? new std::string( text ) : new std::string() );
}

inline SharedStringPtr SharedStringNew()
{
	return SharedStringPtr( new std::string() );
}

} // namespace Rtt

#endif // _Rtt_SharedString_H__
