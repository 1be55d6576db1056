// The host's media picker: one pick at a time of a photo or a video, from the library or
// from the camera.
//
// The library is the sandbox's photo album (Media/Photos, where media.save puts pictures)
// and the folder that services.json "pickers" names ({"folder": "picks"}, relative to the
// game's resource folder): photos are their .png, .jpg and .jpeg files, videos their .mp4,
// .m4v and .mov files, the album's first, each folder's sorted by name.
//
// In a window with zenity on the PATH a library pick shows zenity's file selection, opened
// in the album (or, while the album holds nothing of the kind, the named folder), started
// by the host's launcher process (the game itself executes nothing); the chosen path is read
// on a worker while frames go on, and the end of the run ends the dialog. Otherwise a
// library pick shows the library panel, a modal panel of the native layer drawn by the
// engine (in a window and headless alike): a list of the library's files, a click on one
// picks it, Cancel or Escape cancels, the wheel scrolls a list longer than the view. A
// library with nothing of the kind and no dialog has nothing to show.
//
// A "picker" script line also answers a pick: {"frame":N,"type":"picker","pick":2} takes
// the library's second file (for the camera: takes the shot), {"frame":N,"type":"picker",
// "cancel":true} cancels. The answer reaches the pick's callback on the main thread.
#ifndef _Rtt_HostMediaPicker_H__
#define _Rtt_HostMediaPicker_H__

#include <functional>
#include <memory>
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
		~HostMediaPicker();

	public:
		// The folder the named library folder lies in (an absolute path, empty: none).
		void SetResourceDirectory( const std::string& dir ) { fResourceDir = dir; }
		// The sandbox's photo album (an absolute path, empty: none).
		void SetAlbumDirectory( const std::string& dir ) { fAlbumDir = dir; }
		// Where files chosen in a dialog are copied for the game (an absolute path).
		void SetTemporaryDirectory( const std::string& dir ) { fTemporaryDir = dir; }
		std::string FixtureFolder() const;
		// In a window library picks go through zenity when it is on the PATH.
		void SetWindowed( bool windowed );
		bool UsesDialog() const { return fWindowed && fHasZenity; }

		// The files a library pick of the kind chooses from (absolute paths): the album's,
		// then the named folder's, each sorted by name.
		std::vector< std::string > Files( Kind kind ) const;
		// Whether a pick of the kind from the source can show anything: the camera always,
		// the library when the dialog can show or it holds a file of the kind.
		bool IsAvailable( int source, Kind kind ) const;

		// Starts a pick; false (nothing started, the callback dropped) while another pick is
		// open, while another modal view shows (HostNativeLayer::RefusesModal) or when the
		// source can show nothing (IsAvailable).
		bool Begin( const Request& request, Callback callback );
		bool IsShowing() const { return static_cast< bool >( fCallback ); }
		const Request& GetRequest() const { return fRequest; }

		// The script's answer: pick >= 1 takes that file (the shot for the camera), cancel
		// cancels. False with the reason when nothing is showing or there is no such file.
		bool Answer( int pick, bool cancel, std::string& message );

		// Forgets an open pick without answering it (the end of a run); its dialog is ended
		// once the services' workers stop.
		void Reset();

	private:
		HostMediaPicker();
		class Panel;
		void Finish( bool picked, const std::string& path );
		void ShowDialog();
		// The folder the dialog opens in.
		std::string DialogFolder( Kind kind ) const;

	private:
		std::string fResourceDir;
		std::string fAlbumDir;
		std::string fTemporaryDir;
		Request fRequest;
		Callback fCallback;
		bool fWindowed = false;
		bool fHasZenity = false;
		unsigned fGeneration = 0; // which pick a dialog's or the panel's answer belongs to
		std::unique_ptr< Panel > fPanel;
};

} // namespace Rtt

#endif // _Rtt_HostMediaPicker_H__
