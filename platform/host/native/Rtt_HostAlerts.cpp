#include "Rtt_HostAlerts.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace Rtt
{

// What a message box's thread hands over: written once under the lock.
struct HostAlerts::Pending
{
	std::mutex lock;
	bool answered = false;
	int button = -1;
};

namespace
{

// Shows the box and waits for it (the thread's whole life); -1 when it could not be shown.
int
RunMessageBox( const std::string& title, const std::string& message, const std::vector< std::string >& labels )
{
	std::vector< SDL_MessageBoxButtonData > buttons;
	for ( size_t i = 0; i < labels.size(); i++ )
	{
		SDL_MessageBoxButtonData b = {};
		b.buttonid = (int)i;
		b.text = labels[i].c_str();
		buttons.push_back( b );
	}
	SDL_MessageBoxData data = {};
	data.flags = SDL_MESSAGEBOX_INFORMATION;
	data.window = nullptr;
	data.title = title.c_str();
	data.message = message.c_str();
	data.numbuttons = (int)buttons.size();
	data.buttons = buttons.empty() ? nullptr : buttons.data();
	int pressed = -1;
	if ( 0 != SDL_ShowMessageBox( &data, &pressed ) )
	{
		fprintf( stderr, "lumora: cannot show the alert: %s\n", SDL_GetError() );
		return -1;
	}
	return pressed;
}

} // namespace

HostAlerts&
HostAlerts::Shared()
{
	static HostAlerts sAlerts;
	return sAlerts;
}

HostAlerts::HostAlerts()
:	fWindowed( false ),
	fNextId( 1 ),
	fShowing( 0 ),
	fButtons(),
	fAnswer(),
	fPending()
{
}

unsigned
HostAlerts::Show( const std::string& title, const std::string& message, const std::vector< std::string >& buttons,
	Answer answer )
{
	if ( fShowing ) { return 0; }
	fShowing = fNextId++;
	if ( 0 == fNextId ) { fNextId = 1; }
	fButtons = buttons;
	fAnswer = std::move( answer );
	std::string list;
	for ( size_t i = 0; i < buttons.size(); i++ ) { list += ( i ? "\", \"" : "\"" ) + buttons[i]; }
	if ( ! list.empty() ) { list += "\""; }
	printf( "[alert] \"%s\": \"%s\" buttons [%s]\n", title.c_str(), message.c_str(), list.c_str() );
	fflush( stdout );
	if ( fWindowed )
	{
		auto pending = std::make_shared< Pending >();
		fPending = pending;
		// The thread owns copies of everything it reads; the box cannot be closed from here,
		// so a cancelled alert's box answers into a record nobody reads any more.
		std::thread( [pending, title, message, buttons]()
		{
			int pressed = RunMessageBox( title, message, buttons );
			std::lock_guard< std::mutex > guard( pending->lock );
			pending->answered = true;
			pending->button = pressed;
		} ).detach();
	}
	return fShowing;
}

void
HostAlerts::Finish( int index, bool cancelled )
{
	Answer answer = std::move( fAnswer );
	fAnswer = nullptr;
	fShowing = 0;
	fButtons.clear();
	fPending.reset();
	if ( answer ) { answer( index, cancelled ); }
}

bool
HostAlerts::Cancel( unsigned id, int index )
{
	if ( 0 == id || id != fShowing ) { return false; }
	Finish( index, true );
	return true;
}

bool
HostAlerts::Press( int button, std::string& message )
{
	if ( ! fShowing )
	{
		message = "no alert is showing";
		return false;
	}
	if ( button < 1 || button > (int)fButtons.size() )
	{
		message = "the alert has no button " + std::to_string( button );
		return false;
	}
	printf( "[alert] button %d \"%s\"\n", button, fButtons[button - 1].c_str() );
	fflush( stdout );
	Finish( button - 1, false );
	return true;
}

void
HostAlerts::Poll()
{
	if ( ! fPending ) { return; }
	int button = -1;
	{
		std::lock_guard< std::mutex > guard( fPending->lock );
		if ( ! fPending->answered ) { return; }
		button = fPending->button;
	}
	// A box that could not be shown, or closed without a button, counts as cancelled.
	if ( button < 0 ) { Finish( 0, true ); }
	else { Finish( button, false ); }
}

void
HostAlerts::Notify( const std::string& title, const std::string& message )
{
	if ( ! fWindowed ) { return; }
	std::thread( [title, message]() { RunMessageBox( title, message, { "OK" } ); } ).detach();
}

void
HostAlerts::Clear()
{
	fAnswer = nullptr;
	fShowing = 0;
	fButtons.clear();
	fPending.reset();
}

} // namespace Rtt
