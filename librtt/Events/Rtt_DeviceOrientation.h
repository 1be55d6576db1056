// Device orientations and the rotations between them, as the orientation event and the
// surfaces report them.
#ifndef _Rtt_DeviceOrientation_H__
#define _Rtt_DeviceOrientation_H__

namespace Rtt
{

class DeviceOrientation
{
	public:
		typedef enum _Type
		{
			kUnknown = 0,
			kUpright = 1, // portrait
			kSidewaysRight = 2, // landscapeRight
			kUpsideDown = 3, // portraitUpsideDown
			kSidewaysLeft = 4, // landscapeLeft
			kFaceUp = 5,
			kFaceDown = 6,

			kNumTypes
		}
		Type;

	public:
		// "portrait" ... "faceDown" for 1..6, "unknown" otherwise.
		static const char* StringForType( int type );
		// Case-insensitive; "landscape" is landscapeRight; anything else (or null) kUnknown.
		static Type TypeForString( const char* name );

		// Degrees from one orientation to another: 0 unless both are 1..4; a step of one or
		// two quarter turns either way is that many times 90; three steps are one step the
		// other way.
		static int CalculateRotation( int from, int to );

		// 90 or -270 landscapeRight, 270 or -90 landscapeLeft, 180 or -180
		// portraitUpsideDown, anything else portrait.
		static Type TypeForAngle( int degrees );

		// landscapeRight 90, portraitUpsideDown 180, landscapeLeft 270, anything else 0.
		static int AngleForType( int type );

		// The orientation that the rotation from one orientation to another amounts to
		// (portrait unless both are 1..4).
		static Type TypeForRotation( int from, int to );

		static bool IsUpsideDown( int degrees );
		static bool IsUpright( int degrees );

		static bool IsInterfaceOrientation( int type ) { return type >= kUpright && type <= kSidewaysLeft; }
};

} // namespace Rtt

#endif // _Rtt_DeviceOrientation_H__
