// Video on this host: the inline video (native.newVideo), a native display object whose
// view shows the host's video playback and reports "video" events ("ready" once in the
// view's life, "ended", "failed"), and the full-screen player of media.playVideo, a panel
// over the whole view that reports one "completion" when the video ends or the user
// dismisses it (Escape, a click, or the script's video "dismiss" line).
#ifndef _Rtt_IPhoneVideoObject_H__
#define _Rtt_IPhoneVideoObject_H__

#include "Rtt_IPhoneDisplayObject.h"
#include "Platform/Rtt_PlatformMediaProvider.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "platform/host/video/Rtt_HostVideoPlayback.h"

#include <memory>
#include <string>

namespace Rtt
{

class MPlatform;

class IPhoneVideoObject : public IPhoneDisplayObject, public HostVideoPlayback::Delegate
{
	public:
		explicit IPhoneVideoObject( const Rect& bounds );
		~IPhoneVideoObject() override;

	public:
		bool Initialize() override;
		const LuaProxyVTable& ProxyVTable() const override;
		int ValueForKey( lua_State* L, const char* key ) const override;
		bool SetValueForKey( lua_State* L, const char* key, int valueIndex ) override;

	public:
		// HostVideoPlayback::Delegate
		void VideoReady() override;
		void VideoFailed() override;
		void VideoEnded() override;

	private:
		static int Load( lua_State* L );
		static int Play( lua_State* L );
		static int Pause( lua_State* L );
		static int Seek( lua_State* L );
		static IPhoneVideoObject* Self( lua_State* L );
		void Schedule();

	private:
		HostNativePanel fPanel;
		std::unique_ptr< HostVideoPlayback > fPlayback;
		std::shared_ptr< IPhoneVideoObject* > fSelf; // cleared on destruction; queued work checks it
		bool fIsReadyToPlay;
		bool fTouchTogglesPlay;
		int fFillMode; // 0 letterbox, 1 zoomEven, 2 zoomStretch
};

class IPhoneVideoPlayer : public PlatformVideoPlayer, public HostVideoPlayback::Delegate, public HostTextInputTarget
{
	public:
		explicit IPhoneVideoPlayer( const LuaStateHandle& handle, MPlatform& platform );
		~IPhoneVideoPlayer() override;

	public:
		bool Load( const char* path, bool isRemote ) override;
		void SetProperty( int mask, bool on ) override;
		void Play() override;

		bool IsShown() const { return nullptr != fPanel; }
		// The user closed the player.
		void Dismiss();

	public:
		// HostVideoPlayback::Delegate
		void VideoReady() override {}
		void VideoFailed() override { End(); }
		void VideoEnded() override { End(); }
		// HostTextInputTarget: Escape closes the player.
		void InsertText( const char* ) override {}
		void KeyDown( int code, const char* characters ) override;

	private:
		// Closes the player without a completion event (keepSession: the keep-running bit
		// stays).
		void Teardown( bool keepSession );
		// The end step: one completion, then the player closes.
		void End();
		void Schedule();

	private:
		MPlatform& fPlatform;
		std::unique_ptr< HostNativePanel > fPanel;
		std::unique_ptr< HostVideoPlayback > fPlayback;
		std::shared_ptr< IPhoneVideoPlayer* > fSelf;
		bool fPlayed;
};

} // namespace Rtt

#endif // _Rtt_IPhoneVideoObject_H__
