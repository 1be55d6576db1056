// The shader precision defines (P_DEFAULT, P_RANDOM, P_POSITION, P_NORMAL, P_UV, P_COLOR)
// that precede every effect's source.
#ifndef _Rtt_ProgramHeader_H__
#define _Rtt_ProgramHeader_H__

#include "renderer/Rtt_Program.h"

#include <cstddef>
#include <cstdint>

namespace Rtt
{

class ProgramHeader
{
	public:
		typedef enum _Type : int
		{
			kDefault = 0,
			kRandom,
			kPosition,
			kNormal,
			kUV,
			kColor,

			kNumTypes
		}
		Type;

		typedef enum _Precision : int
		{
			kLow = 0,
			kMedium,
			kHigh,

			kNumPrecisions
		}
		Precision;

		// "P_DEFAULT" ... "P_COLOR"; -1 for anything else and null.
		static int TypeForString( const char* name );
		// "lowp" 0, "mediump" 1, "highp" 2; -1 otherwise.
		static int PrecisionForString( const char* name );
		// The name; null above 2.
		static const char* StringForPrecision( int precision );

	public:
		// highp, highp, mediump, mediump, mediump, lowp.
		ProgramHeader();

		// Ignored when type is out of range or precision is -1.
		void SetPrecision( int type, int precision );
		// All six; ignored for -1.
		void SetPrecision( int precision );
		Precision GetPrecision( Type type ) const { return Precision( fPrecisions[type] ); }

		// Writes the header text for the language into buffer (cut to size - 1, terminated).
		void CopyHeaderSource( Program::Language language, char* buffer, size_t size ) const;

	private:
		uint8_t fPrecisions[kNumTypes];
};

} // namespace Rtt

#endif // _Rtt_ProgramHeader_H__
