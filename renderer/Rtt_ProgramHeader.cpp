/*
 * Turns precision settings into the define block that goes before shader source. Names are looked
 * up in tables whose order matches the enums, so an index found by name can be used directly as a
 * type or precision. The stored precisions shape only the ES text; the desktop texts are fixed.
 */
#include "renderer/Rtt_ProgramHeader.h"

#include <cstdio>
#include <cstring>

namespace Rtt
{

namespace
{

// Must keep the order of the Type enum, since the position found here is returned as the type.
const char* const kTypeNames[ProgramHeader::kNumTypes] =
{
	"P_DEFAULT", "P_RANDOM", "P_POSITION", "P_NORMAL", "P_UV", "P_COLOR"
};

const char* const kPrecisionNames[ProgramHeader::kNumPrecisions] = { "lowp", "mediump", "highp" };

// Defines the qualifiers and the P_ names as empty, so they vanish from desktop shaders.
const char kDesktopDefines[] =
	"\n\n#define lowp\n#define mediump\n#define highp\n\n"
	"#define P_DEFAULT\n#define P_RANDOM\n#define P_POSITION\n#define P_NORMAL\n#define P_UV\n#define P_COLOR\n\n";

int Find( const char* name, const char* const* names, int count )
{
	if ( name )
	{
		for ( int i = 0; i < count; ++i )
		{
			if ( 0 == strcmp( name, names[i] ) )
			{
				return i;
			}
		}
	}
	return -1;
}

} // anonymous namespace

int ProgramHeader::TypeForString( const char* name )
{
	return Find( name, kTypeNames, kNumTypes );
}

int ProgramHeader::PrecisionForString( const char* name )
{
	return Find( name, kPrecisionNames, kNumPrecisions );
}

const char* ProgramHeader::StringForPrecision( int precision )
{
	return ( precision >= 0 && precision < kNumPrecisions ) ? kPrecisionNames[precision] : nullptr;
}

ProgramHeader::ProgramHeader()
{
	fPrecisions[kDefault] = kHigh;
	fPrecisions[kRandom] = kHigh;
	fPrecisions[kPosition] = kMedium;
	fPrecisions[kNormal] = kMedium;
	fPrecisions[kUV] = kMedium;
	fPrecisions[kColor] = kLow;
}

void ProgramHeader::SetPrecision( int type, int precision )
{
	// This check keeps each stored value a valid index into kPrecisionNames, which
	// CopyHeaderSource uses unchecked.
	if ( type >= 0 && type < kNumTypes && precision >= 0 && precision < kNumPrecisions )
	{
		fPrecisions[type] = uint8_t( precision );
	}
}

void ProgramHeader::SetPrecision( int precision )
{
	for ( int type = 0; type < kNumTypes; ++type )
	{
		SetPrecision( type, precision );
	}
}

void ProgramHeader::CopyHeaderSource( Program::Language language, char* buffer, size_t size ) const
{
	if ( ! buffer || 0 == size )
	{
		return;
	}
	switch ( language )
	{
		case Program::kLanguage110:
			// GLSL allows only white space and comments before #version, so it opens the text.
			snprintf( buffer, size, "#version 110%s", kDesktopDefines );
			break;
		case Program::kLanguage450:
			snprintf( buffer, size, "#version 450%s", kDesktopDefines );
			break;
		// Takes ES and also any value outside the enum. With the constructor's settings the first
		// define reads P_DEFAULT highp and the last P_COLOR lowp.
		default:
			snprintf( buffer, size,
				"\n#define P_DEFAULT\t%s\n#define P_RANDOM\t%s\n#define P_POSITION\t%s\n"
				"#define P_NORMAL\t%s\n#define P_UV\t\t%s\n#define P_COLOR\t%s\n\n",
				kPrecisionNames[fPrecisions[kDefault]], kPrecisionNames[fPrecisions[kRandom]],
				kPrecisionNames[fPrecisions[kPosition]], kPrecisionNames[fPrecisions[kNormal]],
				kPrecisionNames[fPrecisions[kUV]], kPrecisionNames[fPrecisions[kColor]] );
			break;
	}
}

} // namespace Rtt
