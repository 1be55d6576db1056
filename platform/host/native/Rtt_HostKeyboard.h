// The host's on-screen keyboard model. Desktops have none: its height is 0 until the input
// script gives one ({"type":"keyboard","height":216}). It shows while a text widget is the
// first responder and hides when none is. When the application asks for it (the
// LumoraWindowMovesWhenKeyboardAppears property), showing it moves the window up so that
// the widget's bottom stays above the keyboard; the native layer draws that displacement.
// The window moves as the keyboard does, in kAnimationMs on the engine clock (Step).
#ifndef _Rtt_HostKeyboard_H__
#define _Rtt_HostKeyboard_H__

namespace Rtt
{

class HostKeyboard
{
	public:
		static HostKeyboard& Shared();

		HostKeyboard( const HostKeyboard& ) = delete;
		HostKeyboard& operator=( const HostKeyboard& ) = delete;

	public:
		void SetHeight( float pixels ) { fHeight = pixels > 0.0f ? pixels : 0.0f; }
		float GetHeight() const { return fHeight; }
		void SetWindowMoves( bool moves ) { fWindowMoves = moves; }
		bool WindowMoves() const { return fWindowMoves; }

		// The keyboard shows for a widget whose bottom edge lies at widgetBottom on a surface
		// surfaceHeight pixels high (both in surface pixels, before any displacement). The
		// window moves up once by how far the keyboard would cover the widget.
		void Show( float widgetBottom, float surfaceHeight );
		// The keyboard hides: the window goes back.
		void Hide();
		bool IsShown() const { return fShown; }

		// The window's displacement in surface pixels that the keyboard aims at.
		float GetShift() const { return fShift; }

		// How long the window takes to move.
		static constexpr double kAnimationMs = 250.0;
		// The engine clock at the start of a frame: the window moves on towards its place.
		void Step( double nowMs );

	private:
		HostKeyboard();

	private:
		float fHeight;
		bool fWindowMoves;
		bool fShown;
		float fShift;
		float fFrom; // the displacement the move started from
		double fStartMs; // when the move started (the clock of the last step)
		double fNowMs;
		void MoveTo( float shift );
};

} // namespace Rtt

#endif // _Rtt_HostKeyboard_H__
