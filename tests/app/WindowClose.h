// The window manager's close request (WM_DELETE_WINDOW), sent to a window of a virtual
// display as a window manager sends it when the user closes the window.
#ifndef _WindowClose_H__
#define _WindowClose_H__

#include "ProgramRunner.h"

#include <X11/Xlib.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace ProgramRunner
{

// Waits (up to 90 s) for the file to name "DISPLAY WINDOW", as a window test's driver
// writes it, then sends that window the close request. Answers whether it was sent.
inline bool
SendCloseRequestWhenNamed( const std::string& idFile )
{
	std::string id;
	for ( int i = 0; i < 900 && id.empty(); i++ )
	{
		id = ReadText( idFile );
		if ( id.empty() ) { std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) ); }
	}
	if ( id.empty() ) { return false; }
	std::istringstream in( id );
	std::string name;
	unsigned long window = 0;
	in >> name >> window;
	Display* display = XOpenDisplay( name.c_str() );
	bool sent = false;
	if ( display && window )
	{
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = window;
		event.xclient.message_type = XInternAtom( display, "WM_PROTOCOLS", False );
		event.xclient.format = 32;
		event.xclient.data.l[0] = (long)XInternAtom( display, "WM_DELETE_WINDOW", False );
		event.xclient.data.l[1] = CurrentTime;
		sent = 0 != XSendEvent( display, window, False, NoEventMask, &event );
		XFlush( display );
	}
	if ( display ) { XCloseDisplay( display ); }
	return sent;
}

} // namespace ProgramRunner

#endif // _WindowClose_H__
