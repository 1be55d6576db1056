// The host's audio session, standing in for the system service behind the session manager:
// the session category (automatic, or manual once the game sets it), the switch to a
// recording category while recording, room for movie playback, the typed properties by
// four-character id, activation, and interruptions, which pause and resume the shared
// sound player. One shared instance, made on first use under a lock.
//
// Interruptions come from the listener (Interruption), which may be called on any thread:
// begin marks the session interrupted and begins the player's interruption; end waits one
// second, ends the player's interruption, reactivates the session and clears the mark.
#ifndef _Rtt_HostAudioSession_H__
#define _Rtt_HostAudioSession_H__

#include "Core/Rtt_Types.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace Rtt
{

class HostAudioSession
{
	public:
		// Four-character ids.
		enum
		{
			kCategory = 0x61636174, // acat
			kMixWithOthers = 0x636D6978, // cmix
			kSoloAmbient = 0x736F6C6F, // solo
			kMediaPlayback = 0x6D656469, // medi
			kRecord = 0x72656361, // reca
			kPlayAndRecord = 0x706C6172, // plar
			kActiveState = 0x7778797A // wxyz: the engine's own id for the active state
		};

		enum InterruptionState { kEndInterruption = 0, kBeginInterruption = 1 };

	public:
		static HostAudioSession& Shared();

		bool SetActive( bool active );
		bool IsActive();
		void SetInternalActive( bool active );

		void SetCategory( U32 category );
		void SetManualCategory( U32 category );
		U32 Category();
		bool IsManual();
		void RestoreCategoryIfNecessary();
		void SetImplicitRecordingModeIfNecessary();

		void PrepareForMoviePlayback();
		void RestoreFromMoviePlayback();

		bool SupportsBackgroundAudio();
		bool AllowsAudioDuringScreenLock();
		bool InInterruption() const { return fInInterruption.load(); }

		char PropertyType( U32 id ) const;
		U32 PropertyUInt32( U32 id );
		float PropertyFloat32( U32 id );
		double PropertyFloat64( U32 id );
		bool PropertyBool( U32 id );
		void SetPropertyUInt32( U32 id, U32 value );
		void SetPropertyFloat32( U32 id, float value );
		void SetPropertyFloat64( U32 id, double value );
		void SetPropertyBool( U32 id, bool value );

		// The interruption listener; any thread.
		void Interruption( InterruptionState state );

		// The text of a status for log lines: four printable characters in single quotes,
		// else the decimal value within +-199999, else hexadecimal.
		static std::string FormatStatus( S32 status );

	private:
		HostAudioSession();

	private:
		std::recursive_mutex fLock;
		bool fActive;
		bool fManual;
		U32 fSavedCategory;
		U32 fSavedBackgroundCategory;
		std::atomic< bool > fInInterruption;
		bool fNeedToRestore;
		// The session's properties as the system keeps them: the bits of each value.
		std::map< U32, U64 > fProperties;
};

} // namespace Rtt

#endif // _Rtt_HostAudioSession_H__
