/*
 * Translates key codes to names and back through one table of runs, each a first code plus an
 * array of names in code order. Looking up a code finds the run that contains it and indexes by
 * the distance from its start; looking up a name scans the runs in table order. The table is
 * constant, so calls share no changing state.
 */
#include "Rtt_AppleKeyServices.h"

#include <cstring>

namespace Rtt
{

namespace
{

// The named codes in runs of consecutive codes; codes between runs have no name.
struct KeyRun
{
	U16 first;
	const char* const* names;
	U16 count;
};

const char* const kLetters[] = { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q",
	"r", "s", "t", "u", "v", "w", "x", "y", "z" };
// "0" stands last because its code follows that of "9": 30 + 9 = 39.
const char* const kDigits[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0" };
const char* const kEditing[] = { "enter", "escape", "deleteBack", "tab", "space", "-", "=", "[", "]", "\\" };
const char* const kPunctuation[] = { ";", "'", "`", ",", ".", "/", "capsLock" };
const char* const kFunction[] = { "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12" };
const char* const kNavigation[] = { "insert", "home", "pageUp", "deleteForward", "end", "pageDown", "right", "left",
	"down", "up" };
const char* const kPad[] = { "numLock", "numPad/", "numPad*", "numPad-", "numPad+", "numPadEnter", "numPad1", "numPad2",
	"numPad3", "numPad4", "numPad5", "numPad6", "numPad7", "numPad8", "numPad9", "numPad0", "numPad." };
const char* const kPadEquals[] = { "numPad=" };
const char* const kFunctionHigh[] = { "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20" };
const char* const kMenu[] = { "menu" };
const char* const kVolume[] = { "volumeMute", "volumeUp", "volumeDown" };
const char* const kPadComma[] = { "numPad," };
const char* const kBack[] = { "back" };
const char* const kModifiers[] = { "leftControl", "leftShift", "leftAlt", "leftCommand", "rightControl", "rightShift",
	"rightAlt", "rightCommand" };
const char* const kFn[] = { "function" };

// The count comes from the array's size, so names must be a real array, not a pointer. Lengthening
// an array lengthens its run, which must stay clear of the next: 26 letters from 4 fill 4 to 29,
// and digits start at 30.
#define Rtt_KEY_RUN( first, names ) { first, names, (U16)( sizeof( names ) / sizeof( names[0] ) ) }
const KeyRun kKeyRuns[] =
{
	Rtt_KEY_RUN( 4, kLetters ),
	Rtt_KEY_RUN( 30, kDigits ),
	Rtt_KEY_RUN( 40, kEditing ),
	Rtt_KEY_RUN( 51, kPunctuation ),
	Rtt_KEY_RUN( 58, kFunction ),
	Rtt_KEY_RUN( 73, kNavigation ),
	Rtt_KEY_RUN( 83, kPad ),
	Rtt_KEY_RUN( 103, kPadEquals ),
	Rtt_KEY_RUN( 104, kFunctionHigh ),
	Rtt_KEY_RUN( 118, kMenu ),
	Rtt_KEY_RUN( 127, kVolume ),
	Rtt_KEY_RUN( 133, kPadComma ),
	Rtt_KEY_RUN( 158, kBack ),
	Rtt_KEY_RUN( 224, kModifiers ),
	Rtt_KEY_RUN( 669, kFn ),
};
#undef Rtt_KEY_RUN

} // namespace

const char*
AppleKeyServices::GetNameForKey( U16 keyCode )
{
	for ( const KeyRun& run : kKeyRuns )
	{
		// Code 42 gives kEditing[2], "deleteBack"; code 50 lies between two runs and matches none.
		if ( keyCode >= run.first && keyCode < run.first + run.count ) { return run.names[keyCode - run.first]; }
	}
	return "";
}

U64
AppleKeyServices::GetModifierMaskForKey( U16 )
{
	return 0;
}

U16
AppleKeyServices::GetKeyForName( const char* name )
{
	if ( ! name || ! *name ) { return 0; }
	for ( const KeyRun& run : kKeyRuns )
	{
		for ( U16 i = 0; i < run.count; ++i )
		{
			// The comparison is case-sensitive.
			if ( 0 == strcmp( name, run.names[i] ) ) { return (U16)( run.first + i ); }
		}
	}
	return 0;
}

} // namespace Rtt
