/*
 * Models an audio session in the process's own memory: a table of 64-bit slots keyed by 32-bit
 * property ids, with an active flag and a saved category beside it, guarded by one lock. Automatic
 * category changes remember the previous category so that it can be restored, while a change made
 * through the property setter counts as manual and suspends the restoring. Movie playback and
 * interruptions are passed on to the shared player if one exists already.
 */
#include "platform/host/audio/Rtt_HostAudioSession.h"

#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Log/Rtt_Log.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace Rtt
{

namespace
{

const U32 kCurrentSampleRate = 0x63687372; // chsr
const U32 kPreferredSampleRate = 0x68777372; // hwsr

// Packs a value of at most 8 bytes into a zeroed slot by copying its raw bytes, without numeric
// conversion. A slot must be read back as the type it was written with: 44100.0 is stored as
// 0x40E5888000000000, whose low 32 bits read as 0.
template < typename T >
U64
Bits( T value )
{
	U64 bits = 0;
	memcpy( &bits, &value, sizeof( value ) );
	return bits;
}

template < typename T >
T
FromBits( U64 bits )
{
	T value;
	memcpy( &value, &bits, sizeof( value ) );
	return value;
}

} // namespace

HostAudioSession&
HostAudioSession::Shared()
{
	static HostAudioSession sShared; // made once, thread-safe
	return sShared;
}

HostAudioSession::HostAudioSession()
:	fActive( false ),
	fManual( false ),
	fSavedCategory( kSoloAmbient ),
	fSavedBackgroundCategory( kSoloAmbient ),
	fInInterruption( false ),
	fNeedToRestore( false )
{
	// The current and saved categories start out equal, so a restore before any change has no
	// effect.
	fProperties[kCategory] = kSoloAmbient;
	fProperties[kMixWithOthers] = 0;
	fProperties[kCurrentSampleRate] = Bits( 44100.0 );
	fProperties[kPreferredSampleRate] = Bits( 44100.0 );
	if ( SupportsBackgroundAudio() )
	{
		fSavedCategory = fSavedBackgroundCategory = kMediaPlayback;
		fProperties[kCategory] = kMediaPlayback;
	}
}

bool
HostAudioSession::SetActive( bool active )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	fActive = active; // the host session always accepts
	return true;
}

bool
HostAudioSession::IsActive()
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	return fActive;
}

void
HostAudioSession::SetInternalActive( bool active )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	fActive = active;
}

void
HostAudioSession::SetCategory( U32 category )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	// Only one step is remembered: after two automatic changes, a restore returns to the first of
	// them, not to the category before both.
	if ( ! fManual ) { fSavedCategory = (U32)fProperties[kCategory]; }
	fProperties[kCategory] = category;
}

void
HostAudioSession::SetManualCategory( U32 category )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	// Stays set until an implicit recording clears it; meanwhile RestoreCategoryIfNecessary leaves
	// the category alone.
	fManual = true;
	fProperties[kCategory] = category;
}

U32
HostAudioSession::Category()
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	return (U32)fProperties[kCategory];
}

bool
HostAudioSession::IsManual()
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	return fManual;
}

void
HostAudioSession::RestoreCategoryIfNecessary()
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	if ( ! fManual ) { fProperties[kCategory] = fSavedCategory; }
}

void
HostAudioSession::SetImplicitRecordingModeIfNecessary()
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	fActive = true;
	U32 current = (U32)fProperties[kCategory];
	// A category that can already record is kept, manual or not, and the saved one is not
	// overwritten.
	if ( kPlayAndRecord == current || kRecord == current ) { return; }
	if ( fManual )
	{
		Rtt_Log( "AudioSession categories are being managed manually, but while trying to record, the audio session is set incorrectly." );
		// Back to automatic handling, so that a later restore can return to the category saved
		// below.
		fManual = false;
	}
	fSavedCategory = current;
	fProperties[kCategory] = kPlayAndRecord;
}

void
HostAudioSession::PrepareForMoviePlayback()
{
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetExistingInstance();
	// With mixing on, the player keeps sounding; RestoreFromMoviePlayback then finds no
	// interruption to end.
	if ( 0 == PropertyUInt32( kMixWithOthers ) && player ) { player->BeginInterruption(); }
}

void
HostAudioSession::RestoreFromMoviePlayback()
{
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetExistingInstance();
	if ( player && player->IsInInterruption() ) { player->EndInterruption(); }
}

bool
HostAudioSession::SupportsBackgroundAudio()
{
	return false; // host applications declare no background modes
}

bool
HostAudioSession::AllowsAudioDuringScreenLock()
{
	U32 category = Category();
	return kMediaPlayback == category || kRecord == category || kPlayAndRecord == category;
}

char
HostAudioSession::PropertyType( U32 id ) const
{
	switch ( id )
	{
		case 0x63686264: case 0x63686F76: case 0x63696C74: case 0x636F6C74: case 0x696F6264: return 'f';
		case kCurrentSampleRate: case kPreferredSampleRate: return 'd';
		case kActiveState: return 'B';
		default: return 'I';
	}
}

U32
HostAudioSession::PropertyUInt32( U32 id )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	auto found = fProperties.find( id );
	// An id that was never set reads as 0, and the lookup adds no entry.
	return found == fProperties.end() ? 0 : (U32)found->second;
}

float
HostAudioSession::PropertyFloat32( U32 id )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	auto found = fProperties.find( id );
	return found == fProperties.end() ? 0.0f : FromBits< float >( found->second );
}

double
HostAudioSession::PropertyFloat64( U32 id )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	auto found = fProperties.find( id );
	return found == fProperties.end() ? 0.0 : FromBits< double >( found->second );
}

bool
HostAudioSession::PropertyBool( U32 id )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	// The active state lives in fActive, not in the table, so both bool accessors treat it apart.
	if ( kActiveState == id ) { return fActive; }
	auto found = fProperties.find( id );
	return found != fProperties.end() && 0 != ( found->second & 0xFF );
}

void
HostAudioSession::SetPropertyUInt32( U32 id, U32 value )
{
	// Going through the manual setter keeps automatic restores from undoing the caller's choice.
	if ( kCategory == id )
	{
		SetManualCategory( value );
		return;
	}
	std::lock_guard< std::recursive_mutex > guard( fLock );
	fProperties[id] = value;
}

void
HostAudioSession::SetPropertyFloat32( U32 id, float value )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	fProperties[id] = Bits( value );
}

void
HostAudioSession::SetPropertyFloat64( U32 id, double value )
{
	std::lock_guard< std::recursive_mutex > guard( fLock );
	// The preferred rate is stored whatever it is: 48000 changes both rates, 0 leaves the current
	// one as it was.
	fProperties[id] = Bits( value );
	// The host's hardware takes the preferred rate it is given (0: unchanged).
	if ( kPreferredSampleRate == id && value > 0.0 ) { fProperties[kCurrentSampleRate] = Bits( value ); }
}

void
HostAudioSession::SetPropertyBool( U32 id, bool value )
{
	if ( kActiveState == id )
	{
		SetActive( value );
		return;
	}
	std::lock_guard< std::recursive_mutex > guard( fLock );
	fProperties[id] = value ? 1 : 0;
}

// Without a player nothing changes, not even the flag. Any state other than the beginning counts
// as the end.
void
HostAudioSession::Interruption( InterruptionState state )
{
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetExistingInstance();
	if ( ! player ) { return; }
	if ( kBeginInterruption == state )
	{
		fInInterruption.store( true );
		player->BeginInterruption();
	}
	else
	{
		// Blocks the calling thread for one second before the player resumes. The lock is not
		// held, so other threads can still use the session.
		std::this_thread::sleep_for( std::chrono::microseconds( 1000000 ) );
		player->EndInterruption();
		SetActive( true );
		// Cleared last, so the flag covers the wait, the player's resumption and the session's
		// reactivation.
		fInInterruption.store( false );
	}
}

std::string
HostAudioSession::FormatStatus( S32 status )
{
	U32 bits = (U32)status;
	char text[16];
	unsigned char c[4] = { (unsigned char)( bits >> 24 ), (unsigned char)( bits >> 16 ), (unsigned char)( bits >> 8 ),
		(unsigned char)bits };
	// The bytes are tested from the highest down: 0x63687372 gives 'chsr', -50 gives -50 and
	// 200000 gives 0x30d40. Four printable bytes make at least 0x20202020, so this test never
	// takes a small number from the decimal branch.
	if ( isprint( c[0] ) && isprint( c[1] ) && isprint( c[2] ) && isprint( c[3] ) )
	{
		snprintf( text, sizeof( text ), "'%c%c%c%c'", c[0], c[1], c[2], c[3] );
	}
	else if ( status > -200000 && status < 200000 )
	{
		snprintf( text, sizeof( text ), "%d", (int)status );
	}
	else
	{
		snprintf( text, sizeof( text ), "0x%x", (unsigned)bits );
	}
	return text;
}

} // namespace Rtt
