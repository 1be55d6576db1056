// An image rectangle that plays the frames of image sheets over time: it holds named
// sequences (SpriteSequence), one of which is current, and the display's SpritePlayer
// advances it once per display update. Sprites with a "sprite" listener hear "began" on
// the first update after play, "next" when the frame advances, "bounce" at the turn of a
// back and forth sequence, "loop" at the start of a new cycle and "ended" when a finite
// sequence reaches its last position.
//
// The fill is an image-sheet paint over the sprite's sheet, or over the current
// sequence's own sheet when the sequences use several.
#ifndef _Rtt_SpriteObject_H__
#define _Rtt_SpriteObject_H__

#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Texture/Rtt_ImageSheet.h"

#include <memory>
#include <vector>

namespace Rtt
{

class ImageSheetFrame;
class ImageSheetPaint;
class RectTesselatedPath;
class SpritePlayer;
class SpriteSequence;

class SpriteObject : public ImageObject
{
	public:
		typedef ImageObject Super;

		// The factory a plug-in may set for the next sprite display.newSprite makes.
		typedef SpriteObject* ( *Factory )( Rtt_Allocator* allocator, RectTesselatedPath* path,
			const ImageSheet::Reference& sheet, SpritePlayer& player );

		// Bits of the sprite's state.
		enum Flag
		{
			kPlaying = 0x01,
			kStarted = 0x02, // the first update after play happened
			kEnded = 0x04,
			kMultipleSheets = 0x10, // sequences use sheets other than the sprite's
			kTrimmedFrame = 0x20 // the frame shown is trimmed
		};

		// The slowest time scale a game may set.
		static constexpr float kMinTimeScale = 0.05f;

	public:
		// Takes the path over; the sheet is shared.
		SpriteObject( RectTesselatedPath* path, const ImageSheet::Reference& sheet, SpritePlayer& player );
		~SpriteObject() override;

	public:
		// Gives the sprite its image-sheet fill and registers it with the player.
		void Initialize( Rtt_Allocator* allocator );
		// Takes the sequence over (nothing for null). The first one becomes current.
		void AddSequence( SpriteSequence* sequence );

		void Play();
		void Pause();
		// Makes the first other sequence of that name current (when there is one); in
		// every case the timing restarts and the sprite stops.
		void SetSequence( const char* name );
		// Shows position index (0-based) of the current sequence and moves the clock there.
		void SetFrame( S32 index );
		void SetTimeScale( float scale );
		float GetTimeScale() const { return fTimeScale; }
		// Anchors to the size of the frame at position index (0-based) of the current
		// sequence, whatever frame is shown.
		void SetAnchorFrame( S32 index );

		// The position (0-based) within the current sequence's frames.
		S32 GetFrame() const;
		S32 GetNumFrames() const;
		bool IsPlaying() const;
		// Null without sequences.
		const char* GetSequenceName() const;
		size_t GetSequenceCount() const { return fSequences.size(); }

		// The player's per-update step at time now (ms).
		void Update( lua_State* L, U64 now );

	public:
		// DisplayObject
		void GetSelfBoundsForAnchor( Rect& rect ) const override;
		bool GetTrimmedFrameOffsetForAnchor( float& dx, float& dy ) const override;
		const LuaProxyVTable& ProxyVTable() const override;

	private:
		SpriteSequence* GetCurrentSequence() const;
		ImageSheetPaint* GetSheetPaint() const;
		bool IsFinished() const;
		// The scaled clock: ms of play at time now.
		double GetElapsed( U64 now ) const;
		// Time (ms) from the start of the sequence to position.
		double GetTimeUpTo( const SpriteSequence& sequence, S64 position ) const;
		void ShowFrame( S32 frame );
		void ShowPosition( S64 position );
		// The fill shows the sheet of the sequence (its own, or the sprite's).
		void UseSheetOf( const SpriteSequence& sequence );
		void ResetCursor( const SpriteSequence& sequence );
		void ResetTiming();
		void DropAnchorFrame();
		bool IsFlag( U16 mask ) const { return 0 != ( fSpriteFlags & mask ); }
		void SetFlag( U16 mask, bool on ) { fSpriteFlags = on ? ( fSpriteFlags | mask ) : ( fSpriteFlags & ~mask ); }

	private:
		ImageSheet::Reference fSheet;
		// The paint over the sprite's own sheet: the fill while a sequence without a sheet of
		// its own shows, and kept with what the game set on it while another sheet shows.
		std::unique_ptr< ImageSheetPaint > fPaint;
		std::vector< SpriteSequence* > fSequences; // owned
		SpritePlayer& fPlayer;
		float fTimeScale;
		S32 fSequenceIndex;
		S64 fPlayIndex;
		const ImageSheetFrame* fAnchorFrame;
		S64 fStartTime; // ms of the player's clock at which play started (when fHasStartTime)
		S64 fPausedElapsed;
		S64 fTimeOffset;
		S64 fFrameCursor;
		double fCursorTime;
		U16 fSpriteFlags;
		bool fHasStartTime;
};

} // namespace Rtt

#endif // _Rtt_SpriteObject_H__
