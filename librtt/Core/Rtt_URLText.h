// What a URL may hold before it is handed to another program (the desktop's opener): the
// program, and whoever reads what it shows or logs, must see the URL the game gave, whole.
#ifndef _Rtt_URLText_H__
#define _Rtt_URLText_H__

#include <cstddef>

namespace Rtt
{

// The longest URL handed on, in bytes.
const size_t kMaxURLBytes = 32 * 1024;

// Why the text of length bytes is no URL to hand on, or null when it may be: it is longer
// than kMaxURLBytes, is not UTF-8, or holds a NUL, a control character (C0, DEL, C1 such as
// U+0085) or a character that reorders or hides text (U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069).
const char* URLTextRefusal( const char* text, size_t length );

} // namespace Rtt

#endif // _Rtt_URLText_H__
