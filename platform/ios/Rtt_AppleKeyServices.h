// Names of keyboard keys by their USB HID keyboard usage codes (the codes hardware
// keyboards report, and SDL's scancodes): letters, digits, editing and navigation keys,
// the keypad, function keys and modifiers. Names do not depend on the modifiers held.
#ifndef _Rtt_AppleKeyServices_H__
#define _Rtt_AppleKeyServices_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class AppleKeyServices
{
	public:
		// The key's name, or "" for a code without one. Never null.
		static const char* GetNameForKey( U16 keyCode );
		// The modifier a key stands for in a mask of modifier flags: keys report their
		// modifiers in the flags of every key event instead, so always 0.
		static U64 GetModifierMaskForKey( U16 keyCode );

		// The code whose name is name, or 0 when no key has that name (null and "" too).
		static U16 GetKeyForName( const char* name );
};

} // namespace Rtt

#endif // _Rtt_AppleKeyServices_H__
