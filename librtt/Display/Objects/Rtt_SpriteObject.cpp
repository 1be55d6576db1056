/*
 * Plays sequences of image sheet frames against the player's clock. Update turns the elapsed time,
 * or the mere number of updates for an untimed sequence, into a position, shows that position's
 * frame and reports the change to sprite listeners. While playing, the clock is held as a start
 * time; while paused, as the time already elapsed; an offset keeps it steady when the time scale
 * changes. Initialize must come before the first AddSequence, which already shows a frame through
 * the paint made there.
 */
#include "Display/Objects/Rtt_SpriteObject.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Lua/Proxies/Rtt_SpriteProxyVTable.h"
#include "Display/Objects/Rtt_SpritePlayer.h"
#include "Display/Objects/Rtt_SpriteSequence.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Events/Rtt_NativeObjectEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// A scale within float precision of 1 counts as 1, so that unscaled clocks stay exact.
double
EffectiveScale( float scale )
{
	return std::fabs( scale - 1.0f ) <= DisplayObject::kEpsilon ? 1.0 : (double)scale;
}

} // anonymous namespace

SpriteObject::SpriteObject( RectTesselatedPath* path, const ImageSheet::Reference& sheet, SpritePlayer& player )
:	Super( path ),
	fSheet( sheet ),
	fPaint(),
	fSequences(),
	fPlayer( player ),
	fTimeScale( 1.0f ),
	fSequenceIndex( 0 ),
	fPlayIndex( 0 ),
	fAnchorFrame( nullptr ),
	fStartTime( 0 ),
	fPausedElapsed( 0 ),
	fTimeOffset( 0 ),
	fFrameCursor( 0 ),
	fCursorTime( 0.0 ),
	fSpriteFlags( 0 ),
	fHasStartTime( false )
{
	SetTypeName( "SpriteObject" );
}

SpriteObject::~SpriteObject()
{
	// Leaves the player first, so that it keeps no pointer to a sprite that is being destroyed.
	fPlayer.RemoveSprite( this );
	// The fill is one of the paints deleted below.
	GetPath().SetFillReference( nullptr );
	for ( SpriteSequence* sequence : fSequences ) { delete sequence; }
}

void
SpriteObject::Initialize( Rtt_Allocator* )
{
	GetPath().Invalidate( FilledPath::kRegenFillTexCoords );
	fPaint.reset( ImageSheetPaint::New( fSheet, 0 ) );
	// Set by reference because fPaint owns the paint; the path must not delete it.
	SetFillReference( fPaint.get() );
	fPlayer.AddSprite( this );
}

// Takes the sequence over and ignores null. The first one added becomes current and is shown at
// once.
void
SpriteObject::AddSequence( SpriteSequence* sequence )
{
	if ( ! sequence ) { return; }
	// Stays set from then on, since ResetTiming keeps it. As long as it is clear, switching
	// sequences leaves the fill alone.
	if ( sequence->GetSheet().NotNull() && sequence->GetSheet() != fSheet ) { SetFlag( kMultipleSheets, true ); }
	fSequences.push_back( sequence );
	if ( 1 == fSequences.size() )
	{
		if ( IsFlag( kMultipleSheets ) ) { UseSheetOf( *sequence ); }
		ResetCursor( *sequence );
		ShowPosition( 0 );
	}
}

SpriteSequence*
SpriteObject::GetCurrentSequence() const
{
	return fSequenceIndex >= 0 && (size_t)fSequenceIndex < fSequences.size() ? fSequences[fSequenceIndex] : nullptr;
}

ImageSheetPaint*
SpriteObject::GetSheetPaint() const
{
	Paint* fill = GetFill();
	return fill ? static_cast< ImageSheetPaint* >( fill->AsPaint( Paint::kImageSheet ) ) : nullptr;
}

bool
SpriteObject::IsFinished() const
{
	const SpriteSequence* sequence = GetCurrentSequence();
	// When a finite sequence runs out, Update holds the index at total - 1, so its end is told by
	// kEnded and not by this test.
	return ! sequence || fPlayIndex >= sequence->GetTotalPositions();
}

double
SpriteObject::GetElapsed( U64 now ) const
{
	// The scale covers the offset too: now 1500, start 1000, offset 100 and scale 2 give 2 * (500
	// + 100) = 1200.
	return EffectiveScale( fTimeScale ) * (double)( (S64)now - fStartTime + fTimeOffset );
}

double
SpriteObject::GetTimeUpTo( const SpriteSequence& sequence, S64 position ) const
{
	// Limits the position to the sequence, from 0 up to and including its total, which yields the
	// full running time.
	position = std::min( std::max< S64 >( position, 0 ), sequence.GetTotalPositions() );
	if ( ! sequence.HasFrameTimes() ) { return (double)sequence.GetTimePerFrame() * (double)position; }
	// Whole cycles at once, then the positions of the last one.
	const S64 cycle = sequence.GetCycleLength();
	double cycleTime = 0.0, sum = 0.0;
	for ( S64 p = 0; p < cycle; p++ ) { cycleTime += sequence.GetPositionTime( p ); }
	for ( S64 p = 0; p < position % cycle; p++ ) { sum += sequence.GetPositionTime( p ); }
	// With frame times of 100, 200 and 300, position 4 is one cycle of 600 plus the first 100, so
	// 700.
	return cycleTime * (double)( position / cycle ) + sum;
}

void
SpriteObject::ShowFrame( S32 frame )
{
	ImageSheetPaint* paint = GetSheetPaint();
	if ( ! paint ) { return; } // the game replaced the fill
	const ImageSheet::Reference& sheet = paint->GetSheet();
	const S32 count = sheet.NotNull() ? sheet->GetNumFrames() : 0;
	if ( count < 1 ) { return; }

	// A sequence may name a frame that the sheet lacks; the nearest existing one is shown.
	frame = std::min( std::max( frame, 0 ), count - 1 );
	paint->SetFrame( frame );
	const ImageSheetFrame* record = sheet->GetFrame( frame );
	SetSelfBounds( (float)record->GetWidth(), (float)record->GetHeight() );

	const bool trimmed = record->IsTrimmed();
	// Also needed when the previous frame was trimmed and this one is not, because the old offset
	// has to go.
	if ( trimmed || IsFlag( kTrimmedFrame ) )
	{
		Invalidate( kStageTransformFlag );
		// With a trim-corrected sheet, the offset is also reported to callers that do not force
		// it, so the object's own transform is stale as well.
		if ( sheet->IsTrimCorrected() ) { GetWritableTransform().Invalidate(); }
	}
	SetFlag( kTrimmedFrame, trimmed );
	Invalidate( kGeometryFlag );
	GetPath().Invalidate( FilledPath::kRegenFillTexCoords );
}

void
SpriteObject::ShowPosition( S64 position )
{
	const SpriteSequence* sequence = GetCurrentSequence();
	if ( ! sequence ) { return; }
	int phase = SpriteSequence::kNoPhase;
	// The phase is thrown away: showing a position this way sends no event.
	ShowFrame( sequence->GetFrameIndex( position, phase ) );
}

void
SpriteObject::UseSheetOf( const SpriteSequence& sequence )
{
	// A sequence without a paint of its own uses the one made in Initialize.
	ImageSheetPaint* wanted = sequence.GetPaint() ? sequence.GetPaint() : fPaint.get();
	if ( ! wanted || GetFill() == wanted ) { return; }
	GetPath().Invalidate( FilledPath::kRegenFillTexCoords );
	SetFillReference( wanted );
	Invalidate( kGeometryFlag | kPaintFlag );
}

void
SpriteObject::ResetCursor( const SpriteSequence& sequence )
{
	fFrameCursor = 0;
	// Holds the time at which the cursor's position ends, not begins; Update moves on once the
	// elapsed time reaches it.
	fCursorTime = sequence.HasFrameTimes() ? sequence.GetPositionTime( 0 ) : 0.0;
}

void
SpriteObject::ResetTiming()
{
	// Keeps only the two flags that describe the sheets and the shown frame. Playing, started and
	// ended are dropped, so the next run reports its beginning again. The time scale is kept.
	fSpriteFlags &= ( kMultipleSheets | kTrimmedFrame );
	fPlayIndex = 0;
	fStartTime = 0;
	fHasStartTime = false;
	fTimeOffset = 0;
	fPausedElapsed = 0;
	if ( const SpriteSequence* sequence = GetCurrentSequence() ) { ResetCursor( *sequence ); }
	ShowPosition( 0 );
}

void
SpriteObject::DropAnchorFrame()
{
	if ( ! fAnchorFrame ) { return; }
	// The frame was chosen from the previous sequence, so a switch returns the anchor to the frame
	// being shown.
	fAnchorFrame = nullptr;
	Invalidate( kStageTransformFlag );
	GetWritableTransform().Invalidate();
}

void
SpriteObject::Play()
{
	// A sequence that has ended starts over from its first position.
	if ( IsFlag( kEnded ) ) { ResetTiming(); }
	if ( IsFlag( kPlaying ) && ! IsFinished() ) { return; }

	const S64 now = (S64)fPlayer.GetTime();
	if ( 0 != fPausedElapsed )
	{
		// Sets the start back by the time already played: 300 elapsed at time 5000 gives a start
		// of 4700. A stored 0 needs no such step, as starting now means the same.
		fStartTime = now - fPausedElapsed;
		fHasStartTime = true;
		fPausedElapsed = 0;
	}
	if ( ! IsFlag( kPlaying ) )
	{
		SetFlag( kPlaying, true );
		if ( ! fHasStartTime )
		{
			fStartTime = now;
			fHasStartTime = true;
		}
	}
}

void
SpriteObject::Pause()
{
	if ( ! IsFlag( kPlaying ) || IsFinished() ) { return; }
	// Stores plain clock time, without scale or offset; GetElapsed applies both after Play.
	fPausedElapsed = (S64)fPlayer.GetTime() - fStartTime;
	fStartTime = 0;
	fHasStartTime = false;
	SetFlag( kPlaying, false );
}

void
SpriteObject::SetSequence( const char* name )
{
	// A null, unknown or already current name switches nothing, but the current sequence is still
	// rewound and stopped. After any call the sprite stays still until Play.
	const SpriteSequence* current = GetCurrentSequence();
	if ( name && current && 0 != strcmp( name, current->GetName() ) )
	{
		for ( size_t i = 0; i < fSequences.size(); i++ )
		{
			if ( (S32)i != fSequenceIndex && 0 == strcmp( name, fSequences[i]->GetName() ) )
			{
				fSequenceIndex = (S32)i;
				// The sheet must change before ResetTiming shows position 0, because ShowFrame
				// looks frames up in the current fill's sheet.
				if ( IsFlag( kMultipleSheets ) ) { UseSheetOf( *fSequences[i] ); }
				DropAnchorFrame();
				break;
			}
		}
	}
	ResetTiming();
	SetFlag( kPlaying, false );
}

void
SpriteObject::SetFrame( S32 index )
{
	const SpriteSequence* sequence = GetCurrentSequence();
	if ( ! sequence ) { return; }
	index = std::min( std::max( index, 0 ), sequence->GetFrameCount() - 1 );

	if ( sequence->IsTimed() )
	{
		// The clock moves to the start of that position; an earlier change of the time
		// scale no longer applies to it.
		const S64 c = (S64)( (S64)GetTimeUpTo( *sequence, index ) / EffectiveScale( fTimeScale ) );
		// Here c is unscaled clock time: position 3 at 100 per frame and scale 2 gives 300 / 2 =
		// 150. The offset is dropped, since c alone puts the scaled clock at that position.
		fTimeOffset = 0;
		if ( IsFlag( kPlaying ) && ! IsFinished() )
		{
			fStartTime = (S64)fPlayer.GetTime() - c;
			fHasStartTime = true;
		}
		else
		{
			// Play later sets the start time back by this amount.
			fPausedElapsed = c;
		}
	}
	fPlayIndex = index;
	// The cursor returns to 0 even for a later position; the next Update walks it forward to the
	// moved clock.
	ResetCursor( *sequence );
	ShowPosition( index );
}

void
SpriteObject::SetTimeScale( float scale )
{
	const SpriteSequence* sequence = GetCurrentSequence();
	if ( ! ( scale > 0.0f ) ) { scale = kMinTimeScale; } // NaN and non-positive scales
	if ( sequence && IsFlag( kPlaying ) && ! IsFinished() && fHasStartTime )
	{
		// The scaled clock goes on from where it is.
		const double e = (double)( (S64)fPlayer.GetTime() - fStartTime );
		// With 1000 elapsed, no offset and a change from scale 1 to 2, the offset becomes 1000 / 2
		// - 1000 = -500, and 2 * (1000 - 500) is again 1000.
		fTimeOffset = Rtt_ToInt64( EffectiveScale( fTimeScale ) * ( e + (double)fTimeOffset ) / EffectiveScale( scale ) - e );
	}
	else if ( sequence )
	{
		const double c = (double)(S64)GetTimeUpTo( *sequence, fPlayIndex );
		// A sprite at rest goes to the start of its position: with 600 up to there, scale 2 and
		// 200 paused, the offset is 300 - 200 = 100, and 2 * (200 + 100) gives 600 after Play.
		fTimeOffset = Rtt_ToInt64( c / EffectiveScale( scale ) - (double)fPausedElapsed );
	}
	// Stored last, because the playing case above still needs the old scale.
	fTimeScale = scale;
}

void
SpriteObject::SetAnchorFrame( S32 index )
{
	const SpriteSequence* sequence = GetCurrentSequence();
	ImageSheetPaint* paint = GetSheetPaint();
	if ( ! sequence || ! paint || paint->GetSheet().IsNull() ) { return; }
	const ImageSheet& sheet = *paint->GetSheet();
	if ( sheet.GetNumFrames() < 1 ) { return; }

	// The index counts positions of the sequence, not frames of the sheet; both are limited to
	// what exists.
	index = std::min( std::max( index, 0 ), sequence->GetFrameCount() - 1 );
	const S32 frame = std::min( std::max( sequence->GetFrameForPosition( index ), 0 ), sheet.GetNumFrames() - 1 );
	fAnchorFrame = sheet.GetFrame( frame );
	Invalidate( kStageTransformFlag );
	GetWritableTransform().Invalidate();
}

S32
SpriteObject::GetFrame() const
{
	const SpriteSequence* sequence = GetCurrentSequence();
	if ( ! sequence ) { return 0; }
	const S32 n = sequence->GetFrameCount();
	const bool bounce = SpriteSequence::kBounce == sequence->GetLoopDirection();
	// A bouncing sequence ends where it began, so it reports 0; others report their last frame.
	if ( IsFlag( kEnded ) ) { return bounce ? 0 : n - 1; }
	return sequence->GetCyclePosition( fPlayIndex );
}

S32
SpriteObject::GetNumFrames() const
{
	const SpriteSequence* sequence = GetCurrentSequence();
	return sequence ? sequence->GetFrameCount() : 0;
}

bool
SpriteObject::IsPlaying() const
{
	return IsFlag( kPlaying ) && ! IsFinished();
}

const char*
SpriteObject::GetSequenceName() const
{
	const SpriteSequence* sequence = GetCurrentSequence();
	return sequence ? sequence->GetName() : nullptr;
}

void
SpriteObject::Update( lua_State* L, U64 now )
{
	SpriteSequence* sequence = GetCurrentSequence();
	if ( ! sequence || ! IsFlag( kPlaying ) || ! fHasStartTime ) { return; }
	const S64 total = sequence->GetTotalPositions();
	if ( fPlayIndex >= total || (S64)now < fStartTime ) { return; }

	int phase = SpriteSequence::kNoPhase;
	if ( ! IsFlag( kStarted ) )
	{
		// The first update only announces the start and leaves the position as it is; progress
		// begins with the next one.
		SetFlag( kStarted, true );
		phase = SpriteSequence::kBegan;
	}
	else if ( ! sequence->IsTimed() )
	{
		// One position per update.
		++fPlayIndex;
		phase = SpriteSequence::kNext;
		if ( sequence->IsForever() )
		{
			if ( fPlayIndex >= total )
			{
				fPlayIndex = 0;
				phase = SpriteSequence::kLoop;
			}
		}
		else if ( fPlayIndex >= total - 1 )
		{
			// The end is reported on reaching the last position, which then stays on show.
			fPlayIndex = total - 1;
			if ( ! IsFlag( kEnded ) )
			{
				SetFlag( kPlaying, false );
				SetFlag( kEnded, true );
				phase = SpriteSequence::kEnded;
			}
		}
	}
	else
	{
		const double elapsed = GetElapsed( now );
		S64 q;
		if ( ! sequence->HasFrameTimes() )
		{
			q = Rtt_ToInt64( elapsed / (double)sequence->GetTimePerFrame() );
		}
		else
		{
			// The cursor keeps its place across cycles, so each update walks only the
			// positions that passed since the last one.
			while ( fCursorTime <= elapsed && ( sequence->IsForever() || fFrameCursor < total ) )
			{
				// With times 100 and 200 and 250 elapsed, the cursor passes position 0, which ends
				// at 100, and stops at 1, which ends at 300.
				++fFrameCursor;
				fCursorTime += sequence->GetPositionTime( fFrameCursor );
			}
			q = fFrameCursor;
		}

		if ( sequence->IsForever() )
		{
			const S64 r = q % total;
			if ( q >= total && r < fPlayIndex )
			{
				// A smaller remainder means that a cycle boundary was passed. With 4 positions,
				// index 3 and q = 5, the remainder is 1: this update shows position 0, and the
				// next one catches up with the clock.
				phase = SpriteSequence::kLoop;
				fPlayIndex = 0;
			}
			else if ( fPlayIndex < r )
			{
				phase = SpriteSequence::kNext;
				fPlayIndex = r;
			}
		}
		else if ( fPlayIndex < q )
		{
			phase = SpriteSequence::kNext;
			// A late update jumps straight to the position that is due, with one event for all
			// those skipped, and is held at the last position.
			if ( q >= total - 1 )
			{
				q = total - 1;
				if ( ! IsFlag( kEnded ) )
				{
					SetFlag( kPlaying, false );
					SetFlag( kEnded, true );
					phase = SpriteSequence::kEnded;
				}
			}
			fPlayIndex = q;
		}
	}

	if ( SpriteSequence::kNoPhase == phase ) { return; }

	int boundary = SpriteSequence::kNoPhase;
	ShowFrame( sequence->GetFrameIndex( fPlayIndex, boundary ) );
	// Only a plain step gives way to a loop or bounce found at this position; a beginning or an
	// end is reported as such.
	if ( SpriteSequence::kNext == phase && ( SpriteSequence::kBounced == boundary || SpriteSequence::kLoop == boundary ) )
	{
		phase = boundary;
	}
	if ( L && ( GetListenerMask() & kSpriteListener ) )
	{
		// Comes last, when index, flags and frame are all set, so a listener sees the finished
		// state and nothing here overwrites its changes.
		DispatchEventHandled( L, SpriteEvent( *this, phase ) );
	}
}

void
SpriteObject::GetSelfBoundsForAnchor( Rect& rect ) const
{
	if ( ! fAnchorFrame )
	{
		Super::GetSelfBoundsForAnchor( rect );
		return;
	}
	const float halfW = (float)( fAnchorFrame->GetWidth() / 2 );
	const float halfH = (float)( fAnchorFrame->GetHeight() / 2 );
	// Centred on the origin with the anchor frame's size, so the anchor stays put while the shown
	// frames differ in size.
	rect = Rect( -halfW, -halfH, halfW, halfH );
}

bool
SpriteObject::GetTrimmedFrameOffsetForAnchor( float& dx, float& dy ) const
{
	if ( ! fAnchorFrame ) { return Super::GetTrimmedFrameOffsetForAnchor( dx, dy ); }
	const bool trimmed = fAnchorFrame->IsTrimmed();
	dx = trimmed ? fAnchorFrame->GetOffsetX() : 0.0f;
	dy = trimmed ? fAnchorFrame->GetOffsetY() : 0.0f;
	// Returns true even for an untrimmed anchor frame, with a zero offset, so that the shown
	// frame's own offset is not used.
	return true;
}

const LuaProxyVTable&
SpriteObject::ProxyVTable() const
{
	return SpriteProxyVTable::Instance();
}

} // namespace Rtt
