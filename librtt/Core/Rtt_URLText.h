// What a URL may hold before it is handed to another program (the desktop's opener): the
// program, and whoever reads what it shows or logs, must see the URL the game gave, whole.
#ifndef _Rtt_URLText_H__
#define _Rtt_URLText_H__

#include <cstddef>

namespace Rtt
{

// The longest URL handed on, in bytes.
const size_t kMaxURLBytes = 32 * 1024;

// Whether the code point moves the text around it where it is shown, so that what is read
// is not what was written: the bidirectional marks, embeddings, overrides and isolates
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph
// separators (U+2028, U+2029), which a terminal or a viewer may break a line at.
bool IsTextDirectionControl( unsigned long code );

// Why the text of length bytes is no URL to hand on, or null when it may be: it is longer
// than kMaxURLBytes, is not UTF-8, or holds a NUL, a control character (C0, DEL, C1 such as
// U+0085) or a character that reorders text (IsTextDirectionControl).
const char* URLTextRefusal( const char* text, size_t length );

} // namespace Rtt

#endif // _Rtt_URLText_H__
