// The engine's side of the text module: opens liblumora_text.so on the first use of fonts or
// text and answers its interface. A module that is missing, cannot be loaded or belongs to
// another build is reported once on stderr; fonts then cannot be made (as when a font cannot
// be loaded) and text is not drawn.
#ifndef _Rtt_HostTextModule_H__
#define _Rtt_HostTextModule_H__

#include <string>

namespace Rtt
{

class MHostText;

namespace HostTextModule
{

// The module; null when it cannot be used.
MHostText* Get();

// The text with what is not UTF-8 replaced by U+FFFD; as given without the module.
std::string ValidUtf8( const std::string& text );

} // namespace HostTextModule

} // namespace Rtt

#endif // _Rtt_HostTextModule_H__
