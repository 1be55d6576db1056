/*
 * Converts between orientation values, their Lua names and angles in degrees. The four interface
 * orientations are numbered 1 to 4 in quarter-turn order, so the difference of two values is a
 * number of quarter turns. The rotation functions depend on that numbering.
 */
#include "Events/Rtt_DeviceOrientation.h"

#include "Core/Rtt_String.h"

#include <cstdlib>

namespace Rtt
{

const char*
DeviceOrientation::StringForType( int type )
{
	// Indexed by Type, so the order must follow the enum.
	static const char* kNames[] =
	{
		"unknown", "portrait", "landscapeRight", "portraitUpsideDown", "landscapeLeft", "faceUp", "faceDown"
	};
	// The range check keeps the index inside the array; 0 takes the fallback, which has the same
	// name.
	return ( type > kUnknown && type < kNumTypes ) ? kNames[type] : kNames[kUnknown];
}

DeviceOrientation::Type
DeviceOrientation::TypeForString( const char* name )
{
	static const struct { const char* name; Type type; } kTypes[] =
	{
		{ "portrait", kUpright },
		{ "landscapeLeft", kSidewaysLeft },
		{ "portraitUpsideDown", kUpsideDown },
		{ "landscape", kSidewaysRight },
		{ "landscapeRight", kSidewaysRight },
		{ "faceUp", kFaceUp },
		{ "faceDown", kFaceDown },
	};
	if ( name )
	{
		for ( const auto& t : kTypes )
		{
			if ( 0 == Rtt_StringCompareNoCase( name, t.name ) ) { return t.type; }
		}
	}
	return kUnknown;
}

int
DeviceOrientation::CalculateRotation( int from, int to )
{
	if ( ! IsInterfaceOrientation( from ) || ! IsInterfaceOrientation( to ) ) { return 0; }

	// Ranges from -3 to 3. Going from 1 to 4 gives 3, which is one step back, so -90 rather than
	// 270.
	int d = to - from;
	switch ( d )
	{
		case 3: return -90;
		case -3: return 90;
		default: return d * 90; // d is -2..2
	}
}

DeviceOrientation::Type
DeviceOrientation::TypeForAngle( int degrees )
{
	switch ( degrees )
	{
		case 90: case -270: return kSidewaysRight;
		case 270: case -90: return kSidewaysLeft;
		case 180: case -180: return kUpsideDown;
		default: return kUpright;
	}
}

int
DeviceOrientation::AngleForType( int type )
{
	switch ( type )
	{
		case kSidewaysRight: return 90;
		case kUpsideDown: return 180;
		case kSidewaysLeft: return 270;
		default: return 0;
	}
}

DeviceOrientation::Type
DeviceOrientation::TypeForRotation( int from, int to )
{
	if ( ! IsInterfaceOrientation( from ) || ! IsInterfaceOrientation( to ) ) { return kUpright; }

	int d = to - from;
	switch ( d )
	{
		// Same wrap as in CalculateRotation: three steps forward equal -90, which TypeForAngle
		// also maps to kSidewaysLeft.
		case 3: return kSidewaysLeft;
		case -3: return kSidewaysRight;
		case 0: return kUpright;
		default: return TypeForAngle( d * 90 );
	}
}

bool
DeviceOrientation::IsUpsideDown( int degrees )
{
	return 180 == abs( degrees );
}

bool
DeviceOrientation::IsUpright( int degrees )
{
	return 0 == degrees || 360 == abs( degrees );
}

} // namespace Rtt
