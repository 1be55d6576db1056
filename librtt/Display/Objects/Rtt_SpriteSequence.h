// One named sequence of a sprite: the frames it shows (a run of consecutive sheet frames or
// a list of them), how long they last (a total time, a time per frame, or one display
// update each) and how it repeats (forward or back and forth, a number of times or
// forever). A sequence may bring its own image sheet.
//
// Positions count the frames shown since play began, across loops; a position maps to a
// frame of the sheet through the sequence's cycle.
#ifndef _Rtt_SpriteSequence_H__
#define _Rtt_SpriteSequence_H__

#include "Core/Rtt_String.h"
#include "Core/Rtt_Types.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Texture/Rtt_ImageSheet.h"

#include <memory>
#include <vector>

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class SpriteSequence
{
	public:
		enum Direction
		{
			kForward = 0,
			kBounce = 1
		};

		// Phase numbers of the sprite events; kNoPhase sends nothing.
		enum Phase
		{
			kBegan = 0,
			kNext,
			kBounced,
			kLoop,
			kEnded,
			kNoPhase
		};

		// The most frames one sequence holds; longer lists are cut there.
		static constexpr S32 kMaxFrames = 32767;

		// Reads the sequence table at index: name, start and count or frames, time (a
		// number or a table of per-frame times), loopCount, loopDirection and sheet. Null
		// when the table names no frames (no positive start and no non-empty frames list).
		static SpriteSequence* Create( Rtt_Allocator* allocator, lua_State* L, int index );

	public:
		SpriteSequence();

		SpriteSequence( const SpriteSequence& ) = delete;
		SpriteSequence& operator=( const SpriteSequence& ) = delete;

	public:
		const char* GetName() const { return fName.GetString() ? fName.GetString() : ""; }
		// The sequence's own sheet; an empty reference when it uses the sprite's.
		const ImageSheet::Reference& GetSheet() const { return fSheet; }
		// The paint over the sequence's own sheet (null without one); the sequence keeps it.
		ImageSheetPaint* GetPaint() const { return fPaint.get(); }

		S32 GetFrameCount() const { return fFrameCount; }
		S32 GetLoopCount() const { return fLoopCount; }
		S32 GetLoopDirection() const { return fLoopDirection; }
		bool IsForever() const { return 0 == fLoopCount; }

		// Timed sequences advance with the clock; the others one position per update.
		bool IsTimed() const { return fTime > 0.0f || HasFrameTimes(); }
		bool HasFrameTimes() const { return ! fFrameTimes.empty(); }
		float GetTime() const { return fTime; }
		float GetTimePerFrame() const { return fTimePerFrame; }

		// Positions of one cycle: n forward, 2n - 2 back and forth (at least 1).
		S32 GetCycleLength() const;
		// The position at which a finite sequence ends, and the cycle of a forever one.
		S64 GetTotalPositions() const;

		// The sheet frame (0-based) of a position within the first cycle (0..n-1).
		S32 GetFrameForPosition( S32 k ) const;
		// The position within 0..n-1 that position p shows (mirrored on the way back).
		S32 GetCyclePosition( S64 p ) const;
		// The duration of the frame at position p (ms): its per-frame time or the time per
		// frame.
		float GetPositionTime( S64 p ) const;
		// The time (ms) from the start to the beginning of position i (i < n).
		float GetTimeUpTo( S32 i ) const;

		// The sheet frame shown at position; phase becomes kBounced at the turn of a back
		// and forth cycle and kLoop at the start of a new cycle (unchanged otherwise).
		S32 GetFrameIndex( S64 position, int& phase ) const;

	private:
		ImageSheet::Reference fSheet;
		std::unique_ptr< ImageSheetPaint > fPaint;
		String fName;
		float fTime; // total, ms (integer part of the option)
		std::vector< float > fFrameTimes;
		float fTimePerFrame;
		S32 fFrameCount;
		S32 fStart; // first frame of a run; -1 for a frame list
		std::vector< S32 > fFrames;
		S32 fLoopCount;
		S32 fLoopDirection;
};

} // namespace Rtt

#endif // _Rtt_SpriteSequence_H__
