// The host's media picker: one pick at a time of a photo or a video, from the library (the
// files of the fixture folder that services.json "pickers" names: {"folder": "picks"},
// relative to the game's resource folder; photos are its .png, .jpg and .jpeg files,
// videos its .mp4, .m4v and .mov files, each list sorted by name) or from the camera.
//
// A pick is answered by a "picker" script line: {"frame":N,"type":"picker","pick":2} takes
// the second file of the list (for the camera: takes the shot), {"frame":N,"type":"picker",
// "cancel":true} cancels. In a window, a library pick shows zenity's file selection
// instead, started by the host's launcher process (the game itself executes nothing); the
// chosen path is read on a worker while frames go on. The answer reaches the pick's
// callback on the main thread.
#ifndef _Rtt_HostMediaPicker_H__
#define _Rtt_HostMediaPicker_H__

#include <functional>
#include <string>
#include <vector>

namespace Rtt
{

class HostMediaPicker
{
	public:
		enum Kind { kPhoto = 0, kVideo };
		enum Source { kLibrary = 0, kCamera = 1, kSavedPhotos = 2 };

		// picked false: cancelled. path: the picked file (empty for the camera).
		using Callback = std::function< void( bool picked, const std::string& path ) >;

		struct Request
		{
			Kind kind = kPhoto;
			int source = kLibrary;
			int quality = 0; // video: 0 low, 1 medium, 2 high
			int maxDuration = -1; // video: seconds; -1 none
		};

	public:
		static HostMediaPicker& Shared();

	public:
		// The folder the library sources read (an absolute path, empty: none).
		void SetResourceDirectory( const std::string& dir ) { fResourceDir = dir; }
		// Where files chosen in a dialog are copied for the game (an absolute path).
		void SetTemporaryDirectory( const std::string& dir ) { fTemporaryDir = dir; }
		std::string FixtureFolder() const;
		// In a window library picks go through zenity when it is on the PATH.
		void SetWindowed( bool windowed );
		bool UsesDialog() const { return fWindowed && fHasZenity; }

		// The files a library pick of the kind chooses from, sorted by name (absolute paths).
		std::vector< std::string > Files( Kind kind ) const;
		// Whether the source offers anything: the camera always, the library when there is a
		// fixture folder.
		bool IsAvailable( int source ) const;

		// Starts a pick; a pick already open is cancelled first.
		void Begin( const Request& request, Callback callback );
		bool IsShowing() const { return static_cast< bool >( fCallback ); }
		const Request& GetRequest() const { return fRequest; }

		// The script's answer: pick >= 1 takes that file (the shot for the camera), cancel
		// cancels. False with the reason when nothing is showing or there is no such file.
		bool Answer( int pick, bool cancel, std::string& message );

		// Forgets an open pick without answering it (the end of a run).
		void Reset();

	private:
		HostMediaPicker() = default;
		void Finish( bool picked, const std::string& path );
		void ShowDialog();

	private:
		std::string fResourceDir;
		std::string fTemporaryDir;
		Request fRequest;
		Callback fCallback;
		bool fWindowed = false;
		bool fHasZenity = false;
		unsigned fGeneration = 0; // which pick a dialog's answer belongs to
};

} // namespace Rtt

#endif // _Rtt_HostMediaPicker_H__
