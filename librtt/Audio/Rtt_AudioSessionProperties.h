// The typed properties of the system audio session, by four-character id, as the sound
// player and the audio library read and write them. The platform's session manager
// registers itself while it exists; without one, getters answer 0 (type 'I') and setters do
// nothing.
#ifndef _Rtt_AudioSessionProperties_H__
#define _Rtt_AudioSessionProperties_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class AudioSessionProperties
{
	public:
		enum
		{
			kPreferredHardwareSampleRate = 0x68777372 // 'hwsr', Float64
		};

	public:
		virtual ~AudioSessionProperties() {}

		// 'B' bool, 'd' Float64, 'f' Float32, 'I' UInt32.
		virtual char PropertyType( U32 id ) = 0;
		virtual U32 PropertyUInt32( U32 id ) = 0;
		virtual float PropertyFloat32( U32 id ) = 0;
		virtual double PropertyFloat64( U32 id ) = 0;
		virtual bool PropertyBool( U32 id ) = 0;
		virtual void SetPropertyUInt32( U32 id, U32 value ) = 0;
		virtual void SetPropertyFloat32( U32 id, float value ) = 0;
		virtual void SetPropertyFloat64( U32 id, double value ) = 0;
		virtual void SetPropertyBool( U32 id, bool value ) = 0;

	public:
		// Main thread.
		static void Register( AudioSessionProperties* properties );
		static void Unregister( AudioSessionProperties* properties );

		static char GetType( U32 id );
		static U32 GetUInt32( U32 id );
		static float GetFloat32( U32 id );
		static double GetFloat64( U32 id );
		static bool GetBool( U32 id );
		static void SetUInt32( U32 id, U32 value );
		static void SetFloat32( U32 id, float value );
		static void SetFloat64( U32 id, double value );
		static void SetBool( U32 id, bool value );
};

} // namespace Rtt

#endif // _Rtt_AudioSessionProperties_H__
