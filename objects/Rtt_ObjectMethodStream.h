// Method streams: the compact, sorted copy of a plug-in's method list that plug-in display
// objects search for the record of each operation.
//
// A stream is a Lua full userdata of n * 33 + 1 bytes marked by the registry metatable
// "LumoraObjectsStream": byte 0 holds n (1 to 23), bytes 1 to n the method ids in ascending
// order, then n records of 32 bytes, record i at 1 + n + 32 * i (unaligned). A record
// starts with the description the plug-in gave for its id (as many bytes as the id's form
// has); nothing reads past that. Streams never change after they are built, and Lua never
// moves a userdata, so objects keep plain pointers to them.
#ifndef _Rtt_ObjectMethodStream_H__
#define _Rtt_ObjectMethodStream_H__

#include "Core/Rtt_Types.h"
#include "objects/LumoraObjects.h"

#include <cstring>

struct lua_State;

namespace Rtt
{

namespace ObjectMethodStream
{

enum
{
	kRecordSize = 32,
	kMaxMethods = kLumoraObjectMethodCount,
	// A longer list is refused rather than walked: it cannot be valid, and a list whose
	// links loop back would never end.
	kMaxListLength = 256
};

extern const char kMetatableName[];

// A stream without records: every operation of an object that uses it is the kind's own.
extern const U8 kEmpty[1];

// The number of description bytes of a method id's form (0 for an id that is none).
size_t DescriptionSize( unsigned id );

// Pushes a stream built from the list and answers true; logs why and answers false, with
// the stack unchanged, for a list it refuses.
bool Build( lua_State* L, const LumoraObjectMethod* methods );

// Pushes the stream a push is to use: built from the list, or fetched by reference. False
// when the list is refused or the reference names no stream that Build made (a value that
// only carries the stream metatable is none); a fetched value that is no stream may be
// left on the stack.
bool Push( lua_State* L, const LumoraObjectPushParams* params );

// The record of id in stream, or null: compares at most min(n, id) id bytes, since the ids
// are distinct, ascending and at least 1.
inline const U8*
Find( const U8* stream, unsigned id )
{
	const unsigned n = stream[0];
	const unsigned limit = n < id ? n : id;
	for ( unsigned i = 0; i < limit; i++ )
	{
		if ( stream[1 + i] == id ) { return stream + 1 + n + kRecordSize * i; }
	}
	return nullptr;
}

// Copies the record of id into out (zeros when there is none: no callbacks, no flags);
// answers whether there was one. Record types are the description structs of the public
// header without their list head.
template < typename Record >
bool
Read( const U8* stream, unsigned id, Record& out )
{
	static_assert( sizeof( Record ) <= kRecordSize, "a record holds at most 32 bytes" );
	const U8* record = Find( stream, id );
	if ( ! record )
	{
		memset( &out, 0, sizeof( out ) );
		return false;
	}
	memcpy( &out, record, sizeof( out ) );
	return true;
}

} // namespace ObjectMethodStream

// The descriptions as records hold them (the public structs without their 16-byte head).
struct BookendRecord
{
	LumoraObjectCallback before;
	LumoraObjectCallback after;
	U32 skipBase;
	U32 closeScopeAfterCall;
};

struct ResultRecord
{
	LumoraObjectCallback before;
	LumoraObjectCallback after;
	U32 skipBase;
	U32 stopWhen;
	U32 closeScopeAfterCall;
};

struct PropertyRecord
{
	LumoraObjectCallback before;
	LumoraObjectCallback after;
	U32 skipBase;
	U32 alwaysContinue;
	U32 continueOnlyIfPushed;
};

struct MessageRecord
{
	LumoraObjectCallback callback;
	U32 useCurrentScope;
};

struct SingleRecord
{
	LumoraObjectCallback callback;
};

} // namespace Rtt

#endif // _Rtt_ObjectMethodStream_H__
