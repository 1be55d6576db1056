// The base of the media sessions (image and video pickers, the video player): a one-shot
// listener, the runtime suspended while the session runs, and the "completion" event that
// ends the session.
#ifndef _Rtt_PlatformMediaProvider_H__
#define _Rtt_PlatformMediaProvider_H__

#include "Platform/Rtt_ListenerNotifier.h"

namespace Rtt
{

class PlatformMediaProvider : public ListenerNotifier
{
	public:
		// Adds the session's fields to the "completion" event on the stack top.
		typedef void ( *AddPropertiesCallback )( lua_State* L, void* data );

		// Property bits; a negative mask (the sign bit) keeps the runtime running during
		// sessions.
		enum : int
		{
			kDoesNotSuspendRuntime = (int)0x80000000u
		};

	public:
		explicit PlatformMediaProvider( const LuaStateHandle& handle );
		~PlatformMediaProvider() override;

	public:
		// Sets or clears the given bits of the property mask.
		virtual void SetProperty( int mask, bool on );

	public:
		int GetPropertyMask() const { return fProperties; }

		// Remembers the runtime and suspends it with its application events, unless the
		// property mask is negative (then it is only remembered).
		void SuspendRuntime( Runtime& runtime );

		// Resumes the remembered runtime (unless the mask is negative), forgets it and
		// releases the listener.
		void EndSession();

		// Calls the listener once with a "completion" event whose fields addProperties adds
		// (a table listener through its "completion" method), then ends the session. A
		// listener of another type is not called; without a listener or an open state only
		// the session ends.
		void DispatchCompletion( AddPropertiesCallback addProperties, void* data );

		Runtime* GetSuspendedRuntime() const { return fSuspendedRuntime; }

		// Whether a session that shares this provider's picker is open: a new one is then
		// refused (Refuse) and the open one goes on.
		virtual bool IsShowing() const { return false; }

		// A session that shows nothing: the listener referenced (LUA_NOREF: none) hears one
		// "completion" with completed = false in the next frame, and is released after it.
		// The session open meanwhile, if any, keeps its listener.
		void Refuse( int listenerRef );

		// Ends the session (EndSession) whose pick can show nothing; its listener hears
		// completed = false in the next frame (Refuse).
		void EndSessionUnanswered();

	private:
		Runtime* fSuspendedRuntime;
		int fProperties;
};

// Picks an image from a source (library, camera...) into a file or a display object.
class PlatformImageProvider : public PlatformMediaProvider
{
	public:
		explicit PlatformImageProvider( const LuaStateHandle& handle ) : PlatformMediaProvider( handle ) {}

	public:
		virtual bool Supports( int source ) const = 0;
		virtual bool IsAvailable( int source ) const = 0;
		virtual void Show( int source, const char* filePath, lua_State* L ) = 0;
};

// Picks or records a video.
class PlatformVideoProvider : public PlatformMediaProvider
{
	public:
		explicit PlatformVideoProvider( const LuaStateHandle& handle ) : PlatformMediaProvider( handle ) {}

	public:
		virtual bool Supports( int source ) const = 0;
		virtual void Show( int source, lua_State* L, int maxTime, int quality ) = 0;
};

// Plays a video full screen.
class PlatformVideoPlayer : public PlatformMediaProvider
{
	public:
		explicit PlatformVideoPlayer( const LuaStateHandle& handle ) : PlatformMediaProvider( handle ) {}

	public:
		// Does nothing.
		virtual void Hook();
		virtual bool Load( const char* path, bool isRemote ) = 0;
		virtual void Play() = 0;
};

} // namespace Rtt

#endif // _Rtt_PlatformMediaProvider_H__
