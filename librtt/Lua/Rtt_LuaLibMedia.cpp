/*
 * Connects the Lua table media to the platform's sound, video, picker and recorder objects. Calls
 * reach the platform through the state's record and pass the context's weak state handle along, so
 * that a platform object can tell when the state is gone. Event sounds and recorders live in Lua
 * userdata holding one pointer, which the finalizers at the end of their life clear and release.
 * Picker calls turn their listener into a registry reference, and BeginSession then decides who
 * owns it before anything is shown. Open has to run first, since it creates the constants and
 * metatables the other functions look for.
 */
#include "Lua/Rtt_LuaLibMedia.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_String.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Platform/Rtt_PlatformAudioPlayer.h"
#include "Platform/Rtt_PlatformAudioRecorder.h"
#include "Platform/Rtt_PlatformEventSound.h"
#include "Platform/Rtt_PlatformMediaProvider.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Rtt
{

// The metatable names tie creation, type check and finalizer together: Open registers the
// metatable under the same name that the push, check and __gc code passes.
const char LuaLibMedia::kEventSound[] = "media.EventSound";
const char LuaLibMedia::kAudioRecorder[] = "media.AudioRecorder";

namespace
{

// The order must match kSourceNames in Open, and the value itself is handed to the image and video
// providers as the source.
enum { kPhotoLibrary = 0, kCamera, kSavedPhotosAlbum, kNumSources };

// Media sources are light userdata at kSourceKeys + index; RemoteSource at kRemoteKeys.
const char kSourceKeys[kNumSources] = {};
// Only the address counts. A separate array keeps RemoteSource from being equal to one of the
// picker sources.
const char kRemoteKeys[1] = {};

int
ToSource( lua_State* L, int index )
{
	// Anything but a light userdata, including a missing argument or nil, selects the photo
	// library, so callers need no check of their own.
	return lua_islightuserdata( L, index )
		? Lua::ConstantHandleToIndex( kSourceKeys, lua_touserdata( L, index ), kNumSources, kPhotoLibrary )
		: kPhotoLibrary;
}

MPlatform&
Platform( lua_State* L )
{
	MPlatform* platform = LuaContext::GetPlatform( L );
	// luaL_error does not return, so the dereference below is never reached with a null platform.
	if ( ! platform ) { luaL_error( L, "media: no platform" ); }
	return *platform;
}

const LuaStateHandle&
Handle( lua_State* L )
{
	// Static because a reference is returned. A default handle is never valid and dereferences to
	// null.
	static const LuaStateHandle kNone;
	LuaContext* context = LuaContext::GetContext( L );
	return context ? context->GetHandle() : kNone;
}

// Argument 1 as text for the messages.
const char*
ArgumentText( lua_State* L, int index )
{
	// lua_isstring also accepts numbers, which lua_tostring converts to text in place. The
	// fallback keeps a null pointer away from the %s of the messages.
	const char* s = lua_isstring( L, index ) ? lua_tostring( L, index ) : nullptr;
	return s ? s : "(null)";
}

// Resolves a file name at index with an optional directory constant after it; answers the
// index after them.
int
ResolvePath( lua_State* L, int index, String& path )
{
	return Lua::PathForFileFromLuaArguments( L, Platform( L ), LuaLibSystem::GetDirectoryKeyBase(), index, path );
}

// --- event sounds ---------------------------------------------------------------------

int
playEventSound( lua_State* L )
{
	// Argument 1 is either an existing sound or a file name. Both branches leave one value on top
	// of the stack, the sound's userdata or nil, and that is the result.
	PlatformEventSound* sound = static_cast< PlatformEventSound* >( Lua::ToUserdata( L, 1, LuaLibMedia::kEventSound ) );
	if ( sound )
	{
		sound->SetListener( L, 2 );
		lua_pushvalue( L, 1 );
	}
	else
	{
		sound = LuaLibMedia::CreateEventSound( L );
	}
	if ( sound ) { Platform( L ).PlayEventSound( sound ); }
	return 1;
}

int
newEventSound( lua_State* L )
{
	// The returned pointer is not needed: CreateEventSound has pushed one value, userdata or nil,
	// on each of its paths.
	LuaLibMedia::CreateEventSound( L );
	return 1;
}

int
eventSoundGC( lua_State* L )
{
	void** ud = static_cast< void** >( Lua::FinalizedKind( L, LuaLibMedia::kEventSound ) );
	if ( ! ud ) { return 0; } // another kind's userdata given this metatable
	// The slot is cleared before the release, so a second run of the finalizer on the same
	// userdata finds null and does not release the sound twice.
	PlatformEventSound* sound = static_cast< PlatformEventSound* >( *ud );
	*ud = nullptr;
	// Looked up directly and not with Platform(), which would raise a Lua error from inside the
	// collector.
	MPlatform* platform = LuaContext::GetPlatform( L );
	if ( sound && platform ) { platform->ReleaseEventSound( sound ); }
	return 0;
}

// --- the long-sound player ------------------------------------------------------------

PlatformAudioPlayer*
Player( lua_State* L )
{
	return Platform( L ).GetAudioPlayer( Handle( L ) );
}

int
playSound( lua_State* L )
{
	PlatformAudioPlayer* player = Player( L );
	if ( ! player ) { return 0; }

	// Index of the argument after the path. playSound( "a.mp3", true ) gives 2, and with a
	// directory constant in between it gives 3. When argument 1 is no string nothing is loaded,
	// and Play acts on what the player already holds.
	int next = 2;
	if ( lua_isstring( L, 1 ) )
	{
		String path;
		next = ResolvePath( L, 1, path );
		if ( ! path.GetString() || '\0' == *path.GetString() )
		{
			LumoraLuaWarning( L, "media.playSound() could not load sound from path '%s'", ArgumentText( L, 1 ) );
			return 0;
		}
		player->Load( path.GetString() );
	}

	// The argument after the path is either the loop flag or a listener, not both: a boolean drops
	// the current listener, anything else turns looping off. With fewer than two arguments this
	// function leaves the player's listener as it is.
	if ( lua_isboolean( L, next ) )
	{
		player->ReleaseListener();
		player->SetLooping( lua_toboolean( L, next ) );
	}
	else
	{
		player->SetLooping( false );
		if ( lua_gettop( L ) >= 2 ) { player->SetListener( L, next ); }
	}
	player->Play();
	return 0;
}

int
pauseSound( lua_State* L )
{
	PlatformAudioPlayer* player = Player( L );
	if ( player ) { player->Pause(); }
	return 0;
}

int
stopSound( lua_State* L )
{
	PlatformAudioPlayer* player = Player( L );
	if ( player ) { player->Stop(); }
	return 0;
}

int
getSoundVolume( lua_State* L )
{
	PlatformAudioPlayer* player = Player( L );
	lua_pushnumber( L, player ? player->GetVolume() : 0.0 );
	return 1;
}

int
setSoundVolume( lua_State* L )
{
	PlatformAudioPlayer* player = Player( L );
	float volume = Rtt_ToFloat( lua_tonumber( L, 1 ) );
	// Clamps to 0..1: 1.5 becomes 1.0 and -0.2 becomes 0.0. lua_tonumber answers 0 for a missing
	// or non-numeric argument, so such a call sets the volume to 0.
	if ( player ) { player->SetVolume( std::min( 1.0f, std::max( 0.0f, volume ) ) ); }
	return 0;
}

// --- video and pickers ----------------------------------------------------------------

int
playVideo( lua_State* L )
{
	if ( ! lua_isstring( L, 1 ) ) { return 0; }
	PlatformVideoPlayer* player = Platform( L ).GetVideoPlayer( Handle( L ) );
	if ( ! player ) { return 0; }

	bool isRemote = false;
	String path;
	// next depends on the optional constant: for ( "a.mp4", true, f ) it is 2, so the flag is read
	// at 2 and the listener at 3. With RemoteSource or a directory after the path both move up by
	// one.
	int next = LuaLibMedia::ToMediaPath( L, 1, path, isRemote );
	if ( ! path.GetString() || '\0' == *path.GetString() )
	{
		LumoraLuaWarning( L, "media.playVideo() could not load video from path '%s'", ArgumentText( L, 1 ) );
		return 0;
	}

	player->Load( path.GetString(), isRemote );
	player->SetProperty( 1, lua_toboolean( L, next ) );
	player->SetListener( L, next + 1 );
	// Same order as in BeginSession: the property, then SuspendRuntime, then the action itself. A
	// state may have no runtime, in which case that step is skipped.
	player->SetProperty( PlatformMediaProvider::kDoesNotSuspendRuntime, true );
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( runtime ) { player->SuspendRuntime( *runtime ); }
	player->Play();
	return 0;
}

// A listener for completion at index (a function, or a table with a completion method)
// as a registry reference; LUA_NOREF otherwise.
int
CompletionListenerRef( lua_State* L, int index )
{
	// luaL_ref pops the copy pushed here, so the stack stays balanced. The reference keeps the
	// listener from being collected until it is released, and the caller must pass it on, normally
	// to BeginSession.
	if ( ! Lua::IsListener( L, index, "completion" ) ) { return LUA_NOREF; }
	lua_pushvalue( L, index );
	return luaL_ref( L, LUA_REGISTRYINDEX );
}

// The options table's field as a completion listener reference.
int
FieldListenerRef( lua_State* L, int table, const char* field )
{
	if ( ! lua_istable( L, table ) ) { return LUA_NOREF; }
	lua_getfield( L, table, field );
	int ref = CompletionListenerRef( L, -1 );
	lua_pop( L, 1 );
	return ref;
}

// The destination table at index turned into a file path ("" when there is none).
void
DestinationPath( lua_State* L, int index, String& path )
{
	// path is left untouched unless a path is found. The text is read while it is still on the
	// stack, and lua_settop then drops whatever PushPathForTable left there, on success or
	// failure.
	if ( ! lua_istable( L, index ) ) { return; }
	int top = lua_gettop( L );
	bool isImage = false;
	if ( LuaLibSystem::PushPathForTable( L, index, isImage ) && lua_isstring( L, -1 ) ) { path.Set( lua_tostring( L, -1 ) ); }
	lua_settop( L, top );
}

// Starts a picker session on provider with the listener reference (dropped without one).
template < typename Provider >
Provider*
BeginSession( lua_State* L, Provider* provider, int ref )
{
	// Takes over ref on every path: released here without a provider, handed to Refuse while a
	// picker shows, else given to the provider. Callers must not use ref afterwards, and a null
	// result means there is nothing to show.
	if ( ! provider )
	{
		if ( LUA_NOREF != ref ) { luaL_unref( L, LUA_REGISTRYINDEX, ref ); }
		return nullptr;
	}
	// One picker at a time: while one shows, the call starts nothing and its listener hears
	// completed = false; the open session keeps its listener.
	if ( provider->IsShowing() )
	{
		provider->Refuse( ref );
		return nullptr;
	}
	if ( LUA_NOREF != ref ) { provider->SetListenerRef( ref ); }
	provider->SetProperty( PlatformMediaProvider::kDoesNotSuspendRuntime, true );
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( runtime ) { provider->SuspendRuntime( *runtime ); }
	return provider;
}

void
ShowImagePicker( lua_State* L, int source, int ref, int destinationIndex )
{
	// The session is begun before the destination is read. On null the reference has already been
	// dealt with, so returning is enough.
	PlatformImageProvider* provider = BeginSession( L, Platform( L ).GetImageProvider( Handle( L ) ), ref );
	if ( ! provider ) { return; }
	String path;
	DestinationPath( L, destinationIndex, path );
	const char* p = path.GetString();
	// An empty destination is passed as null, so the provider sees one form of "no destination".
	provider->Show( source, ( p && *p ) ? p : nullptr, L );
}

void
ShowVideoPicker( lua_State* L, int source, int ref, int maxTime, int quality )
{
	PlatformVideoProvider* provider = BeginSession( L, Platform( L ).GetVideoProvider( Handle( L ) ), ref );
	if ( provider ) { provider->Show( source, L, maxTime, quality ); }
}

int
show( lua_State* L )
{
	int top = lua_gettop( L );
	// Argument 2 may be the listener itself or an options table. A table with a completion method
	// counts as the listener, and its listener field is then not looked at.
	int ref = CompletionListenerRef( L, 2 );
	if ( LUA_NOREF == ref && lua_istable( L, 2 ) ) { ref = FieldListenerRef( L, 2, "listener" ); }
	ShowImagePicker( L, ToSource( L, 1 ), ref, 3 );
	lua_settop( L, top );
	return 0;
}

int
save( lua_State* L )
{
	String path;
	MPlatform& platform = Platform( L );
	const char* name = lua_tostring( L, 1 );
	int directory = MPlatform::kResourceDir;
	if ( lua_islightuserdata( L, 2 ) )
	{
		// A light userdata that is not a directory constant falls back to the resource directory,
		// as does a missing argument.
		directory = Lua::ConstantHandleToIndex( LuaLibSystem::GetDirectoryKeyBase(), lua_touserdata( L, 2 ),
			MPlatform::kNumDirs, MPlatform::kResourceDir );
	}
	if ( name ) { platform.PathForFile( name, (MPlatform::Directory)directory, MPlatform::kTestFileExists, path ); }
	if ( ! path.GetString() || '\0' == *path.GetString() )
	{
		LumoraLuaError( L, "media.save() file '%s' does not exist", name ? name : "(null)" );
		return 0;
	}
	// Cleared first because a failed save is reported only when it set errno; a stale value from
	// an earlier call would otherwise give a false message.
	errno = 0;
	if ( ! platform.SaveImageToPhotoLibrary( path.GetString() ) && 0 != errno )
	{
		// Copied at once, since later library calls can change errno.
		const int error = errno;
		LumoraLuaError( L, "media.save() cannot save '%s': %s", name, strerror( error ) );
	}
	return 0;
}

int
hasSource( lua_State* L )
{
	PlatformImageProvider* provider = Platform( L ).GetImageProvider( Handle( L ) );
	int source = ToSource( L, 1 );
	// Two results: whether the source is supported, and whether it is available now. Both are
	// false without a provider.
	lua_pushboolean( L, provider && provider->Supports( source ) );
	lua_pushboolean( L, provider && provider->IsAvailable( source ) );
	return 2;
}

int
capturePhoto( lua_State* L )
{
	int top = lua_gettop( L );
	// The options are taken from the last argument, whatever its position. The absolute index
	// stays right while fields are pushed on top.
	int options = lua_istable( L, top ) ? top : 0;
	int ref = options ? FieldListenerRef( L, options, "listener" ) : LUA_NOREF;
	int destination = 0;
	if ( options )
	{
		// The field stays on the stack because ShowImagePicker reads it by index; the lua_settop
		// at the end removes it.
		lua_getfield( L, options, "destination" );
		destination = lua_gettop( L );
	}
	ShowImagePicker( L, kCamera, ref, destination );
	lua_settop( L, top );
	return 0;
}

int
captureVideo( lua_State* L )
{
	int top = lua_gettop( L );
	int ref = FieldListenerRef( L, 1, "listener" );
	// These defaults, -1 and 0, are the same values selectVideo passes. The duration stays -1
	// unless the field is a number.
	int maxTime = -1;
	int quality = 0;
	if ( lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "preferredMaxDuration" );
		if ( lua_isnumber( L, -1 ) ) { maxTime = Rtt_ToInt32( lua_tonumber( L, -1 ) ); }
		lua_getfield( L, 1, "preferredQuality" );
		if ( lua_isstring( L, -1 ) )
		{
			// The pointer is good only while the string is on the stack, so the field is not
			// popped before the comparisons. "high" gives 2, "medium" 1 and "low" 0; any other
			// text warns and keeps 0.
			const char* name = lua_tostring( L, -1 );
			if ( 0 == strcmp( name, "high" ) ) { quality = 2; }
			else if ( 0 == strcmp( name, "medium" ) ) { quality = 1; }
			else if ( 0 != strcmp( name, "low" ) )
			{
				LumoraLuaWarning( L, "media.captureVideo() quality '%s' is not recognized.  Defaulting to 'low'", name );
			}
		}
	}
	ShowVideoPicker( L, kCamera, ref, maxTime, quality );
	lua_settop( L, top );
	return 0;
}

// mediaSource of the options table at 1 (PhotoLibrary by default).
int
OptionsSource( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) ) { return kPhotoLibrary; }
	lua_getfield( L, 1, "mediaSource" );
	int source = ToSource( L, -1 );
	lua_pop( L, 1 );
	return source;
}

int
selectPhoto( lua_State* L )
{
	int top = lua_gettop( L );
	int ref = FieldListenerRef( L, 1, "listener" );
	int destination = 0;
	if ( lua_istable( L, 1 ) )
	{
		lua_getfield( L, 1, "destination" );
		destination = lua_gettop( L );
	}
	ShowImagePicker( L, OptionsSource( L ), ref, destination );
	lua_settop( L, top );
	return 0;
}

int
selectVideo( lua_State* L )
{
	int top = lua_gettop( L );
	// C++ does not fix the order in which these arguments are evaluated. It does not matter here,
	// because both helpers leave the stack as they found it.
	ShowVideoPicker( L, OptionsSource( L ), FieldListenerRef( L, 1, "listener" ), -1, 0 );
	lua_settop( L, top );
	return 0;
}

// --- the recorder ---------------------------------------------------------------------

int
newRecording( lua_State* L )
{
	// The path goes to the platform as written, without ResolvePath, and is null when argument 1
	// is no string.
	const char* path = lua_isstring( L, 1 ) ? lua_tostring( L, 1 ) : nullptr;
	PlatformAudioRecorder* recorder = Platform( L ).CreateAudioRecorder( Handle( L ), path );
	if ( ! recorder )
	{
		LumoraLuaWarning( L, "failed to create audio recorder '%s'", ArgumentText( L, 1 ) );
		lua_pushnil( L );
		return 1;
	}
	// From here the userdata owns the recorder, and recorderGC deletes it.
	LumoraLuaPushUserdata( L, recorder, LuaLibMedia::kAudioRecorder );
	return 1;
}

// The recorder of argument 1 (raising the argument error for anything but a recorder), or
// null when it holds none.
PlatformAudioRecorder*
CheckRecorder( lua_State* L )
{
	return static_cast< PlatformAudioRecorder* >( Lua::CheckUserdata( L, 1, LuaLibMedia::kAudioRecorder ) );
}

int
startRecording( lua_State* L )
{
	PlatformAudioRecorder* recorder = CheckRecorder( L );
	if ( recorder ) { recorder->StartRecording(); }
	return 0;
}

int
stopRecording( lua_State* L )
{
	PlatformAudioRecorder* recorder = CheckRecorder( L );
	if ( recorder ) { recorder->StopRecording(); }
	return 0;
}

int
getSampleRate( lua_State* L )
{
	PlatformAudioRecorder* recorder = CheckRecorder( L );
	if ( ! recorder ) { return 0; }
	lua_pushnumber( L, recorder->GetSampleRate() );
	return 1;
}

int
setSampleRate( lua_State* L )
{
	PlatformAudioRecorder* recorder = CheckRecorder( L );
	// A 32-bit float truncated to an unsigned integer, saturating.
	U32 rate = Rtt_ToUInt32( Rtt_ToFloat( luaL_checknumber( L, 2 ) ) );
	// luaL_checknumber has run before this test, so a bad argument raises an error even when there
	// is no recorder. A rate of 44100.7 arrives as 44100.
	if ( recorder ) { recorder->SetSampleRate( Rtt_ToInt32( rate ) ); }
	return 0;
}

int
isRecording( lua_State* L )
{
	PlatformAudioRecorder* recorder = CheckRecorder( L );
	lua_pushboolean( L, recorder && recorder->GetRecordingState() );
	return 1;
}

int
recorderIndex( lua_State* L )
{
	static const luaL_Reg kMethods[] =
	{
		{ "startRecording", startRecording },
		{ "stopRecording", stopRecording },
		{ "getSampleRate", getSampleRate },
		{ "setSampleRate", setSampleRate },
		{ "isRecording", isRecording },
		{ nullptr, nullptr }
	};
	// __index is a function, so recorder:startRecording() first comes here with the name and then
	// calls the function returned. With no recorder in the userdata, or an unknown name, no value
	// is returned and Lua sees nil.
	if ( ! CheckRecorder( L ) ) { return 0; }
	const char* key = luaL_checkstring( L, 2 );
	for ( const luaL_Reg* m = kMethods; m->name; m++ )
	{
		if ( 0 == strcmp( key, m->name ) )
		{
			lua_pushcfunction( L, m->func );
			return 1;
		}
	}
	return 0;
}

int
recorderGC( lua_State* L )
{
	void** ud = static_cast< void** >( Lua::FinalizedKind( L, LuaLibMedia::kAudioRecorder ) );
	if ( ! ud ) { return 0; } // another kind's userdata given this metatable
	PlatformAudioRecorder* recorder = static_cast< PlatformAudioRecorder* >( *ud );
	*ud = nullptr;
	// Deleted directly, whereas event sounds go back through the platform. Deleting null does
	// nothing.
	delete recorder;
	return 0;
}

} // anonymous namespace

PlatformEventSound*
LuaLibMedia::CreateEventSound( lua_State* L )
{
	if ( ! lua_isstring( L, 1 ) )
	{
		lua_pushnil( L );
		return nullptr;
	}

	String path;
	int next = ResolvePath( L, 1, path );
	PlatformEventSound* sound = nullptr;
	// An empty path leaves sound null, so an unresolved file and a platform failure share the
	// warning and nil below.
	if ( path.GetString() && '\0' != *path.GetString() )
	{
		sound = Platform( L ).CreateEventSound( Handle( L ), path.GetString() );
	}
	if ( ! sound )
	{
		LumoraLuaWarning( L, "failed to create event sound '%s'", ArgumentText( L, 1 ) );
		lua_pushnil( L );
		return nullptr;
	}
	// Must come before the push. For newEventSound( "a.wav" ) next is 2, which is past the last
	// argument; the pushed userdata could land in that slot and be taken for the listener.
	sound->SetListener( L, next );
	LumoraLuaPushUserdata( L, sound, kEventSound );
	return sound;
}

void
LuaLibMedia::Open( lua_State* L, Runtime& )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "playEventSound", playEventSound },
		{ "newEventSound", newEventSound },
		{ "playSound", playSound },
		{ "pauseSound", pauseSound },
		{ "stopSound", stopSound },
		{ "getSoundVolume", getSoundVolume },
		{ "setSoundVolume", setSoundVolume },
		{ "playVideo", playVideo },
		{ "show", show },
		{ "save", save },
		{ "hasSource", hasSource },
		{ "capturePhoto", capturePhoto },
		{ "captureVideo", captureVideo },
		{ "selectPhoto", selectPhoto },
		{ "selectVideo", selectVideo },
		{ "newRecording", newRecording },
		{ nullptr, nullptr }
	};

	// luaL_register leaves the media table on the stack. The constants are set on it at -2, below
	// the pushed value, and the lua_pop after them removes it.
	luaL_register( L, "media", kFunctions );
	static const char* const kSourceNames[kNumSources] = { "PhotoLibrary", "Camera", "SavedPhotosAlbum" };
	for ( int i = 0; i < kNumSources; i++ )
	{
		lua_pushlightuserdata( L, Lua::ConstantHandle( kSourceKeys, i ) );
		lua_setfield( L, -2, kSourceNames[i] );
	}
	lua_pushlightuserdata( L, Lua::ConstantHandle( kRemoteKeys, 0 ) );
	lua_setfield( L, -2, "RemoteSource" );
	lua_pop( L, 1 );

	LumoraLuaInitializeGCMetatable( L, kEventSound, eventSoundGC );
	static const luaL_Reg kRecorder[] =
	{
		{ "__gc", recorderGC },
		{ "__index", recorderIndex },
		{ nullptr, nullptr }
	};
	// Recorders need __index for their methods, while event sounds get only a finalizer, as Lua
	// just passes them back to playEventSound.
	LumoraLuaInitializeMetatable( L, kAudioRecorder, kRecorder );
}

int
LuaLibMedia::ToMediaPath( lua_State* L, int index, String& path, bool& isRemote )
{
	// A light userdata after the path is RemoteSource or a directory.
	isRemote = lua_islightuserdata( L, index + 1 ) && lua_touserdata( L, index + 1 ) == kRemoteKeys;
	// The caller must have checked that index holds a string, as playVideo does, because
	// lua_tostring gives null for other types. A remote path at 1 answers 3. A directory constant
	// fails the address comparison and is left to ResolvePath.
	if ( isRemote )
	{
		path.Set( lua_tostring( L, index ) );
		return index + 2;
	}
	return ResolvePath( L, index, path );
}

} // namespace Rtt
