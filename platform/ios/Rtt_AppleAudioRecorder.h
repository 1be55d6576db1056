// The audio recorder: 16-bit big-endian mono AIFF at the recorder's sample rate, written
// through libsndfile under a temporary name in the target folder and renamed into place at
// Stop. The folder is opened beneath the sandbox without following a link, and the
// temporary file is a new one of a name the start of a run sweeps (HostSandboxFiles), so a
// pipe or a link a game left there is never opened and a killed recording leaves nothing
// for good. A target that is not a regular file (a folder, a pipe, a link) is left as it is:
// nothing is recorded, with a warning. A recording that cannot be written whole (a full disk)
// is lost with a warning and never replaces the earlier file; a whole one is synced before it
// takes the name. Permission is asked at Start and answered on the next main-queue turn (the next
// frame), never inside Start. What the microphone hears comes from the host's microphone
// (HostMicrophone): headless runs hear the scripted feed on the run's clock, so two runs
// write identical files; a window captures the default input device on a capture thread,
// which Stop stops and joins before it closes the file.
#ifndef _Rtt_AppleAudioRecorder_H__
#define _Rtt_AppleAudioRecorder_H__

#include "Core/Rtt_Types.h"
#include "Platform/Rtt_PlatformAudioRecorder.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace Rtt
{

class HostCaptureDevice;
class MPlatform;
struct SoundCodecs;

class AppleAudioRecorder : public PlatformAudioRecorder
{
	public:
		// Half a second of 16-bit mono samples, at most 64 KiB.
		static U32 ComputeBufferSize( U32 sampleRate );

	public:
		// platform gives the clock the recording follows.
		AppleAudioRecorder( const LuaStateHandle& handle, Rtt_Allocator* allocator, const char* filePath,
			const MPlatform& platform );
		~AppleAudioRecorder() override;

	public:
		void StartRecording() override;
		void StopRecording() override;

		bool IsRecording() const { return fRecording.load(); }

	private:
		class PermissionTask;
		// Main thread, on the turn after Start: begins when permission is granted and no
		// stop came in between.
		void PermissionAnswered();
		// Writes what the microphone heard from the start to now, in buffers.
		void WriteHeard();
		// Opens a new temporary file in the target's folder for the recording; false (with a
		// warning when the target is the problem) when none could be opened.
		bool OpenFile();
		void CloseFile( bool keep );
		// The capture thread: moves the device's samples into the file while recording.
		void Capture();
		// Writes what the device holds now.
		void Drain( std::vector< int16_t >& buffer );
		// Writes count frames to the file, noting the first write that falls short.
		void WriteFrames( const int16_t* frames, size_t count );

	private:
		const MPlatform& fPlatform;
		std::shared_ptr< AppleAudioRecorder* > fAlive; // cleared on destruction, for pending tasks
		const SoundCodecs* fCodecs; // what fFile is written with
		SNDFILE* fFile;
		int fFolder; // the target's folder while a file is open, else -1
		int fDescriptor; // the temporary file libsndfile writes, else -1
		std::string fTargetName; // in fFolder
		std::string fTemporaryName; // in fFolder
		U64 fStartTime;
		U32 fRate;
		bool fStopRequested;
		std::atomic< bool > fRecording;
		// The error of the first write that fell short (0: none): such a recording is lost and
		// leaves the earlier file as it was.
		std::atomic< int > fWriteError;
		std::unique_ptr< HostCaptureDevice > fDevice; // a window's input; null headless
		std::thread fCaptureThread;
};

} // namespace Rtt

#endif // _Rtt_AppleAudioRecorder_H__
