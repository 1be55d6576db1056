/*
 * Gives Lua HTTP requests that answer through events, and watches that report whether a host can
 * be reached. request_native checks its arguments, starts a transfer on the library's transport
 * and stores a Request in fRequests; the transport calls back into that Request, which fills event
 * tables until it ends and is removed. Lua holds a Canceller, shared with the request, through
 * which cancel finds it while it lives. Two pumps run at main-queue turns: one reports watched
 * hosts, the other sends last events that waited for a large body's memory. Host names are looked
 * up on separate threads.
 */
#include "NetworkLibrary.h"

#include "NetworkCharset.h"
#include "NetworkTransport.h"

#include "platform/host/Rtt_HostReachability.h"
#include "platform/host/input/Rtt_HostMainQueue.h"

#include "Core/Rtt_MemoryWorker.h"
#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_Time.h"
#include "Core/Rtt_WarmBlock.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <netdb.h>
#include <thread>
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Lumora
{

namespace
{

using Network::HeaderList;
using Network::HttpConnection;
using Network::HttpDelegate;
using Network::HttpRequestSpec;
using Network::HttpTransport;
using Network::MainQueueTurns;

// Serves as the type tag of request ids too: creating, recognising and finalizing them must all
// use this one name.
const char kCancellerMetatable[] = "luaL_RequestCanceller";

// Also decides what the byte counts mean: bytes sent for kUpload, bytes received for the other
// two. Only kUpload and kDownload send events before the last one.
enum ProgressDirection { kUpload = 1, kDownload = 2, kNone = 3 };

class NetworkLibrary;
struct Request;

// The request id Lua holds: it outlives its request, whose end clears the link.
struct Canceller
{
	// Set by cancel and not cleared again; Notify stays silent from then on.
	bool cancelled = false;
	// Not owned. It is null once the request has finished, was cancelled or is destroyed, so
	// cancel cannot follow a pointer to a freed request.
	Request* request = nullptr;
};

using CancellerRef = std::shared_ptr< Canceller >;

struct DebugValues
{
	std::vector< std::pair< std::string, std::string > > values;
	void Set( const char* key, const std::string& value )
	{
		// A key set a second time is overwritten in place, so each key appears once.
		for ( auto& v : values ) { if ( v.first == key ) { v.second = value; return; } }
		values.emplace_back( key, value );
	}
};

// One live request: its parsed parameters, its event state and its listener. Shared: a
// callback holds its own request, so that a listener that cancels it (or ends every
// request) does not free it under the callback.
struct Request : public HttpDelegate, public std::enable_shared_from_this< Request >
{
	NetworkLibrary* library = nullptr;
	lua_State* L = nullptr; // cleared by Invalidate: nothing more reaches Lua
	LumoraLuaRef listener = nullptr;
	int progress = kNone;
	bool isDebug = false;
	int64_t bodySize = 0;
	std::string url;
	// The response file: name, base directory (a registry reference), full path.
	bool hasResponseFile = false;
	std::string responseName;
	// Keeps the very Lua value the game passed, so that the event can hand the same one back as
	// baseDirectory.
	int responseBaseRef = LUA_NOREF;
	std::string responsePath;
	std::shared_ptr< HttpConnection > connection;
	CancellerRef canceller;

	// The event state.
	bool isError = false;
	// Points at string literals only, because lastPhase keeps the bare pointer after the event has
	// gone out.
	const char* phase = "began";
	// Stays -1 until known: a download request learns it in OnResponse, the others in OnFinished.
	long status = -1;
	bool hasHeaders = false;
	HeaderList headers;
	enum { kNoResponse, kText, kBinary, kFile } responseKind = kNoResponse;
	std::string response;
	// The Lua string's memory for a large body in memory, made ready off the main thread
	// while the body arrives; the last event waits (in windowed runs, a turn at a time)
	// until it is ready.
	std::unique_ptr< Rtt::WarmBlock > warm;
	// 0 when no block is to be prepared while the body arrives.
	int64_t blockFor = 0; // the announced length of such a body
	// While this is true warm is set; PumpEnds relies on that and uses warm without a test.
	bool awaitsBlock = false;
	int64_t transferred = 0;
	int64_t estimated = 0;
	std::unique_ptr< DebugValues > debug;

	// Throttling of repeated phases (at most one event a second).
	const char* lastPhase = nullptr;
	double lastTime = 0.0;

	void OnResponse( HttpConnection& c ) override;
	void OnData( HttpConnection& c ) override;
	void OnSent( HttpConnection& c, int64_t sent, int64_t total ) override;
	void OnFinished( HttpConnection& c ) override;
	void OnFailed( HttpConnection& c, int code, const std::string& message ) override;

	void Notify();
	void Push( lua_State* L );
	void Ended();
	void Finish();
	void End();
	void Invalidate();
	~Request() override;
};

// A host name looked up off the main thread; the thread keeps its own hold on it.
struct Resolution
{
	// Guards the two fields below, which the look-up thread writes and the main thread reads.
	std::mutex mutex;
	bool done = false;
	std::string address; // numeric, "" when the name did not resolve
};

// One watched host of setStatusListener.
struct Watch
{
	std::string host;
	lua_State* L = nullptr;
	LumoraLuaRef listener = nullptr;
	// Null for a numeric address or an empty host, which need no look-up.
	std::shared_ptr< Resolution > resolution;
	bool reported = false;

	// The numeric address once known; false while a look-up runs.
	bool Address( std::string& address )
	{
		if ( ! resolution ) { address = host; return true; }
		std::lock_guard< std::mutex > lock( resolution->mutex );
		// Copied even while the look-up runs, when it is still "", so callers must go by the
		// return value. A failed look-up returns true with "".
		address = resolution->address;
		return resolution->done;
	}

	void SetListener( LumoraLuaRef ref )
	{
		// The old reference is released before the new one takes its place; the destructor passes
		// null to do only the release.
		if ( listener && L ) { LumoraLuaDeleteRef( L, listener ); }
		listener = ref;
	}

	~Watch() { SetListener( nullptr ); }

	// Sends the present status to the listener.
	void Report()
	{
		// Set before the address is even asked for, so a host that did not resolve counts as
		// reported too. From then on PumpWatches reports it only after a change.
		reported = true;
		std::string address;
		Rtt::HostReachabilityFlags flags;
		// An empty host or a name that did not resolve skips the query and keeps the default
		// flags.
		if ( ! host.empty() && Address( address ) && ! address.empty() ) { flags = Rtt::HostReachability::Shared().Query( address ); }
		if ( ! L || ! listener ) { return; }
		bool reachable = flags.valid && flags.reachable;
		LumoraLuaNewEvent( L, "networkStatus" );
		lua_pushstring( L, host.c_str() );
		lua_setfield( L, -2, "address" );
		const std::pair< const char*, bool > fields[] =
		{
			{ "isReachable", reachable },
			{ "isConnectionRequired", false },
			{ "isConnectionOnDemand", false },
			{ "isInteractionRequired", false },
			{ "isReachableViaCellular", reachable && flags.wwan },
			{ "isReachableViaWiFi", reachable && ! flags.wwan },
		};
		// The last two fields exclude each other: a reachable host has exactly one of them true,
		// an unreachable one neither.
		for ( const auto& f : fields )
		{
			lua_pushboolean( L, f.second );
			lua_setfield( L, -2, f.first );
		}
		// This must stay the last step: the listener may call setStatusListener( host, nil ),
		// which destroys this Watch while the call is still running.
		LumoraLuaDispatchEvent( L, listener, 0 );
	}
};

class NetworkLibrary : public LuaLibrary
{
	public:
		NetworkLibrary();
		~NetworkLibrary() override;

	public:
		bool Initialize( lua_State* L, void* context ) override;
		const char* GetName() const override { return "network"; }
		int ValueForKey( lua_State* L ) override;
		lua_CFunction GetFactory() const override { return &LumoraPluginLuaLoad_network; }
		const luaL_Reg* GetFunctions() const override;
		int Open( lua_State* L ) override;

	public:
		HttpTransport& GetTransport() { return fTransport; }
		void Add( std::shared_ptr< Request > request ) { fRequests.push_back( std::move( request ) ); }
		void Remove( Request* request );
		void CancelAll();
		// Sends the last events of the requests whose block got ready, at the next turns.
		void ScheduleEnds() { fEndTurns.Schedule(); }

	private:
		static NetworkLibrary* Self( lua_State* L ) { return static_cast< NetworkLibrary* >( CheckLibrary( L ) ); }
		static int request_native( lua_State* L );
		static int cancel( lua_State* L );
		static int getConnectionStatus( lua_State* L );
		static int setStatusListener( lua_State* L );
		static int ProcessSystemEvent( lua_State* L );
		bool PumpWatches();
		bool PumpEnds();

	private:
		HttpTransport fTransport;
		std::map< std::string, std::unique_ptr< Watch > > fWatches;
		// The change count PumpWatches saw last; a different one means that the network state has
		// moved since.
		unsigned long fSeenChanges;
		MainQueueTurns fWatchTurns; // reports while hosts are watched
		MainQueueTurns fEndTurns; // while requests wait for their block
		lua_State* fL;
		int fSystemListenerRef;
		std::vector< std::shared_ptr< Request > > fRequests;
};

// ----------------------------------------------------------------------------

double
Now()
{
	return (double)Rtt_AbsoluteToMicroseconds( Rtt_GetAbsoluteTime() ) / 1.0e6;
}

// The source position of the game's call: the first Lua frame outside the library's Lua
// half (tail calls leave no frame).
std::string
Where( lua_State* L )
{
	if ( ! L ) { return std::string(); }
	lua_Debug ar;
	// Level 0 is the running C function itself, so the walk starts at its caller.
	for ( int level = 1; lua_getstack( L, level, &ar ); ++level )
	{
		if ( ! lua_getinfo( L, "Sl", &ar ) ) { continue; }
		// C functions have no current line (Lua gives -1), so they cannot supply a position.
		if ( ar.currentline <= 0 ) { continue; }
		if ( 0 == strcmp( ar.short_src, "network" ) || 0 == strcmp( ar.source, "=network" ) ) { continue; }
		return std::string( ar.short_src ) + ":" + std::to_string( ar.currentline ) + ": ";
	}
	return std::string();
}

// Only logs. The caller decides what follows: request_native mostly clears its valid flag and
// reads on, so that one call can report several bad parameters.
void
ParamFailure( lua_State* L, const std::string& message )
{
	Rtt_Log( "ERROR: network: %sinvalid parameter: %s\n", Where( L ).c_str(), message.c_str() );
}

// format must hold exactly one %s and write any other percent sign as %%. Text beyond 1023
// characters is cut off.
std::string
Format( const char* format, const char* arg )
{
	char buffer[1024];
	snprintf( buffer, sizeof( buffer ), format, arg );
	return buffer;
}

// ----------------------------------------------------------------------------

void
Request::Notify()
{
	if ( canceller && canceller->cancelled ) { return; }
	double now = Now();
	// Only a repeat of the same phase is held back. After a "progress" at 10.0 s one at 10.4 s is
	// dropped and one at 11.0 s passes, while "ended" goes out at once because the phase differs.
	if ( lastPhase && 0 == strcmp( lastPhase, phase ) && now < lastTime + 1.0 ) { return; }
	lastPhase = phase;
	lastTime = now;
	if ( ! L || ! listener ) { return; }
	LumoraLuaNewEvent( L, "networkRequest" );
	// Fills the event table that LumoraLuaNewEvent has just left on top of the stack.
	Push( L );
	LumoraLuaDispatchEvent( L, listener, 0 );
}

const char kHeadersMetatable[] = "lumora.network.responseHeaders";

// __index of responseHeaders: HTTP header names match whatever their case, so a lookup that
// misses the server's spelling finds the header under any other.
int
HeaderIndex( lua_State* L )
{
	// The type is checked instead of calling lua_tostring outright, which would accept a number
	// and rewrite it in place.
	const char* name = lua_type( L, 2 ) == LUA_TSTRING ? lua_tostring( L, 2 ) : nullptr;
	if ( name && lua_istable( L, 1 ) )
	{
		lua_pushnil( L );
		while ( lua_next( L, 1 ) )
		{
			// Testing the key's type first matters: lua_tostring would turn a number key into a
			// string and confuse lua_next. On a match the value is on top of the stack and becomes
			// the result.
			if ( lua_type( L, -2 ) == LUA_TSTRING && 0 == strcasecmp( lua_tostring( L, -2 ), name ) ) { return 1; }
			lua_pop( L, 1 );
		}
	}
	lua_pushnil( L );
	return 1;
}

void
Request::Push( lua_State* S )
{
	// Expects the event table on top. Its absolute index is kept, since each push below would
	// shift a relative one.
	int t = lua_gettop( S );
	lua_pushboolean( S, isError );
	lua_setfield( S, t, "isError" );
	lua_pushstring( S, "networkRequest" );
	lua_setfield( S, t, "name" );
	lua_pushstring( S, phase );
	lua_setfield( S, t, "phase" );
	if ( hasHeaders )
	{
		lua_newtable( S );
		for ( const auto& h : headers )
		{
			lua_pushlstring( S, h.second.data(), h.second.size() );
			lua_setfield( S, -2, h.first.c_str() );
		}
		// The metatable is left on the stack whether it is new or already registered; only a new
		// one needs its __index.
		if ( luaL_newmetatable( S, kHeadersMetatable ) )
		{
			lua_pushcfunction( S, &HeaderIndex );
			lua_setfield( S, -2, "__index" );
		}
		lua_setmetatable( S, -2 );
		lua_setfield( S, t, "responseHeaders" );
	}
	if ( responseKind != kNoResponse )
	{
		// A response file is announced as "binary" too; what sets it apart is that its response is
		// a table and not a string.
		lua_pushstring( S, responseKind == kText ? "text" : "binary" );
		lua_setfield( S, t, "responseType" );
		if ( responseKind == kFile )
		{
			lua_newtable( S );
			lua_pushstring( S, responseName.c_str() );
			lua_setfield( S, -2, "filename" );
			lua_rawgeti( S, LUA_REGISTRYINDEX, responseBaseRef );
			lua_setfield( S, -2, "baseDirectory" );
			lua_pushstring( S, responsePath.c_str() );
			lua_setfield( S, -2, "fullPath" );
		}
		else
		{
			// warm may be null, as it is for small bodies and for error messages.
			Rtt::Lua::PushLargeString( S, response.data(), response.size(), warm.get() );
		}
		lua_setfield( S, t, "response" );
	}
	lua_pushinteger( S, (lua_Integer)status );
	lua_setfield( S, t, "status" );
	lua_pushstring( S, url.c_str() );
	lua_setfield( S, t, "url" );
	// Every event gets a userdata of its own, holding a shared_ptr built in place. CancellerGC
	// must destroy that pointer, and CancellerEq makes the separate ids of one request compare
	// equal.
	void* p = Rtt::Lua::NewUserdata( S, sizeof( CancellerRef ), kCancellerMetatable );
	new ( p ) CancellerRef( canceller );
	lua_setfield( S, t, "requestId" );
	lua_pushnumber( S, (lua_Number)transferred );
	lua_setfield( S, t, "bytesTransferred" );
	lua_pushnumber( S, (lua_Number)estimated );
	lua_setfield( S, t, "bytesEstimated" );
	if ( debug )
	{
		lua_newtable( S );
		for ( const auto& v : debug->values )
		{
			lua_pushstring( S, v.second.c_str() );
			lua_setfield( S, -2, v.first.c_str() );
		}
		lua_setfield( S, t, "debug" );
	}
}

void
Request::OnResponse( HttpConnection& c )
{
	std::shared_ptr< Request > hold = shared_from_this();
	headers = c.GetResponseHeaders();
	hasHeaders = true;
	// A large body bound for memory: its Lua string's memory is made ready while its
	// second half arrives (not before: a length announced is not yet memory to commit).
	warm.reset();
	int64_t expected = c.GetExpectedLength();
	// Both ends count: from kLargeBlock up to 1 GiB. A longer announced length gets no block in
	// advance.
	bool eligible = expected >= (int64_t)Rtt::MemoryWorker::kLargeBlock && expected <= ( (int64_t)1 << 30 );
	// With a response file, only status 200 rules the block out; any other status is treated as a
	// body that will be kept in memory.
	blockFor = eligible && ( responsePath.empty() || c.GetStatus() != 200 ) ? expected : 0;
	// An upload keeps its own figures: estimated stays the size of the request body and
	// transferred the bytes sent.
	if ( progress != kUpload )
	{
		estimated = c.GetExpectedLength();
		transferred = 0;
	}
	if ( progress == kDownload )
	{
		status = c.GetStatus();
		phase = "began";
		Notify();
	}
}

void
Request::OnData( HttpConnection& c )
{
	std::shared_ptr< Request > hold = shared_from_this();
	// A body announced as 10 MB gets its block once 5 MB are in. The test of warm keeps later
	// pieces from making another.
	if ( blockFor > 0 && ! warm && c.GetReceived() * 2 >= blockFor )
	{
		warm.reset( new Rtt::WarmBlock( Rtt::Lua::LargeStringBlockSize( (size_t)blockFor ) ) );
	}
	if ( progress != kUpload ) { transferred = c.GetTransferred(); }
	if ( progress == kDownload )
	{
		phase = "progress";
		Notify();
	}
}

void
Request::OnSent( HttpConnection&, int64_t sent, int64_t )
{
	if ( progress != kUpload ) { return; }
	std::shared_ptr< Request > hold = shared_from_this();
	transferred = sent;
	phase = "progress";
	Notify();
}

void
Request::OnFinished( HttpConnection& c )
{
	std::shared_ptr< Request > hold = shared_from_this();
	status = c.GetStatus();
	if ( c.WroteFile() )
	{
		responseKind = kFile;
	}
	else
	{
		bool isUtf8 = c.IsDataUtf8();
		std::string body = c.TakeData();
		// A null header counts as an empty one. With neither a charset nor a textual type the body
		// stays raw, and the event calls it "binary".
		Network::DecodedBody decoded = Network::DecodeBody( c.FindResponseHeader( "Content-Type" ), std::move( body ), isUtf8 );
		Rtt::MemoryWorker::Release( body ); // the undecoded bytes, when decoding copied them
		response = std::move( decoded.bytes );
		responseKind = decoded.isText ? kText : kBinary;
		if ( debug && ! decoded.charset.empty() )
		{
			debug->Set( "charset", decoded.charset );
			debug->Set( "charsetSource", decoded.charsetSource );
		}
	}
	if ( progress != kUpload ) { transferred = c.GetTransferred(); }
	// The block fits the body as it came out of decoding, or another is made now.
	size_t want = Rtt::Lua::LargeStringBlockSize( response.size() );
	// A body saved to a file, or one that turned out small after decoding, needs no block,
	// whatever length was announced.
	if ( responseKind == kFile || response.size() < Rtt::MemoryWorker::kLargeBlock ) { warm.reset(); }
	else if ( ! warm || warm->GetSize() < want || warm->GetSize() / 2 >= want ) { warm.reset( new Rtt::WarmBlock( want ) ); }
	if ( warm && ! warm->IsReady() )
	{
		if ( Rtt::HostMainQueue::Main().WaitsForWork() )
		{
			warm->Wait(); // a headless frame waits for what it receives
		}
		else
		{
			awaitsBlock = true; // a request still: a cancel meanwhile stops its last event
			// The request stays in fRequests, where PumpEnds finds it at a later turn and calls
			// Ended.
			library->ScheduleEnds();
			return;
		}
	}
	Ended();
}

void
Request::Ended()
{
	std::shared_ptr< Request > hold = shared_from_this();
	// Cleared before the listener runs, so that a pump turn meanwhile does not end the request
	// twice.
	awaitsBlock = false;
	Finish();
	phase = "ended";
	Notify();
	// Released only now, because the event above builds its Lua string with this block.
	warm.reset();
	Rtt::MemoryWorker::Release( response ); // unmapping a large body holds no frame
	End();
}

void
Request::OnFailed( HttpConnection& c, int code, const std::string& message )
{
	std::shared_ptr< Request > hold = shared_from_this();
	Finish();
	warm.reset();
	Rtt_Log( "ERROR: network: network request failed: %s [%d: %s]\n", c.GetLogURL().c_str(), code, message.c_str() );
	if ( debug ) { debug->Set( "errorMessage", message ); }
	isError = true;
	// The error message takes the place of the body, so a listener finds it as a text response
	// with isError true and status -1.
	response = message;
	responseKind = kText;
	status = -1;
	phase = "ended";
	Notify();
	End();
}

void
Request::Finish()
{
	// The request is finished before its last event: a cancel from that event's listener
	// changes nothing.
	if ( canceller ) { canceller->request = nullptr; }
}

void
Request::End()
{
	// The library lets go of this request (the caller still holds it).
	Finish();
	// This drops the library's hold, perhaps the last but for the caller's. Ended and OnFailed
	// therefore take a hold before they come here.
	library->Remove( this );
}

void
Request::Invalidate()
{
	// With L cleared below, Notify sends nothing more and the destructor does not release the
	// listener a second time.
	if ( L && listener ) { LumoraLuaDeleteRef( L, listener ); }
	listener = nullptr;
	L = nullptr;
}

Request::~Request()
{
	// Dropping the last hold is what stops a transfer: cancel only removes the request from the
	// library and leaves the rest to this line.
	if ( connection && connection->IsLive() ) { library->GetTransport().Cancel( *connection ); }
	// Ids that Lua still holds survive the request, so their link has to be cut here.
	if ( canceller ) { canceller->request = nullptr; }
	if ( L && listener ) { LumoraLuaDeleteRef( L, listener ); }
	if ( L && responseBaseRef != LUA_NOREF ) { luaL_unref( L, LUA_REGISTRYINDEX, responseBaseRef ); }
}

// ----------------------------------------------------------------------------

CancellerRef*
ToCanceller( lua_State* L, int index )
{
	return static_cast< CancellerRef* >( Rtt::Lua::ToKind( L, index, kCancellerMetatable ) );
}

int
CancellerGC( lua_State* L )
{
	CancellerRef* c = ToCanceller( L, 1 );
	// Only the shared_ptr is destroyed, which gives up its share of the Canceller; the memory
	// around it belongs to Lua.
	if ( c ) { c->~CancellerRef(); }
	return 0;
}

int
CancellerEq( lua_State* L )
{
	CancellerRef* a = ToCanceller( L, 1 );
	CancellerRef* b = ToCanceller( L, 2 );
	// Two ids are equal when they share one Canceller, so the requestId of an event matches the
	// value network.request() returned.
	lua_pushboolean( L, a && b && a->get() == b->get() );
	return 1;
}

// ----------------------------------------------------------------------------

NetworkLibrary::NetworkLibrary()
:	fTransport(),
	fWatches(),
	fSeenChanges( 0 ),
	fWatchTurns( [this]() { return PumpWatches(); } ),
	fEndTurns( [this]() { return PumpEnds(); } ),
	fL( nullptr ),
	fSystemListenerRef( LUA_NOREF ),
	fRequests()
{
}

NetworkLibrary::~NetworkLibrary()
{
	fWatches.clear();
	CancelAll();
}

bool
NetworkLibrary::PumpWatches()
{
	unsigned long changes = Rtt::HostReachability::Shared().Poll();
	bool changed = changes != fSeenChanges;
	fSeenChanges = changes;
	// A listener may add or remove watches: each host is looked up again before its report.
	std::vector< std::string > hosts;
	for ( const auto& w : fWatches ) { hosts.push_back( w.first ); }
	for ( const std::string& host : hosts )
	{
		auto it = fWatches.find( host );
		if ( it == fWatches.end() ) { continue; }
		Watch& w = *it->second;
		std::string address;
		// The first report waits, turn after turn, until the address is known. A host that has
		// been reported is reported again only when the change count has moved.
		if ( ! w.reported ) { if ( w.Address( address ) ) { w.Report(); } }
		else if ( changed ) { w.Report(); }
	}
	// True asks for another turn; once the last watch is gone the pump rests until
	// setStatusListener schedules it again.
	return ! fWatches.empty();
}

bool
NetworkLibrary::PumpEnds()
{
	// The ready ones are collected first: a listener may start or end requests.
	std::vector< std::shared_ptr< Request > > ready;
	bool waiting = false;
	for ( const auto& r : fRequests )
	{
		if ( ! r->awaitsBlock ) { continue; }
		// Readiness is only asked for, not waited for, so a block still in the making costs this
		// turn nothing.
		if ( r->warm->IsReady() ) { ready.push_back( r ); }
		else { waiting = true; }
	}
	for ( const auto& r : ready )
	{
		// Asked again because a listener called earlier in this loop may have led to its end. A
		// request cancelled meanwhile does pass, but Notify keeps silent for it.
		if ( r->awaitsBlock ) { r->Ended(); }
	}
	return waiting;
}

bool
NetworkLibrary::Initialize( lua_State* L, void* )
{
	fL = L;
	return true;
}

void
NetworkLibrary::Remove( Request* request )
{
	for ( auto it = fRequests.begin(); it != fRequests.end(); ++it )
	{
		if ( it->get() == request )
		{
			// Moved out before the erase, so that the destructor, which may cancel a transfer,
			// runs when the list is whole again.
			std::shared_ptr< Request > doomed = std::move( *it );
			fRequests.erase( it );
			return; // doomed goes here, unless its own callback still holds it
		}
	}
}

void
NetworkLibrary::CancelAll()
{
	// Every callback is invalidated first, so no event reaches Lua.
	for ( auto& r : fRequests ) { r->Invalidate(); }
	while ( ! fRequests.empty() )
	{
		// Taken off one at a time, so the list is in order while each destructor runs.
		std::shared_ptr< Request > last = std::move( fRequests.back() );
		fRequests.pop_back();
	}
	fTransport.CancelAll();
}

int
NetworkLibrary::ValueForKey( lua_State* L )
{
	const char* key = lua_tostring( L, 2 );
	if ( key && 0 == strcmp( key, "canDetectNetworkStatusChanges" ) )
	{
		lua_pushboolean( L, 1 );
		return 1;
	}
	return 0;
}

const luaL_Reg*
NetworkLibrary::GetFunctions() const
{
	static const luaL_Reg kFunctions[] =
	{
		{ "request_native", &request_native },
		{ "cancel", &cancel },
		{ "getConnectionStatus", &getConnectionStatus },
		{ "setStatusListener", &setStatusListener },
		{ nullptr, nullptr }
	};
	return kFunctions;
}

int
NetworkLibrary::Open( lua_State* L )
{
	luaL_newmetatable( L, kCancellerMetatable );
	lua_pushvalue( L, -1 );
	// The metatable is its own __index, so fields looked up on an id are sought in the metatable.
	lua_setfield( L, -2, "__index" );
	lua_pushcfunction( L, &CancellerEq );
	lua_setfield( L, -2, "__eq" );
	lua_pushcfunction( L, &CancellerGC );
	lua_setfield( L, -2, "__gc" );
	Rtt::Lua::GuardFinalizer( L, -1, kCancellerMetatable );
	lua_pop( L, 1 );

	// "applicationExit" cancels every request without an event.
	LumoraLuaPushRuntime( L );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "addEventListener" );
		if ( lua_isfunction( L, -1 ) )
		{
			// The runtime object goes in as the first argument, as a method call would pass it,
			// followed by the event name and the closure.
			lua_pushvalue( L, -2 );
			lua_pushstring( L, "system" );
			PushSelf( L );
			lua_pushcclosure( L, &ProcessSystemEvent, 1 );
			// luaL_ref pops this copy and the original stays as the call's third argument. The
			// reference is kept because removeEventListener must be given the same function.
			lua_pushvalue( L, -1 );
			fSystemListenerRef = luaL_ref( L, LUA_REGISTRYINDEX );
			lua_call( L, 3, 0 );
		}
		else
		{
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );

	return LuaLibrary::Open( L );
}

int
NetworkLibrary::ProcessSystemEvent( lua_State* L )
{
	NetworkLibrary* self = static_cast< NetworkLibrary* >( GetLibrary( L ) );
	if ( ! self || ! lua_istable( L, 1 ) ) { return 0; }
	lua_getfield( L, 1, "type" );
	const char* type = lua_tostring( L, -1 );
	bool exiting = type && 0 == strcmp( type, "applicationExit" );
	lua_pop( L, 1 );
	if ( ! exiting ) { return 0; }
	// The reference is reset below, so a second "applicationExit" does not try to remove the
	// listener again.
	if ( self->fSystemListenerRef != LUA_NOREF )
	{
		LumoraLuaPushRuntime( L );
		if ( lua_istable( L, -1 ) )
		{
			lua_getfield( L, -1, "removeEventListener" );
			if ( lua_isfunction( L, -1 ) )
			{
				lua_pushvalue( L, -2 );
				lua_pushstring( L, "system" );
				lua_rawgeti( L, LUA_REGISTRYINDEX, self->fSystemListenerRef );
				lua_call( L, 3, 0 );
			}
			else { lua_pop( L, 1 ); }
		}
		lua_pop( L, 1 );
		luaL_unref( L, LUA_REGISTRYINDEX, self->fSystemListenerRef );
		self->fSystemListenerRef = LUA_NOREF;
	}
	// The listeners are cut off first in there, so requests still running at exit end without an
	// event.
	self->CancelAll();
	return 0;
}

// Calls _network_pathForFile( name, base ): the full path (empty when none).
std::string
PathForFile( lua_State* L, const char* name, int baseIndex )
{
	std::string path;
	lua_getglobal( L, "_network_pathForFile" );
	if ( ! lua_isfunction( L, -1 ) ) { lua_pop( L, 1 ); return path; }
	lua_pushstring( L, name );
	// baseIndex has to be absolute, since two values have been pushed by now; 0 stands for no base
	// directory and passes nil.
	if ( baseIndex ) { lua_pushvalue( L, baseIndex ); } else { lua_pushnil( L ); }
	// Two results are requested and only the first is used. A failed call leaves just its error
	// message, hence the single pop.
	if ( 0 != lua_pcall( L, 2, 2, 0 ) ) { lua_pop( L, 1 ); return path; }
	if ( lua_isstring( L, -2 ) ) { path = lua_tostring( L, -2 ); }
	lua_pop( L, 2 );
	return path;
}

// The directory system.pathForFile gives for the directory constant of that name, or "".
std::string
SystemDirectory( lua_State* L, const char* name )
{
	std::string path;
	lua_getglobal( L, "system" );
	if ( ! lua_istable( L, -1 ) ) { lua_pop( L, 1 ); return path; }
	lua_getfield( L, -1, "pathForFile" );
	if ( ! lua_isfunction( L, -1 ) ) { lua_pop( L, 2 ); return path; }
	lua_pushnil( L );
	// The stack holds system, the function and nil at this point, so -3 is the system table.
	lua_getfield( L, -3, name );
	if ( 0 == lua_pcall( L, 2, 1, 0 ) && lua_isstring( L, -1 ) ) { path = lua_tostring( L, -1 ); }
	lua_pop( L, 2 ); // the result or the error, and system
	return path;
}

bool
IsWithin( const std::string& path, const std::string& root )
{
	if ( root.empty() ) { return false; }
	// The added slash keeps siblings apart: "/data/app2/x" starts with "/data/app" but not with
	// "/data/app/". Both paths have to be resolved already, as no ".." is handled here.
	std::string prefix = root.back() == '/' ? root : root + "/";
	return 0 == path.compare( 0, prefix.size(), prefix );
}

// The file a "file:///" body name names, when it lies inside the game's resource directory
// or its sandbox (the folder of its documents directory); "" otherwise.
std::string
FileURLPath( lua_State* L, const std::string& name )
{
	static const char kScheme[] = "file://";
	if ( 0 != name.compare( 0, sizeof( kScheme ) - 1 + 1, "file:///" ) ) { return std::string(); }
	std::string path = name.substr( sizeof( kScheme ) - 1 );
	path = path.substr( 0, path.find_first_of( "?#" ) );
	// Symbolic links and ".." are resolved before the comparison, so that a path cannot look as if
	// it lay inside a directory it leaves. A file that does not exist gives null.
	char* real = realpath( path.c_str(), nullptr );
	if ( ! real ) { return std::string(); }
	std::string resolved = real;
	free( real );
	auto rootOf = []( const std::string& dir ) -> std::string
	{
		char* r = dir.empty() ? nullptr : realpath( dir.c_str(), nullptr );
		std::string result = r ? r : "";
		free( r );
		return result;
	};
	std::string resources = rootOf( SystemDirectory( L, "ResourceDirectory" ) );
	std::string documents = rootOf( SystemDirectory( L, "DocumentsDirectory" ) );
	// "/x/Documents" gives "/x". When the directory is unknown the result is empty, and IsWithin
	// finds nothing within an empty root.
	std::string sandbox = documents.substr( 0, documents.find_last_of( '/' ) );
	return ( IsWithin( resolved, resources ) || IsWithin( resolved, sandbox ) ) ? resolved : std::string();
}

// A header name as an error line shows it: control characters (a line break, a NUL) are
// written as escapes, so a refused name cannot start a line of its own in the log.
std::string
PrintableName( const std::string& name )
{
	std::string out;
	for ( unsigned char c : name )
	{
		// Bytes of 0x80 and above pass unchanged, so names in UTF-8 stay readable; a line feed
		// comes out as \x0a.
		if ( c >= 0x20 && c != 0x7f ) { out += (char)c; continue; }
		char escape[8];
		snprintf( escape, sizeof( escape ), "\\x%02x", c );
		out += escape;
	}
	return out;
}

std::string
HeaderValue( lua_State* L, int index, bool& ok )
{
	ok = true;
	switch ( lua_type( L, index ) )
	{
		case LUA_TBOOLEAN: return lua_toboolean( L, index ) ? "true" : "false";
		case LUA_TNUMBER:
		{
			double v = lua_tonumber( L, index );
			char buffer[64];
			// Whole numbers are written without a fraction: 5 gives "5" and 2.5 gives "2.500000".
			// Infinities and NaN take the other branch, as they have no integer form.
			if ( std::isfinite( v ) && v == std::floor( v ) ) { snprintf( buffer, sizeof( buffer ), "%lld", (long long)Rtt_ToInt64( v ) ); }
			else { snprintf( buffer, sizeof( buffer ), "%f", v ); }
			return buffer;
		}
		// The length is kept, so a NUL inside the string reaches the caller's check instead of
		// cutting the value short.
		case LUA_TSTRING: { size_t n = 0; const char* s = lua_tolstring( L, index, &n ); return std::string( s, n ); }
		// Tables, functions and the like are not header values; the caller then leaves the header
		// out without a message.
		default: ok = false; return std::string();
	}
}

// Expects a URL, then optionally a method, a listener and a table of parameters. It returns the
// request id, or nothing after logging when an argument is refused.
int
NetworkLibrary::request_native( lua_State* L )
{
	NetworkLibrary* self = Self( L );
	if ( ! self ) { return 0; }
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		ParamFailure( L, Format( "First argument to network.request() should be a URL string (got %s)", luaL_typename( L, 1 ) ) );
		return 0;
	}
	HttpRequestSpec spec;
	spec.url = lua_tostring( L, 1 );
	if ( ! HttpTransport::IsValidURL( spec.url ) )
	{
		ParamFailure( L, Format( "URL argument was malformed URL: %s", HttpTransport::LogURL( spec.url ).c_str() ) );
		return 0;
	}
	// The index of the next argument to read; it moves on only past a method or a listener that is
	// really there.
	int next = 2;
	if ( LUA_TSTRING == lua_type( L, 2 ) )
	{
		size_t n = 0;
		const char* m = lua_tolstring( L, 2, &n );
		spec.method.assign( m, n );
		next = 3;
		// The method is the request line's first word: a space or a line break in it would
		// rewrite the request.
		if ( ! HttpTransport::IsToken( spec.method ) )
		{
			ParamFailure( L, "'method' must be an HTTP method: letters, digits and !#$%&'*+-.^_`|~ only (no space, carriage return or line feed)" );
			return 0;
		}
	}

	std::shared_ptr< Request > request = std::make_shared< Request >();
	request->library = self;
	request->url = spec.url;
	lua_State* main = LumoraLuaGetLumoraThread( L );
	lua_State* eventState = main ? main : L;
	if ( LumoraLuaIsListener( L, next, "networkRequest" ) )
	{
		request->L = eventState;
		request->listener = LumoraLuaNewRef( L, next );
		next++;
	}
	else
	{
		request->L = eventState;
	}

	bool valid = true;
	bool isBodyText = true;
	bool contentTypeGiven = false;
	std::string charset; // of a text body, from its Content-Type
	int p = next;
	if ( ! lua_isnoneornil( L, p ) && ! lua_istable( L, p ) )
	{
		ParamFailure( L, Format( "Fourth argument to network.request(), if provided, should be a params table (got %s)", luaL_typename( L, p ) ) );
		return 0;
	}
	if ( lua_istable( L, p ) )
	{
		// headers
		lua_getfield( L, p, "headers" );
		if ( lua_istable( L, -1 ) )
		{
			// An absolute index, because the walk below keeps a key and a value on top of the
			// table.
			int h = lua_gettop( L );
			lua_pushnil( L );
			while ( lua_next( L, h ) )
			{
				int kt = lua_type( L, -2 );
				if ( kt == LUA_TSTRING || kt == LUA_TNUMBER )
				{
					lua_pushvalue( L, -2 ); // converted on a copy: the walk keeps its key
					size_t nameLength = 0;
					const char* nameText = lua_tolstring( L, -1, &nameLength );
					std::string name( nameText, nameLength ); // a NUL in it is kept, and refused
					lua_pop( L, 1 );
					bool ok = false;
					std::string value = HeaderValue( L, -1, ok );
					if ( ok && ! HttpTransport::IsToken( name ) )
					{
						ParamFailure( L, Format( "'headers' name %s is not an HTTP header name: letters, digits and !#$%%&'*+-.^_`|~ only",
							PrintableName( name ).c_str() ) );
						valid = false;
					}
					else if ( ok && std::string::npos != value.find_first_of( std::string( "\r\n\0", 3 ) ) )
					{
						// A line break would end the header and start another.
						ParamFailure( L, Format( "'headers' value for %s header must not hold a carriage return, line feed or NUL", name.c_str() ) );
						valid = false;
					}
					else if ( ok && 0 != strcasecmp( name.c_str(), "Content-Length" ) )
					{
						if ( 0 == strcasecmp( name.c_str(), "Content-Type" ) )
						{
							contentTypeGiven = true;
							std::string cs = Network::ContentTypeCharset( value );
							if ( ! cs.empty() && ! Network::IsKnownCharset( cs ) )
							{
								ParamFailure( L, Format( "'header' value for Content-Type header contained an unsupported character encoding: %s", cs.c_str() ) );
								valid = false;
							}
						}
						// A Content-Length does not get this far: the caller's value is dropped
						// without a message.
						spec.headers.emplace_back( name, value );
					}
				}
				lua_pop( L, 1 );
			}
		}
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, Format( "'headers' value of params table, if provided, should be a table (got %s)", luaL_typename( L, -1 ) ) );
			valid = false;
		}
		lua_pop( L, 1 );

		// bodyType
		lua_getfield( L, p, "bodyType" );
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			const char* t = lua_tostring( L, -1 );
			if ( 0 == strcasecmp( t, "text" ) ) { isBodyText = true; }
			else if ( 0 == strcasecmp( t, "binary" ) ) { isBodyText = false; }
			else
			{
				ParamFailure( L, Format( "'bodyType' value of params table was invalid, must be either \"text\" or \"binary\", but was: \"%s\"", t ) );
				valid = false;
			}
		}
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, Format( "'bodyType' value of params table, if provided, should be a string value (got %s)", luaL_typename( L, -1 ) ) );
			valid = false;
		}
		lua_pop( L, 1 );

		// body
		lua_getfield( L, p, "body" );
		if ( lua_istable( L, -1 ) )
		{
			// A file goes out byte for byte: this skips both the charset added to the Content-Type
			// and the encoding of the body further down.
			isBodyText = false;
			int b = lua_gettop( L );
			lua_getfield( L, b, "filename" );
			if ( LUA_TSTRING != lua_type( L, -1 ) )
			{
				ParamFailure( L, "body 'filename' value is required and must be a string value" );
				valid = false;
			}
			else
			{
				std::string name = lua_tostring( L, -1 );
				lua_getfield( L, b, "baseDirectory" );
				int baseIndex = lua_isnil( L, -1 ) ? 0 : lua_gettop( L );
				std::string path = PathForFile( L, name.c_str(), baseIndex );
				lua_pop( L, 1 );
				struct stat probe = {};
				if ( path.empty() || 0 != stat( path.c_str(), &probe ) ) { path = FileURLPath( L, name ); }
				struct stat st = {};
				// Only files the game can name through its directories: a "file:///" name
				// outside them is refused.
				if ( path.empty() || 0 != stat( path.c_str(), &st ) || ! S_ISREG( st.st_mode ) )
				{
					ParamFailure( L, Format( "body file '%s' could not be found in the game's directories", name.c_str() ) );
					valid = false;
				}
				else
				{
					spec.bodyFile = path;
					spec.hasBody = true;
					// Becomes bytesEstimated in the events of an upload.
					request->bodySize = (int64_t)st.st_size;
				}
			}
			lua_pop( L, 1 );
			if ( ! contentTypeGiven )
			{
				ParamFailure( L, "Request Content-Type header is required when request 'body' is specified" );
				valid = false;
			}
		}
		else if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			size_t n = 0;
			const char* s = lua_tolstring( L, -1, &n );
			spec.body.assign( s, n );
			// Set apart from the text itself, so that an empty string counts as a body too.
			spec.hasBody = true;
			request->bodySize = (int64_t)n;
			if ( ! contentTypeGiven )
			{
				// A string body gets a default type from bodyType, while a body file without a
				// Content-Type is refused above.
				spec.headers.emplace_back( "Content-Type", isBodyText ? "text/plain; charset=UTF-8" : "application/octet-stream" );
				contentTypeGiven = true;
			}
		}
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, "Either body string or table specifying body file is required if 'body' is specified" );
			valid = false;
		}
		lua_pop( L, 1 );

		// progress
		lua_getfield( L, p, "progress" );
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			const char* t = lua_tostring( L, -1 );
			if ( 0 == strcasecmp( t, "upload" ) ) { request->progress = kUpload; }
			else if ( 0 == strcasecmp( t, "download" ) ) { request->progress = kDownload; }
			else if ( 0 == strcasecmp( t, "none" ) ) { request->progress = kNone; }
			else
			{
				ParamFailure( L, Format( "'progress' value of params table was invalid, if provided, must be either \"upload\" or \"download\", but was: \"%s\"", t ) );
				valid = false;
			}
		}
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, Format( "'progress' value of params table, if provided, should be a string value (got %s)", luaL_typename( L, -1 ) ) );
			valid = false;
		}
		lua_pop( L, 1 );

		// response
		lua_getfield( L, p, "response" );
		if ( lua_istable( L, -1 ) )
		{
			int r = lua_gettop( L );
			lua_getfield( L, r, "filename" );
			if ( LUA_TSTRING != lua_type( L, -1 ) )
			{
				ParamFailure( L, "response 'filename' value is required and must be a string value" );
				valid = false;
			}
			else
			{
				request->responseName = lua_tostring( L, -1 );
				lua_getfield( L, r, "baseDirectory" );
				if ( lua_isnil( L, -1 ) )
				{
					lua_pop( L, 1 );
					lua_getglobal( L, "system" );
					// Without a baseDirectory the documents directory is used. Removing system
					// from below leaves the constant on top, where the next step expects it.
					if ( lua_istable( L, -1 ) ) { lua_getfield( L, -1, "DocumentsDirectory" ); lua_remove( L, -2 ); }
				}
				request->responsePath = PathForFile( L, request->responseName.c_str(), lua_gettop( L ) );
				// luaL_ref pops the base directory, so it has to come after PathForFile has used
				// it.
				request->responseBaseRef = luaL_ref( L, LUA_REGISTRYINDEX );
				request->hasResponseFile = true;
				spec.responseFile = request->responsePath;
				// A name with no path (one that leaves its directory) is refused: sent
				// anyway, the answer would come as a string instead of the file.
				if ( request->responsePath.empty() )
				{
					ParamFailure( L, Format( "response file '%s' has no place in the game's directories", request->responseName.c_str() ) );
					valid = false;
				}
			}
			lua_pop( L, 1 );
		}
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, "'response' value of params table, if provided, should be a table specifying response location values" );
			valid = false;
		}
		lua_pop( L, 1 );

		// timeout
		lua_getfield( L, p, "timeout" );
		if ( LUA_TNUMBER == lua_type( L, -1 ) )
		{
			int t = Rtt_ToInt32( lua_tonumber( L, -1 ) );
			// Values below 1 fall back to 30 seconds, so a timeout of 0 does not mean to wait for
			// ever.
			spec.timeoutSeconds = t >= 1 ? t : 30;
		}
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, Format( "'timeout' value of params table, if provided, should be a numeric value (got %s)", luaL_typename( L, -1 ) ) );
			valid = false;
		}
		lua_pop( L, 1 );

		lua_getfield( L, p, "debug" );
		if ( LUA_TBOOLEAN == lua_type( L, -1 ) ) { request->isDebug = lua_toboolean( L, -1 ); }
		lua_pop( L, 1 );

		lua_getfield( L, p, "handleRedirects" );
		if ( LUA_TBOOLEAN == lua_type( L, -1 ) ) { spec.followRedirects = lua_toboolean( L, -1 ); }
		else if ( ! lua_isnil( L, -1 ) )
		{
			ParamFailure( L, Format( "'handleRedirects' value of params table, if provided, should be a boolean value (got %s)", luaL_typename( L, -1 ) ) );
			valid = false;
		}
		lua_pop( L, 1 );
	}
	// Reached only after all parameters have been read, so the log names every fault found. The
	// unfinished request goes here, and its destructor releases the references it took.
	if ( ! valid ) { return 0; }

	// A text body's Content-Type: its charset encodes the body; none names UTF-8.
	if ( isBodyText )
	{
		for ( auto& h : spec.headers )
		{
			if ( 0 != strcasecmp( h.first.c_str(), "Content-Type" ) ) { continue; }
			std::string cs = Network::ContentTypeCharset( h.second );
			// "text/plain" becomes "text/plain; charset=UTF-8", which is true of the body as it
			// stands, so nothing is converted.
			if ( cs.empty() ) { h.second += "; charset=UTF-8"; }
			else { charset = cs; }
		}
		if ( spec.hasBody && spec.bodyFile.empty() && ! charset.empty() )
		{
			std::string encoded;
			// The charset was checked with the headers, so a failure here usually comes from the
			// text: a character the charset lacks, or a body that is not UTF-8.
			if ( ! Network::EncodeText( spec.body, charset, encoded ) )
			{
				return luaL_error( L, "Caller specified an unsupported character encoding in Content-Type charset, was: %s", charset.c_str() );
			}
			spec.body.swap( encoded );
		}
	}

	if ( request->isDebug )
	{
		request->debug.reset( new DebugValues );
		request->debug->Set( "isDebug", "true" );
	}
	// Made before the transfer starts, so that it is in place whichever callback comes first.
	request->canceller = std::make_shared< Canceller >();
	request->canceller->request = request.get();

	std::string error;
	request->connection = self->fTransport.Start( spec, *request, error );
	if ( ! request->connection ) { return luaL_error( L, "%s", error.c_str() ); }

	// A second hold, since the library takes over the first one. The listener called below may
	// cancel the request at once, and r is still read after that kind of event could remove it.
	std::shared_ptr< Request > r = request;
	self->Add( std::move( request ) );
	void* ud = Rtt::Lua::NewUserdata( L, sizeof( CancellerRef ), kCancellerMetatable );
	new ( ud ) CancellerRef( r->canceller );
	if ( r->progress == kUpload )
	{
		r->estimated = r->bodySize;
		r->phase = "began";
		// An upload's "began" goes out now, before the caller has received the id; a download's
		// waits for the response.
		r->Notify();
	}
	return 1;
}

int
NetworkLibrary::cancel( lua_State* L )
{
	NetworkLibrary* self = Self( L );
	CancellerRef* c = ToCanceller( L, 1 );
	if ( ! self || ! c || ! *c )
	{
		Rtt_Log( "ERROR: network: network.cancel() expects a requestId returned from a call to network.request()\n" );
		return 0;
	}
	Canceller& canceller = **c;
	if ( canceller.request && ! canceller.cancelled )
	{
		// Set before the request is let go: when a listener cancels from within a callback, the
		// request lives on until that returns and must send nothing more.
		canceller.cancelled = true;
		Request* r = canceller.request;
		canceller.request = nullptr;
		self->Remove( r ); // stops the transfer and its temporary file
	}
	// Also true for a request that has already ended or been cancelled; only an argument that is
	// no request id returns nothing.
	lua_pushboolean( L, 1 );
	return 1;
}

int
NetworkLibrary::getConnectionStatus( lua_State* L )
{
	Rtt::HostReachabilityFlags flags = Rtt::HostReachability::Shared().Query( "0.0.0.0" );
	lua_newtable( L );
	lua_pushboolean( L, flags.reachable );
	lua_setfield( L, -2, "isConnected" );
	// Without a connection isMobile is false, whatever the wwan flag says.
	lua_pushboolean( L, flags.reachable && flags.wwan );
	lua_setfield( L, -2, "isMobile" );
	return 1;
}

int
NetworkLibrary::setStatusListener( lua_State* L )
{
	NetworkLibrary* self = Self( L );
	if ( ! self ) { return 0; }
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		Rtt_Log( "ERROR: network: First argument to network.setStatusListener() should be a host name string\n" );
		return 0;
	}
	std::string host = lua_tostring( L, 1 );
	if ( lua_isnoneornil( L, 2 ) )
	{
		// The Watch releases its listener as it goes. A look-up still running is not disturbed, as
		// its thread shares ownership of the Resolution.
		self->fWatches.erase( host );
		return 0;
	}
	if ( ! LumoraLuaIsListener( L, 2, "networkStatus" ) )
	{
		Rtt_Log( "ERROR: network: Second argument to network.setStatusListener(), if provided, must be a listener or nil\n" );
		return 0;
	}
	// A host already watched keeps its Watch, with its address and reported flag, and only the
	// listener is replaced. For a new host this creates an empty slot.
	std::unique_ptr< Watch >& slot = self->fWatches[host];
	if ( ! slot )
	{
		slot.reset( new Watch );
		slot->host = host;
		// Reports go to the main state: the calling one may be a coroutine that ends.
		lua_State* main = LumoraLuaGetLumoraThread( L );
		slot->L = main ? main : L;
		// Names are looked up off the main thread; numeric addresses and "" need none.
		if ( ! host.empty() && ! Rtt::HostReachability::IsNumeric( host ) )
		{
			auto resolution = std::make_shared< Resolution >();
			slot->resolution = resolution;
			// Captures copies and a shared pointer, nothing of the Watch or the library, because
			// the detached thread may outlast both.
			std::thread( [resolution, host]()
			{
				struct addrinfo hints = {};
				// Either address family will do; the first result is the one used.
				hints.ai_family = AF_UNSPEC;
				hints.ai_socktype = SOCK_STREAM;
				struct addrinfo* found = nullptr;
				std::string address;
				if ( 0 == getaddrinfo( host.c_str(), nullptr, &hints, &found ) && found )
				{
					char text[INET6_ADDRSTRLEN] = {};
					// The address lies at a different place in the structure for each family, so
					// the pointer has to be chosen by ai_family.
					const void* raw = found->ai_family == AF_INET
						? (const void*)&( (struct sockaddr_in*)found->ai_addr )->sin_addr
						: (const void*)&( (struct sockaddr_in6*)found->ai_addr )->sin6_addr;
					if ( inet_ntop( found->ai_family, raw, text, sizeof( text ) ) ) { address = text; }
				}
				if ( found ) { freeaddrinfo( found ); }
				// Locked only once the slow look-up is over, so the main thread does not wait for
				// it in Address. A failed look-up also sets done, with an empty address, and the
				// host is then reported as not reachable.
				std::lock_guard< std::mutex > lock( resolution->mutex );
				resolution->address = address;
				resolution->done = true;
			} ).detach();
		}
	}
	slot->SetListener( LumoraLuaNewRef( L, 2 ) );
	// Needed on each call, because the pump stops when no host is left to watch.
	self->fWatchTurns.Schedule();
	return 0;
}

} // namespace

} // namespace Lumora

int
luaopen_network( lua_State* L )
{
	return Lumora::LuaLibrary::OpenWrapper< Lumora::NetworkLibrary >( L );
}

// Loads the Lua half embedded under the name "network", runs it without arguments and hands on its
// single result. A chunk that does not load raises the error left on the stack.
int
LumoraPluginLuaLoad_network( lua_State* L )
{
	if ( 0 != Rtt::LuaContext::LoadEmbeddedChunk( L, "network" ) ) { return lua_error( L ); }
	lua_call( L, 0, 1 );
	return 1;
}
