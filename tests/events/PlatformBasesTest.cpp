// The platform-neutral bases: listener notifiers and their scheduled dispatch, media
// sessions, event sounds, native-object properties, web pop-ups, surfaces and data streams.
#include "EventsTestSupport.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Lua/Rtt_LuaResource.h"
#include "Platform/Rtt_ListenerNotifier.h"
#include "Platform/Rtt_PlatformAudioPlayer.h"
#include "Platform/Rtt_PlatformAudioRecorder.h"
#include "Platform/Rtt_PlatformData.h"
#include "Display/Objects/Rtt_PlatformDisplayObject.h"
#include "Platform/Rtt_PlatformEventSound.h"
#include "Platform/Rtt_PlatformMediaProvider.h"
#include "Platform/Rtt_PlatformSurface.h"
#include "Platform/Rtt_WebPopup.h"
#include "Runtime/Rtt_Scheduler.h"

#include <cstring>

using namespace Rtt;
using namespace EventsTest;

namespace
{

// A "completion" event that counts its deletions.
struct CountedEvent : CompletionEvent
{
	// The counter belongs to the test and has to outlive the event, because the destructor writes
	// through this pointer, possibly as late as the next frame.
	explicit CountedEvent( int* deleted ) : fDeleted( deleted ) {}
	~CountedEvent() override { ++*fDeleted; }
	int* fDeleted;
};

class PlatformBasesTest : public EventsFixture
{
	protected:
		// Sets the listener of the notifier to the Lua global name.
		void Listen( ListenerNotifier& notifier, const char* name )
		{
			// SetListener reads the value by its stack index, so the global must be on top when it
			// is called; the pop then brings the stack back to its earlier height.
			lua_getglobal( L(), name );
			notifier.SetListener( L(), -1 );
			lua_pop( L(), 1 );
		}
		void Frame() { fRuntime->ProcessFrame(); }
		const LuaStateHandle& Handle() const { return fRuntime->VMContext()->GetHandle(); }
};

TEST_F( PlatformBasesTest, OneShotListenerSeesOnlyTheFirstOfTwoScheduledEvents )
{
	Run( "count = 0; listener = function( e ) count = count + 1; last = e.name end" );
	// With false the notifier drops its listener after the first call; the tests that pass true
	// see it kept.
	ListenerNotifier notifier( Handle(), false );
	Listen( notifier, "listener" );
	int deleted = 0;
	// Both events are scheduled while the listener is still set, so both become tasks. In the
	// frame the first task calls the listener and clears it; the second finds none, so count stays
	// 1, yet it still deletes its event and deleted reaches 2.
	notifier.ScheduleDispatch( new CountedEvent( &deleted ) );
	notifier.ScheduleDispatch( new CountedEvent( &deleted ) );
	EXPECT_EQ( "0", Eval( "count" ) ) << "nothing before the frame";

	Frame();
	EXPECT_EQ( "1", Eval( "count" ) );
	EXPECT_EQ( "completion", Eval( "last" ) );
	EXPECT_FALSE( notifier.HasListener() );
	EXPECT_EQ( 2, deleted ) << "both tasks free their events";
}

TEST_F( PlatformBasesTest, KeptTableListenerIsCalledThroughItsMethodEveryTime )
{
	// A table listener is called through the method that bears the event's name, here completion,
	// with the table itself as first argument. Comparing self with the global proves that the same
	// table is passed, not a copy.
	Run( "count = 0; listener = { completion = function( self, e ) count = count + 1; isSelf = ( self == listener ) end }" );
	ListenerNotifier notifier( Handle(), true );
	Listen( notifier, "listener" );
	notifier.ScheduleDispatch( new CompletionEvent );
	notifier.ScheduleDispatch( new CompletionEvent );
	Frame();
	// One frame runs both waiting tasks, and the first call does not clear the listener, so the
	// count goes from 0 to 2.
	EXPECT_EQ( "2", Eval( "count" ) );
	EXPECT_EQ( "true", Eval( "isSelf" ) );
	EXPECT_TRUE( notifier.HasListener() );
}

TEST_F( PlatformBasesTest, SchedulingWithoutAListenerDeletesTheEventAtOnce )
{
	ListenerNotifier notifier( Handle(), false );
	int deleted = 0;
	// ScheduleDispatch takes over the event even when it has nobody to deliver it to: with no
	// listener it deletes the event before returning, so the caller must not touch the pointer
	// afterwards.
	notifier.ScheduleDispatch( new CountedEvent( &deleted ) );
	EXPECT_EQ( 1, deleted );
	notifier.ScheduleDispatch( nullptr ); // ignored

	Run( "notAListener = 'text'" );
	// A string cannot be called as a listener, so SetListener leaves the notifier without one.
	Listen( notifier, "notAListener" );
	EXPECT_FALSE( notifier.HasListener() ) << "only functions and tables are kept";
	Frame();
	EXPECT_EQ( 0, fRuntime->GetScheduler().GetTaskCount() );
}

TEST_F( PlatformBasesTest, ReferenceOverrideIsUsedForOneCallAndTheOwnListenerRestored )
{
	// Both functions look up the global log each time they run, so the test can replace the table
	// between scheduling and delivery.
	Run( "log = {}; own = function() log[#log + 1] = 'own' end; other = function() log[#log + 1] = 'other' end" );
	ListenerNotifier notifier( Handle(), true );
	Listen( notifier, "own" );
	int ownRef = notifier.GetListenerRef();
	lua_getglobal( L(), "other" );
	// luaL_ref pops the function and answers a registry reference that the test owns; the notifier
	// only borrows it, which is why the test frees it itself after the frame.
	int otherRef = luaL_ref( L(), LUA_REGISTRYINDEX );

	// The override belongs to this one task. The tasks run in the order they were scheduled, so
	// the first calls other and the second, scheduled without a reference, calls own again.
	notifier.ScheduleDispatch( new CompletionEvent, otherRef );
	notifier.ScheduleDispatch( new CompletionEvent );
	Frame();
	EXPECT_EQ( "other,own", Eval( "table.concat( log, ',' )" ) );
	// The very same reference number must be back, not merely some reference to the same function.
	EXPECT_EQ( ownRef, notifier.GetListenerRef() );
	luaL_unref( L(), LUA_REGISTRYINDEX, otherRef );

	// A notifier without a listener of its own still delivers to an override.
	ListenerNotifier bare( Handle(), false );
	lua_getglobal( L(), "other" );
	int ref = luaL_ref( L(), LUA_REGISTRYINDEX );
	bare.ScheduleDispatch( new CompletionEvent, ref );
	// The empty table is put in after scheduling, so an entry found later can only have been
	// written during the frame.
	Run( "log = {}" );
	Frame();
	EXPECT_EQ( "other", Eval( "table.concat( log, ',' )" ) );
	// Borrowing a reference for one call must not leave it behind as the notifier's own listener.
	EXPECT_FALSE( bare.HasListener() );
}

TEST_F( PlatformBasesTest, NotifierDestroyedBeforeTheFrameDeliversNothing )
{
	Run( "count = 0; listener = function() count = count + 1 end" );
	int deleted = 0;
	{
		// The inner scope ends the notifier's life while its task still waits in the scheduler.
		// The task must notice this when it runs, since the notifier it was made for no longer
		// exists.
		ListenerNotifier notifier( Handle(), true );
		Listen( notifier, "listener" );
		notifier.ScheduleDispatch( new CountedEvent( &deleted ) );
	}
	// The event is owned by the waiting task, not by the notifier, so destroying the notifier
	// leaves it alive until the frame runs the task.
	EXPECT_EQ( 0, deleted );
	Frame();
	EXPECT_EQ( "0", Eval( "count" ) );
	EXPECT_EQ( 1, deleted );
}

TEST_F( PlatformBasesTest, AudioPlayerCompletionIsQueuedForTheNextFrame )
{
	struct Player : PlatformAudioPlayer
	{
		using PlatformAudioPlayer::PlatformAudioPlayer;
		bool Load( const char* ) override { return true; }
		void Play() override {}
		void Stop() override {}
		void Pause() override {}
		void Resume() override {}
		void SetVolume( float v ) override { fVolume = v; }
		float GetVolume() const override { return fVolume; }
	};
	Run( "done = nil; listener = function( e ) done = e.name end" );
	Player player( Handle() );
	// The subclass sets no volume of its own, so the 1.0 comes from the base class's initial
	// fVolume.
	EXPECT_EQ( 1.0f, player.GetVolume() );
	Listen( player, "listener" );
	// NotifyCompletion only schedules the event; done stays nil until ProcessFrame runs the task.
	player.NotifyCompletion();
	EXPECT_EQ( "nil", Eval( "done" ) );
	Frame();
	EXPECT_EQ( "completion", Eval( "done" ) );
}

struct Sound : PlatformEventSound
{
	Sound( const LuaStateHandle& handle, int* deleted ) : PlatformEventSound( handle ), fDeleted( deleted ) {}
	~Sound() override { ++*fDeleted; }
	bool Load( const char* ) override { return true; }
	void Play() override {}
	void Stop() override {}
	void Pause() override {}
	void Resume() override {}
	void SetVolume( float ) override {}
	float GetVolume() const override { return 1.0f; }
	// Release deletes nothing here. It marks the sound, and the deletion of a completion event
	// made for it then deletes the sound as well.
	void Release() override { SetReleaseOnComplete( true ); }
	int* fDeleted;
};

TEST_F( PlatformBasesTest, EventSoundCompletionReleasesAMarkedSound )
{
	int deleted = 0;
	// The sound must come from new, because the completion event's destructor deletes it once it
	// is marked.
	Sound* kept = new Sound( Handle(), &deleted );
	EXPECT_EQ( nullptr, EventSoundCompletionEvent::Create( nullptr, *kept ) ) << "made only with an allocator";
	// Creating and deleting an event for a sound that is not yet marked shows that the event alone
	// does not own it.
	delete EventSoundCompletionEvent::Create( fPlatform->GetAllocator(), *kept );
	EXPECT_EQ( 0, deleted ) << "an unmarked sound stays";

	kept->Release();
	EventSoundCompletionEvent* event = EventSoundCompletionEvent::Create( fPlatform->GetAllocator(), *kept );
	ASSERT_NE( nullptr, event );
	EXPECT_EQ( ( Fields{ { "name", "s:completion" } } ), PushedFields( L(), *event ) );
	// Deleting the event also deletes the marked sound at once, with no frame in between, so kept
	// must not be used after this line.
	delete event;
	EXPECT_EQ( 1, deleted );
}

TEST_F( PlatformBasesTest, RecorderKeepsACopyOfItsPath )
{
	struct Recorder : PlatformAudioRecorder
	{
		using PlatformAudioRecorder::PlatformAudioRecorder;
		void StartRecording() override {}
		void StopRecording() override {}
	};
	std::string path = "/tmp/take.wav";
	Recorder recorder( Handle(), fPlatform->GetAllocator(), path.c_str() );
	// This changes the buffer the recorder was built from. Had it stored only the pointer,
	// GetFilePath would now read /Xmp/take.wav.
	path[1] = 'X';
	EXPECT_STREQ( "/tmp/take.wav", recorder.GetFilePath() );
	EXPECT_EQ( 44100, recorder.GetSampleRate() );
	EXPECT_EQ( 0, recorder.GetRecordingState() );
	// A null path is accepted and stays null; it does not become an empty string.
	Recorder none( Handle(), fPlatform->GetAllocator(), nullptr );
	EXPECT_EQ( nullptr, none.GetFilePath() );
}

struct Picker : PlatformImageProvider
{
	using PlatformImageProvider::PlatformImageProvider;
	bool Supports( int ) const override { return true; }
	bool IsAvailable( int ) const override { return true; }
	void Show( int, const char*, lua_State* ) override {}
};

// Expects the event table on top of the stack. Once the boolean is pushed the table sits at -2,
// and lua_setfield pops the boolean, so the table is on top again on return. The field is true
// when data is not null, which lets the test see that the pointer was passed through.
void
AddCompleted( lua_State* L, void* data )
{
	lua_pushboolean( L, nullptr != data );
	lua_setfield( L, -2, "completed" );
}

TEST_F( PlatformBasesTest, MediaSessionSuspendsTheRuntimeAndCompletesOnce )
{
	// All three listeners append to one list, so the test can check the order of the system events
	// relative to the completions and not just that each took place.
	Run( R"(
		calls = {}
		fn = function( e ) calls[#calls + 1] = 'fn:' .. e.name .. ':' .. tostring( e.completed ) end
		tbl = { completion = function( self, e ) calls[#calls + 1] = 'tbl:' .. tostring( self == tbl ) end }
		Runtime:addEventListener( 'system', function( e ) calls[#calls + 1] = e.type end )
	)" );
	fRuntime->SetFlags( Runtime::kIsApplicationLoaded, true );
	fRuntime->BeginRunLoop();

	Picker picker( Handle() );
	Listen( picker, "fn" );
	// The session remembers the runtime it suspended; DispatchCompletion resumes that runtime and
	// then forgets it, so GetSuspendedRuntime answers null afterwards.
	picker.SuspendRuntime( *fRuntime );
	EXPECT_TRUE( fRuntime->IsSuspended() );
	int data = 0;
	// Unlike a scheduled dispatch this calls the listener before it returns, so no frame is
	// needed, and a pointer to a local variable is good enough as data.
	picker.DispatchCompletion( &AddCompleted, &data );
	EXPECT_FALSE( fRuntime->IsSuspended() );
	EXPECT_FALSE( picker.HasListener() );
	EXPECT_EQ( nullptr, picker.GetSuspendedRuntime() );

	Listen( picker, "tbl" );
	// With this property set, SuspendRuntime leaves the runtime running, so the second session
	// adds neither applicationSuspend nor applicationResume to the list.
	picker.SetProperty( PlatformMediaProvider::kDoesNotSuspendRuntime, true );
	picker.SuspendRuntime( *fRuntime );
	EXPECT_FALSE( fRuntime->IsSuspended() ) << "a negative mask keeps the runtime running";
	picker.DispatchCompletion( &AddCompleted, nullptr );

	picker.DispatchCompletion( &AddCompleted, nullptr ); // no listener any more: nothing is called
	// The listener hears of the completion while the runtime is still suspended.
	EXPECT_EQ( "applicationSuspend,fn:completion:true,applicationResume,tbl:true", Eval( "table.concat( calls, ',' )" ) );

	picker.SetProperty( PlatformMediaProvider::kDoesNotSuspendRuntime, false );
	EXPECT_EQ( 0, picker.GetPropertyMask() );
}

// A native object over (10, 20, 110, 70).
struct NativeObject : PlatformDisplayObject
{
	NativeObject() : PlatformDisplayObject( Rect( 10.0f, 20.0f, 110.0f, 70.0f ) ) {}
	const LuaProxyVTable& ProxyVTable() const override { return TestVTable::Instance(); }
	// The result is the number of values pushed, as for a Lua C function. Keys other than text go
	// on to the base class, which logs the warning and pushes nothing.
	int GetNativeProperty( lua_State* L, const char* key ) const override
	{
		if ( 0 == strcmp( key, "text" ) ) { lua_pushstring( L, "hello" ); return 1; }
		return PlatformDisplayObject::GetNativeProperty( L, key );
	}
};

TEST_F( PlatformBasesTest, NativePropertyFunctionsFindTheirObjectAndWarn )
{
	NativeObject object;
	LuaProxy::PushObject( L(), &object );
	lua_setglobal( L(), "field" );
	// A light userdata is a bare void pointer without a type, so the object is cast to
	// PlatformDisplayObject first and the upvalue holds the address of exactly that base. With
	// this upvalue the function takes the key as its first argument; without it, the object comes
	// first.
	lua_pushlightuserdata( L(), static_cast< PlatformDisplayObject* >( &object ) );
	lua_pushcclosure( L(), &PlatformDisplayObject::GetNativePropertyFunction, 1 );
	lua_setglobal( L(), "boundGet" );
	lua_pushcfunction( L(), &PlatformDisplayObject::GetNativePropertyFunction );
	lua_setglobal( L(), "get" );
	lua_pushcfunction( L(), &PlatformDisplayObject::SetNativePropertyFunction );
	lua_setglobal( L(), "set" );

	// A null log means that nothing may be logged. Counting with select( '#', ... ) tells no
	// result at all from a single nil, which tostring alone could not; an unsupported set, by
	// contrast, does answer one value, false.
	struct { const char* expression; const char* result; const char* log; } kCases[] =
	{
		{ "get( field, 'text' )", "hello", nullptr },
		{ "boundGet( 'text' )", "hello", nullptr },
		{ "select( '#', get( field, 'color' ) )", "0",
		  "WARNING: [object.getNativeProperty()] The native object does not support the key (color) on this platform.\n" },
		{ "set( field, 'color', 1 )", "false",
		  "WARNING: [object.setNativeProperty()] The native object does not support the key (color) on this platform.\n" },
		{ "select( '#', get( field ) )", "0", "WARNING: [object.getNativeProperty()] Key parameter is mandatory\n" },
		{ "select( '#', set( field, 5 ) )", "0", "WARNING: [object.setNativeProperty()] Key parameter is mandatory\n" },
		{ "select( '#', get( 5, 'text' ) )", "0", "WARNING: [object.getNativeProperty()] Key parameter is mandatory\n" },
		{ "select( '#', get( {}, 'text' ) )", "0", "WARNING: [object.getNativeProperty()] Key parameter is mandatory\n" },
	};
	for ( const auto& c : kCases )
	{
		// Lines from the case before would spoil the check for exactly one line.
		fLog->Clear();
		EXPECT_EQ( c.result, Eval( c.expression ) ) << c.expression;
		if ( c.log )
		{
			// ASSERT ends the test here if the count is wrong, so the next line never indexes an
			// empty vector.
			ASSERT_EQ( 1u, fLog->Lines().size() ) << c.expression;
			EXPECT_EQ( c.log, fLog->Lines()[0] );
		}
		else
		{
			EXPECT_TRUE( fLog->Lines().empty() ) << c.expression;
		}
	}
	EXPECT_FALSE( object.HitTest( 0, 0 ) );

	Run( "seen = nil; field:addEventListener( 'userInput', function( e ) seen = e.phase end )" );
	// Dispatching needs the Lua state handle. Until SetHandle is called the event is dropped
	// quietly, even though a listener is already registered on the proxy.
	object.DispatchEventWithTarget( UserInputEvent( UserInputEvent::kSubmitted ) );
	EXPECT_EQ( "nil", Eval( "seen" ) ) << "no handle yet";
	object.SetHandle( Handle() );
	object.DispatchEventWithTarget( UserInputEvent( UserInputEvent::kSubmitted ) );
	EXPECT_EQ( "submitted", Eval( "seen" ) );

	// The global field still refers to the proxy table when this local object goes out of scope,
	// so the proxy is cut off from the object first.
	if ( object.GetProxy() ) { object.GetProxy()->Invalidate( L() ); }
}

TEST_F( PlatformBasesTest, ScreenBoundsUseTheContentOriginAndScale )
{
	FakeDisplay display; // content-to-screen scale (2, 4), origin (10, 20)
	NativeObject object; // over (10, 20, 110, 70)
	// The position is the centre of the rectangle: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45. The
	// self bounds are taken around that centre, so a size of 100 by 50 gives -50 to 50 and -25 to
	// 25.
	EXPECT_FLOAT_EQ( 60.0f, object.GetTransform().GetX() );
	EXPECT_FLOAT_EQ( 45.0f, object.GetTransform().GetY() );
	Rect self;
	object.GetSelfBounds( self );
	EXPECT_EQ( Rect( -50, -25, 50, 25 ), self );
	// A negative width means no change, so x still runs from -50 to 50, while the height of 30
	// gives -15 to 15.
	object.SetSelfBounds( -1.0f, 30.0f ); // keeps the width
	object.GetSelfBounds( self );
	EXPECT_EQ( Rect( -50, -15, 50, 15 ), self );
	// The stored factors are 0.5 and 0.25, the inverse of the 2 and 4 that the display's
	// CalculateContentToScreenScale gives.
	object.Preinitialize( display );
	EXPECT_FLOAT_EQ( 0.5f, object.GetContentToScreenSx() );
	EXPECT_FLOAT_EQ( 0.25f, object.GetContentToScreenSy() );

	Rect bounds( 0, 0, 10, 20 );
	// The origin is added before scaling: (0, 0, 10, 20) moves by (10, 20) to (10, 20, 20, 40),
	// and the factors 2 and 3 make it (20, 60, 40, 120).
	PlatformDisplayObject::CalculateScreenBounds( display, bounds, 2.0f, 3.0f );
	EXPECT_EQ( Rect( 20, 60, 40, 120 ), bounds );

	Rect empty;
	// An empty rectangle must stay empty and not become a real area at the origin.
	PlatformDisplayObject::CalculateScreenBounds( display, empty, 2.0f, 3.0f );
	EXPECT_TRUE( empty.IsEmpty() );
}

struct Popup : WebPopup
{
	int GetNativeProperty( lua_State*, const char* ) const override { return 0; }
	bool SetNativeProperty( lua_State*, const char*, int ) override { return false; }
	void Show( const char* ) override {}
	bool Close() override { return true; }
};

TEST_F( PlatformBasesTest, WebPopupAsksItsListenerAboutUrls )
{
	Popup popup;
	EXPECT_TRUE( popup.ShouldLoadUrl( "https://x/" ) ) << "without a listener every URL loads";
	EXPECT_FALSE( popup.DidFailLoadUrl( "https://x/", "offline", 1 ) );

	// The entry is logged before the error is raised, so the failing call shows up in the list
	// too. Only the ok URL gets true back.
	Run( R"(
		log = {}
		listener = function( e )
			log[#log + 1] = e.url .. ':' .. tostring( e.type ) .. ':' .. tostring( e.errorMessage )
			if e.url == 'https://bad/' then error( 'listener failed' ) end
			return e.url == 'https://ok/'
		end
	)" );
	lua_getglobal( L(), "listener" );
	// LuaResource takes the listener from the top of the stack, so it has to be built before the
	// pop. The popup receives the new resource and the test keeps no pointer to it.
	popup.SetCallback( new LuaResource( Handle(), -1 ) );
	lua_pop( L(), 1 );

	EXPECT_TRUE( popup.ShouldLoadUrl( "https://ok/" ) );
	EXPECT_FALSE( popup.ShouldLoadUrl( "https://no/" ) );
	EXPECT_TRUE( popup.ShouldLoadUrl( "https://bad/" ) ) << "a failed call counts as true";
	EXPECT_FALSE( popup.DidFailLoadUrl( "https://no/", "offline", -1 ) );
	// The flag has to be down again after each call, including the one that ended in an error.
	EXPECT_FALSE( popup.IsInCallback() );
	EXPECT_EQ( "https://ok/:nil:nil,https://no/:nil:nil,https://bad/:nil:nil,https://no/:nil:offline",
		Eval( "table.concat( log, ',' )" ) );
	// An unbalanced stack here would mean that one of the callbacks, perhaps the failed one, left
	// a value or an error message behind.
	EXPECT_EQ( 0, lua_gettop( L() ) );

	FakeDisplay display;
	popup.Preinitialize( display );
	// Moving by the origin gives (10, 20, 20, 30); scaling x by 0.5 and y by 0.25 then gives (5,
	// 5, 10, 7.5).
	popup.SetStageBounds( Rect( 0, 0, 10, 10 ) );
	Rect screen;
	popup.GetScreenBounds( display, screen );
	EXPECT_EQ( Rect( 5, 5, 10, 7.5f ), screen ) << "stage bounds translated by (10, 20), scaled by (0.5, 0.25)";
}

TEST( PlatformSurface, BaseSizesFollowTheSurfaceSize )
{
	struct Surface : PlatformSurface
	{
		void SetCurrent() const override {}
		void Flush() const override {}
		S32 Width() const override { return 320; }
		S32 Height() const override { return 480; }
	};
	// Only Width and Height are supplied, so the device, scaled and adaptive sizes must be derived
	// from them by the base class.
	Surface s;
	EXPECT_EQ( 320, s.DeviceWidth() );
	EXPECT_EQ( 480, s.DeviceHeight() );
	EXPECT_EQ( 320, s.ScaledWidth() );
	EXPECT_EQ( 480, s.AdaptiveHeight() );
	EXPECT_EQ( DeviceOrientation::kUpright, s.GetOrientation() );
	EXPECT_EQ( 0, s.Query() );
}

// A stream over a string; counts its deletion.
struct TextData : PlatformData
{
	TextData( const std::string& text, int* deleted ) : fText( text ), fPos( 0 ), fDeleted( deleted ) {}
	~TextData() override { ++*fDeleted; }
	// Answers a pointer into fText, not a copy, so it is good only while the stream lives. The end
	// is reported as null with length 0.
	const char* Read( size_t maxLength, size_t& length ) override
	{
		if ( fPos >= fText.size() ) { length = 0; return nullptr; }
		length = std::min( maxLength, fText.size() - fPos );
		const char* p = fText.data() + fPos;
		fPos += length;
		return p;
	}
	void Seek( Origin, long offset ) override { fPos = (size_t)offset; }
	size_t Length() const override { return fText.size(); }
	std::string fText;
	size_t fPos;
	int* fDeleted;
};

TEST_F( PlatformBasesTest, PlatformDataReadsInPiecesAndIsReleasedByCollection )
{
	int deleted = 0;
	std::string text( 5000, 'a' );
	text[2048] = 'b';
	// The Lua reader takes over the reference the new stream starts with, so the test never
	// releases this stream itself.
	PlatformData::Push( L(), new TextData( text, &deleted ) );
	lua_setglobal( L(), "reader" );
	// A call without arguments reads at most 2048 bytes: 2048 + 2048 + 904 = 5000. The fourth call
	// meets the end and answers no value at all, hence the count of 0.
	EXPECT_EQ( "2048,2048,904,0", Eval( "#reader() .. ',' .. #reader() .. ',' .. #reader() .. ',' .. select( '#', reader() )" ) );
	Run( "reader = nil; collectgarbage(); collectgarbage()" );
	EXPECT_EQ( 1, deleted );

	TextData* shared = new TextData( "xyz", &deleted );
	// Now there are two references, the first handed to the reader and the second held by the
	// test. Collecting the reader drops one, and only the Release below drops the last. The
	// counter is shared with the first stream, so it goes from 1 to 2.
	shared->Retain();
	PlatformData::Push( L(), shared );
	lua_pop( L(), 1 );
	lua_gc( L(), LUA_GCCOLLECT, 0 );
	EXPECT_EQ( 1, deleted ) << "a stream still used elsewhere survives its Lua reader";
	shared->Release();
	EXPECT_EQ( 2, deleted );
}

} // namespace
