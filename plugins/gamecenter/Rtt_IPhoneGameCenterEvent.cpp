/*
 * Turns one answer of the game service into the Lua table its listener receives. The constructors
 * keep the error, data and image as native values, and Push builds the table when the answer goes
 * out. A subclass calls the base Push first and then adds its own field to the table left on top
 * of the stack. Each Push must therefore leave exactly one value, the event, whatever parts are
 * absent.
 */
#include "Rtt_IPhoneGameCenterEvent.h"

#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraLuaObjC.h"

#include <climits>

namespace Rtt
{

const char IPhoneGameCenterEvent::kName[] = "gameNetwork";
const char IPhoneGameCenterEvent::kTypeKey[] = "type";
const char IPhoneGameCenterEvent::kProviderKey[] = "provider";
const char IPhoneGameCenterEvent::kDataKey[] = "data";
const char IPhoneGameCenterEvent::kErrorDomain[] = "com.zyndo.lumora.gamenetwork.gamecenter";

GameCenterError
IPhoneGameCenterEvent::ProviderError( int code )
{
	// The English texts are the messages: the application carries no translation of them.
	switch ( code )
	{
		case kErrorApiUnavailable: return GameCenterError::Make( code, "This API is not available on this version of iOS." );
		case kErrorNoAchievement: return GameCenterError::Make( code, "No GKAchievement exists for requested identifier" );
		default: return GameCenterError::Make( code, "Friend requests are no longer supported by Game Center." );
	}
}

int32_t
IPhoneGameCenterEvent::TruncateCode( int64_t code )
{
	// The low half is taken as unsigned and then moved into the signed range by arithmetic,
	// because casting a value above INT32_MAX directly is implementation-defined before C++20. For
	// example, 0xFFFFFFFF minus 0x80000000 is 0x7FFFFFFF, and adding INT32_MIN gives -1.
	const uint32_t low = (uint32_t)( (uint64_t)code & 0xffffffffu );
	if ( low <= (uint32_t)INT32_MAX ) { return (int32_t)low; }
	return (int32_t)( low - 0x80000000u ) + INT32_MIN;
}

IPhoneGameCenterEvent::IPhoneGameCenterEvent( const char* type, const GameCenterError& error, const NativeValue& data )
:	fErrorDescription( error.message ),
	fType( type ),
	fData( data ),
	fErrorMessage( nullptr ),
	fErrorCode( 0 )
{
	// The pointer goes to the event's own copy of the text, so it outlives the error passed in. An
	// error with an empty message still counts, since Push tests the pointer and not the text.
	if ( error ) { SetError( fErrorDescription.c_str(), TruncateCode( error.code ) ); }
}

IPhoneGameCenterEvent::~IPhoneGameCenterEvent()
{
}

void
IPhoneGameCenterEvent::SetError( const char* message, int code )
{
	// Only the pointer is kept, so the text must live as long as the event. A null message makes
	// Push leave out both error fields.
	fErrorMessage = message;
	fErrorCode = code;
}

int
IPhoneGameCenterEvent::Push( lua_State* L ) const
{
	LumoraLuaNewEvent( L, kName );
	if ( fErrorMessage )
	{
		lua_pushstring( L, fErrorMessage );
		lua_setfield( L, -2, "errorMessage" );
		lua_pushinteger( L, fErrorCode );
		lua_setfield( L, -2, "errorCode" );
	}
	lua_pushstring( L, Type() );
	lua_setfield( L, -2, kTypeKey );
	lua_pushstring( L, Provider() );
	lua_setfield( L, -2, kProviderKey );
	// The field is set only when the conversion pushed something; otherwise lua_setfield would
	// take the event table itself as the value.
	if ( ! fData.IsNull() && PushLuaValueForNative( L, fData ) > 0 )
	{
		lua_setfield( L, -2, kDataKey );
	}
	return 1;
}

IPhoneGameCenterLoadScoresEvent::IPhoneGameCenterLoadScoresEvent( const char* type, const GameCenterError& error,
	const NativeValue& data, const NativeValue& localPlayerScore )
:	IPhoneGameCenterEvent( type, error, data ),
	fLocalPlayerScore( localPlayerScore )
{
}

int
IPhoneGameCenterLoadScoresEvent::Push( lua_State* L ) const
{
	IPhoneGameCenterEvent::Push( L );
	if ( ! fLocalPlayerScore.IsNull() && PushLuaValueForNative( L, fLocalPlayerScore ) > 0 )
	{
		lua_setfield( L, -2, "localPlayerScore" );
	}
	return 1;
}

IPhoneGameCenterDataImageEvent::IPhoneGameCenterDataImageEvent( const char* type, const GameCenterError& error,
	const NativeValue& data, const NativeValue& image, const char* key )
:	IPhoneGameCenterEvent( type, error, data ),
	fImage( image ),
	fKey( key )
{
}

int
IPhoneGameCenterDataImageEvent::Push( lua_State* L ) const
{
	IPhoneGameCenterEvent::Push( L );
	if ( fImage.IsNull() ) { return 1; }
	// The image goes inside the data table, so it is dropped when the data did not become a table.
	// The final pop removes that table, or the nil in its place, and leaves the event on top.
	lua_getfield( L, -1, kDataKey );
	if ( lua_istable( L, -1 ) && LumoraLuaPushImage( L, reinterpret_cast< const LumoraNativeValue* >( &fImage ) ) > 0 )
	{
		lua_setfield( L, -2, fKey );
	}
	lua_pop( L, 1 );
	return 1;
}

IPhoneGameCenterLoadImageEvent::IPhoneGameCenterLoadImageEvent( const char* type, const GameCenterError& error,
	const NativeValue& image )
:	IPhoneGameCenterEvent( type, error, NativeValue() ),
	fImage( image )
{
}

int
IPhoneGameCenterLoadImageEvent::Push( lua_State* L ) const
{
	IPhoneGameCenterEvent::Push( L );
	if ( ! fImage.IsNull() && LumoraLuaPushImage( L, reinterpret_cast< const LumoraNativeValue* >( &fImage ) ) > 0 )
	{
		lua_setfield( L, -2, kDataKey );
	}
	return 1;
}

} // namespace Rtt
