// The host's alerts: one at a time, answered by a button counted from 0 or cancelled. In a
// window an SDL message box shows it on a thread of its own (SDL_ShowMessageBox blocks its
// caller; without a parent window it needs no event loop of ours), and its answer reaches
// the main thread at the next Poll, so frames go on under it. Headless runs log the alert
// and take the answer from the input script ({"type":"alert","button":N}, counted from 1
// as shown).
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
		// In a window the alerts are message boxes; otherwise they are only logged.
		void SetWindowed( bool windowed ) { fWindowed = windowed; }
		bool IsWindowed() const { return fWindowed; }

		// Shows an alert; answers its id, or 0 while another alert is showing.
		unsigned Show( const std::string& title, const std::string& message, const std::vector< std::string >& buttons,
			Answer answer );
		// Dismisses the alert with the id, which answers index as cancelled; false when that
		// alert is not showing.
		bool Cancel( unsigned id, int index );
		bool IsShowing() const { return 0 != fShowing; }

		// The script pressed a button (counted from 1); false (with message) when no alert
		// shows or it has no such button.
		bool Press( int button, std::string& message );

		// Main thread: delivers a message box's answer.
		void Poll();

		// Shows a message box with one "OK" button and forgets it (a window only).
		void Notify( const std::string& title, const std::string& message );

		// Forgets the alert showing without answering it (the run ends).
		void Clear();

	private:
		HostAlerts();
		struct Pending;
		void Finish( int index, bool cancelled );

	private:
		bool fWindowed;
		unsigned fNextId;
		unsigned fShowing;
		std::vector< std::string > fButtons;
		Answer fAnswer;
		std::shared_ptr< Pending > fPending; // the message box's answer, written by its thread
};

} // namespace Rtt

#endif // _Rtt_HostAlerts_H__
