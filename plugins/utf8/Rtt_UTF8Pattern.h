// Lua patterns over code points: the subject and the pattern are sequences of Unicode
// code points, so '.', sets, ranges and the quantifiers work on whole characters. The
// classes (%a, %d, %g, %l, %s, %u, %w, %x, %p, %c and their upper-case complements) use the
// C library's tests for ASCII and the Unicode general categories beyond it.
#ifndef _Rtt_UTF8Pattern_H__
#define _Rtt_UTF8Pattern_H__

#include <cstddef>
#include <cstdint>

struct lua_State;

namespace Rtt
{

class UTF8Pattern
{
	public:
		enum { kMaxCaptures = 32 };
		enum { kPositionCapture = -2 }; // the length of a "()" capture

		struct Capture
		{
			size_t start; // in code points from the subject's start
			ptrdiff_t length; // in code points, or kPositionCapture
		};

	public:
		// Errors in the pattern are raised on L.
		UTF8Pattern( lua_State* L, const uint32_t* subject, size_t subjectLength,
			const uint32_t* pattern, size_t patternLength );

		// Tries to match the pattern (from pattern index p) at subject index s; answers the
		// index just past the match, or -1. Captures hold the match's captures.
		ptrdiff_t Match( size_t s, size_t p = 0 );

		int GetLevel() const { return fLevel; }
		const Capture& GetCapture( int i ) const { return fCapture[i]; }

	private:
		ptrdiff_t DoMatch( size_t s, size_t p );
		size_t ClassEnd( size_t p ) const;
		bool SingleMatch( uint32_t c, size_t p, size_t ep ) const;
		bool MatchBracketClass( uint32_t c, size_t p, size_t ec ) const;
		ptrdiff_t MatchBalance( size_t s, size_t p ) const;
		ptrdiff_t MaxExpand( size_t s, size_t p, size_t ep );
		ptrdiff_t MinExpand( size_t s, size_t p, size_t ep );
		ptrdiff_t StartCapture( size_t s, size_t p, ptrdiff_t what );
		ptrdiff_t EndCapture( size_t s, size_t p );
		ptrdiff_t MatchCapture( size_t s, uint32_t l );
		int CaptureToClose() const;
		int CheckCapture( uint32_t l ) const;

	public:
		static bool MatchClass( uint32_t c, uint32_t cl );

	private:
		lua_State* fL;
		const uint32_t* fSubject;
		size_t fSubjectLength;
		const uint32_t* fPattern;
		size_t fPatternLength;
		int fLevel;
		int fDepth;
		Capture fCapture[kMaxCaptures];
};

} // namespace Rtt

#endif // _Rtt_UTF8Pattern_H__
