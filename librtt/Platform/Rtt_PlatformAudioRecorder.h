// The base of the platform's audio recorder: a listener holder with the output file, the
// recording state and the sample rate.
#ifndef _Rtt_PlatformAudioRecorder_H__
#define _Rtt_PlatformAudioRecorder_H__

#include "Core/Rtt_String.h"
#include "Platform/Rtt_ListenerNotifier.h"

struct Rtt_Allocator;

namespace Rtt
{

class PlatformAudioRecorder : public ListenerNotifier
{
	public:
		// filePath is copied (unset when null).
		PlatformAudioRecorder( const LuaStateHandle& handle, Rtt_Allocator* allocator, const char* filePath );
		~PlatformAudioRecorder() override;

	public:
		virtual void StartRecording() = 0;
		virtual void StopRecording() = 0;
		// Does nothing.
		virtual void Hook();

	public:
		const char* GetFilePath() const { return fFilePath.GetString(); }
		int GetRecordingState() const { return fRecordingState; }
		int GetSampleRate() const { return fSampleRate; }
		void SetSampleRate( int rate ) { fSampleRate = rate; }

	protected:
		String fFilePath;
		Rtt_Allocator* fAllocator;
		int fRecordingState;
		int fSampleRate;
};

} // namespace Rtt

#endif // _Rtt_PlatformAudioRecorder_H__
