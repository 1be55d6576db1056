// The one lookup that turns a font name, an optional directory and a size into a system
// font object: an installed font of that name, else a font file of that name (as given,
// or with ".ttf", ".otf" or ".ttc") in the directory, registered for the process when
// needed; else the system font, with a warning. The font files shipped in the directory are
// installed for the process on its first lookup, as an app's own fonts are, so that they
// are also found by their font names.
#ifndef _Rtt_AppleFontLookup_H__
#define _Rtt_AppleFontLookup_H__

#include "platform/host/modules/Rtt_HostText.h"

namespace Rtt
{

class AppleFontLookup
{
	public:
		// Null only without the text module. directory null: no file is looked for.
		static MHostText::FontRef Find( const char* name, const char* directory, float size );
};

} // namespace Rtt

#endif // _Rtt_AppleFontLookup_H__
