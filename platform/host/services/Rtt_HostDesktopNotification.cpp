#include "Rtt_HostDesktopNotification.h"

#include <libnotify/notify.h>

namespace Rtt
{

namespace
{

// The one object whose notifications may still answer: a click that arrives after it went
// reaches nobody.
HostDesktopNotification* sCurrent = nullptr;

struct ActionData
{
	HostDesktopNotification* owner;
	unsigned long long key;
};

void
OnDefaultAction( NotifyNotification*, char*, gpointer data )
{
	ActionData* a = static_cast< ActionData* >( data );
	if ( a->owner == sCurrent ) { a->owner->Open( a->key ); }
}

void
FreeActionData( gpointer data )
{
	delete static_cast< ActionData* >( data );
}

// The notification object lives until the service reports it closed.
void
OnClosed( NotifyNotification* n, gpointer )
{
	g_object_unref( n );
}

} // namespace

HostDesktopNotification::HostDesktopNotification( const std::string& appName, Opened opened )
:	fAppName( appName.empty() ? std::string( "lumora" ) : appName ),
	fOpened( std::move( opened ) ),
	fInitialized( false )
{
	sCurrent = this;
}

HostDesktopNotification::~HostDesktopNotification()
{
	fOpened = nullptr;
	if ( this == sCurrent ) { sCurrent = nullptr; }
	if ( fInitialized ) { notify_uninit(); }
}

bool
HostDesktopNotification::Show( unsigned long long key, const std::string& title, const std::string& body, std::string& problem )
{
	if ( ! fInitialized ) { fInitialized = notify_init( fAppName.c_str() ); }
	if ( ! fInitialized )
	{
		problem = "the notification library did not start";
		return false;
	}
	NotifyNotification* n = notify_notification_new( title.empty() ? fAppName.c_str() : title.c_str(), body.c_str(), nullptr );
	notify_notification_add_action( n, "default", "Open", &OnDefaultAction, new ActionData{ this, key }, &FreeActionData );
	g_signal_connect( n, "closed", G_CALLBACK( &OnClosed ), nullptr );
	GError* error = nullptr;
	if ( ! notify_notification_show( n, &error ) )
	{
		problem = error && error->message ? error->message : "unknown error";
		if ( error ) { g_error_free( error ); }
		g_object_unref( n );
		return false;
	}
	return true;
}

void
HostDesktopNotification::Pump()
{
	if ( ! fInitialized ) { return; }
	for ( int i = 0; i < 16 && g_main_context_iteration( nullptr, FALSE ); i++ ) {}
}

} // namespace Rtt
