// The host's alerts: one at a time, answered by a button counted from 0 or cancelled. An
// alert is a modal panel of the native layer, drawn by the engine in a window and headless
// alike: a veil over the view and a box with the title, the message and up to five buttons
// (side by side when there are one or two, stacked otherwise). In a window a click on a
// button answers it, Return presses the first button and Escape the last (an alert without
// buttons is cancelled by either). Every alert is also logged, and an input script line
// ({"type":"alert","button":N}, counted from 1 as shown) presses one of its buttons. No
// process is started for an alert.
//
// The runtime-error alert is a second one, shown only in a window and above the other: the
// title, the message and the single button "OK".
#ifndef _Rtt_HostAlerts_H__
#define _Rtt_HostAlerts_H__

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class HostAlerts
{
	public:
		// The answer: the button counted from 0, and whether the alert was cancelled.
		using Answer = std::function< void( int index, bool cancelled ) >;

		static HostAlerts& Shared();

		HostAlerts( const HostAlerts& ) = delete;
		HostAlerts& operator=( const HostAlerts& ) = delete;

	public:
		// Whether the run has a window (the runtime-error alert shows only there).
		void SetWindowed( bool windowed ) { fWindowed = windowed; }
		bool IsWindowed() const { return fWindowed; }

		// Shows an alert; answers its id, or 0 while another alert or another modal view
		// (HostNativeLayer::RefusesModal) is showing.
		unsigned Show( const std::string& title, const std::string& message, const std::vector< std::string >& buttons,
			Answer answer );
		// Dismisses the alert with the id, which answers index as cancelled; false when that
		// alert is not showing.
		bool Cancel( unsigned id, int index );
		bool IsShowing() const;

		// The script pressed a button (counted from 1) of the alert on top (the runtime-error
		// alert above another); false (with message) when no alert shows or it has no such
		// button.
		bool Press( int button, std::string& message );

		// A window only: shows the runtime-error alert with the single button "OK"; done
		// runs once it is pressed. False (nothing shown) headless or while one shows.
		bool ShowError( const std::string& title, const std::string& message, std::function< void() > done );
		bool IsErrorShowing() const { return static_cast< bool >( fError ); }

		// Forgets the alerts showing without answering them (the run ends).
		void Clear();

	private:
		HostAlerts();
		class View;
		void Finish( int index, bool cancelled );
		void FinishError();

	private:
		bool fWindowed;
		unsigned fNextId;
		unsigned fShowing;
		Answer fAnswer;
		std::unique_ptr< View > fView;
		std::unique_ptr< View > fError;
		std::function< void() > fErrorDone;
};

} // namespace Rtt

#endif // _Rtt_HostAlerts_H__
