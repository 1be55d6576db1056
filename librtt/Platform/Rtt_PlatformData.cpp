/*
 * Hands a byte stream to Lua code as a closure: Push wraps the stream in a userdata that becomes
 * the closure's upvalue, ReadPiece draws from it on each call, and Finalize gives back its use
 * count.
 */
#include "Platform/Rtt_PlatformData.h"

#include "Lua/Rtt_Lua.h"

namespace Rtt
{

const char PlatformData::kMetatableName[] = "PlatformData";

namespace
{

int
Finalize( lua_State* L )
{
	void** ud = static_cast< void** >( Lua::FinalizedKind( L, PlatformData::kMetatableName ) );
	PlatformData* data = ud ? static_cast< PlatformData* >( *ud ) : nullptr;
	if ( data )
	{
		*ud = nullptr;
		// The slot is emptied before this, so a repeated finalization finds null and cannot
		// release twice.
		data->Release();
	}
	return 0;
}

// The reader: upvalue 1 is the stream's userdata.
int
ReadPiece( lua_State* L )
{
	PlatformData* data = static_cast< PlatformData* >( Lua::ToUserdata( L, lua_upvalueindex( 1 ), PlatformData::kMetatableName ) );
	if ( ! data ) { return 0; }

	size_t length = 0;
	const char* bytes = data->Read( PlatformData::kPieceSize, length );
	if ( ! bytes || 0 == length ) { return 0; }
	if ( length > PlatformData::kPieceSize ) { length = PlatformData::kPieceSize; }
	// Lua copies the bytes by count, so zero bytes inside a piece survive.
	lua_pushlstring( L, bytes, length );
	return 1;
}

} // namespace

void
PlatformData::InitializeMetatable( lua_State* L )
{
	Lua::InitializeGCMetatable( L, kMetatableName, &Finalize );
}

void
PlatformData::OpenLibrary( lua_State* L, Runtime& )
{
	InitializeMetatable( L );
}

void
PlatformData::Push( lua_State* L, PlatformData* data )
{
	Lua::PushUserdata( L, data, kMetatableName );
	lua_pushcclosure( L, &ReadPiece, 1 );
}

void
PlatformData::Release()
{
	// After one Retain the count is 2: the first Release leaves 1, the second deletes.
	if ( --fUseCount <= 0 )
	{
		delete this;
	}
}

} // namespace Rtt
