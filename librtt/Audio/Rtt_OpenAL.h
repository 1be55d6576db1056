// The sound library (OpenAL), opened on first use rather than linked: a game that plays no
// sound never maps it nor the device libraries it pulls in. The engine calls the library
// through the pointers declared here, named like its functions, so that code in namespace
// Rtt reads as plain OpenAL; nothing may call the library's own symbols (nothing links it).
//
// OpenAL::Load opens the library once and answers whether it and every function listed are
// there. Until it succeeds each pointer is a stand-in that does nothing and answers zero,
// null or false (alGetError: AL_INVALID_OPERATION), as the library does with no current
// context: a call made without the library has no effect and never crashes.
#ifndef _Rtt_OpenAL_H__
#define _Rtt_OpenAL_H__

// The headers' prototypes are not wanted (their symbols are never linked); headers that
// declare them regardless are harmless, as the pointers below hide them in namespace Rtt.
#ifndef AL_NO_PROTOTYPES
#define AL_NO_PROTOTYPES 1
#endif
#ifndef ALC_NO_PROTOTYPES
#define ALC_NO_PROTOTYPES 1
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

// Every function the engine calls: X( pointer type, name ).
#define LUMORA_OPENAL_FUNCTIONS( X ) \
	X( LPALENABLE, alEnable ) \
	X( LPALDISABLE, alDisable ) \
	X( LPALISENABLED, alIsEnabled ) \
	X( LPALGETSTRING, alGetString ) \
	X( LPALGETBOOLEAN, alGetBoolean ) \
	X( LPALGETINTEGER, alGetInteger ) \
	X( LPALGETFLOAT, alGetFloat ) \
	X( LPALGETINTEGERV, alGetIntegerv ) \
	X( LPALGETFLOATV, alGetFloatv ) \
	X( LPALGETERROR, alGetError ) \
	X( LPALISEXTENSIONPRESENT, alIsExtensionPresent ) \
	X( LPALGETENUMVALUE, alGetEnumValue ) \
	X( LPALDOPPLERFACTOR, alDopplerFactor ) \
	X( LPALDOPPLERVELOCITY, alDopplerVelocity ) \
	X( LPALSPEEDOFSOUND, alSpeedOfSound ) \
	X( LPALDISTANCEMODEL, alDistanceModel ) \
	X( LPALLISTENERF, alListenerf ) \
	X( LPALLISTENER3F, alListener3f ) \
	X( LPALLISTENERFV, alListenerfv ) \
	X( LPALLISTENERI, alListeneri ) \
	X( LPALLISTENER3I, alListener3i ) \
	X( LPALGETLISTENERF, alGetListenerf ) \
	X( LPALGETLISTENERFV, alGetListenerfv ) \
	X( LPALGETLISTENERI, alGetListeneri ) \
	X( LPALGETLISTENERIV, alGetListeneriv ) \
	X( LPALGENSOURCES, alGenSources ) \
	X( LPALDELETESOURCES, alDeleteSources ) \
	X( LPALSOURCEF, alSourcef ) \
	X( LPALSOURCE3F, alSource3f ) \
	X( LPALSOURCEI, alSourcei ) \
	X( LPALSOURCE3I, alSource3i ) \
	X( LPALGETSOURCEF, alGetSourcef ) \
	X( LPALGETSOURCEFV, alGetSourcefv ) \
	X( LPALGETSOURCEI, alGetSourcei ) \
	X( LPALGETSOURCEIV, alGetSourceiv ) \
	X( LPALSOURCEPLAY, alSourcePlay ) \
	X( LPALSOURCEPAUSE, alSourcePause ) \
	X( LPALSOURCESTOP, alSourceStop ) \
	X( LPALSOURCEQUEUEBUFFERS, alSourceQueueBuffers ) \
	X( LPALSOURCEUNQUEUEBUFFERS, alSourceUnqueueBuffers ) \
	X( LPALGENBUFFERS, alGenBuffers ) \
	X( LPALDELETEBUFFERS, alDeleteBuffers ) \
	X( LPALBUFFERDATA, alBufferData ) \
	X( LPALCCREATECONTEXT, alcCreateContext ) \
	X( LPALCMAKECONTEXTCURRENT, alcMakeContextCurrent ) \
	X( LPALCDESTROYCONTEXT, alcDestroyContext ) \
	X( LPALCOPENDEVICE, alcOpenDevice ) \
	X( LPALCCLOSEDEVICE, alcCloseDevice ) \
	X( LPALCISEXTENSIONPRESENT, alcIsExtensionPresent ) \
	X( LPALCGETINTEGERV, alcGetIntegerv ) \
	X( LPALCCAPTUREOPENDEVICE, alcCaptureOpenDevice ) \
	X( LPALCCAPTURECLOSEDEVICE, alcCaptureCloseDevice ) \
	X( LPALCCAPTURESTART, alcCaptureStart ) \
	X( LPALCCAPTURESTOP, alcCaptureStop ) \
	X( LPALCCAPTURESAMPLES, alcCaptureSamples ) \
	X( LPALCLOOPBACKOPENDEVICESOFT, alcLoopbackOpenDeviceSOFT ) \
	X( LPALCRENDERSAMPLESSOFT, alcRenderSamplesSOFT ) \
	X( LPALCDEVICEPAUSESOFT, alcDevicePauseSOFT ) \
	X( LPALCDEVICERESUMESOFT, alcDeviceResumeSOFT )

namespace Rtt
{

#define LUMORA_OPENAL_DECLARE( type, name ) extern type name;
LUMORA_OPENAL_FUNCTIONS( LUMORA_OPENAL_DECLARE )
#undef LUMORA_OPENAL_DECLARE

namespace OpenAL
{

// Opens the library and resolves every function, once (thread-safe); later calls answer the
// first one's result. A failure is reported once on standard error and the stand-ins stay.
bool Load();

} // namespace OpenAL

} // namespace Rtt

#endif // _Rtt_OpenAL_H__
