/*
 * Owns a device's axes and ties the device to its Lua userdata. The first push into a Lua state
 * creates the userdata and records it in fLuaReferences; later pushes fetch it from that state's
 * registry. Property reads go from Index to the virtual ValueForKey, which answers from the
 * identity and the platform's overrides. Device and userdata can go in either order: the
 * destructor clears the block of each recorded userdata, and Finalize drops the record of a
 * userdata that goes first.
 */
#include "Input/Rtt_GameInputDevice.h"

#include "Input/Rtt_GameInputAxis.h"
#include "Lua/Rtt_Lua.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

const char GameInputDevice::kMetatableName[] = "InputDevice";

namespace
{

// The registry table's address identifies a Lua state, as it is the same whichever coroutine L is.
// The stack is left as it was.
const void*
RegistryOf( lua_State* L )
{
	lua_pushvalue( L, LUA_REGISTRYINDEX );
	const void* registry = lua_topointer( L, -1 );
	lua_pop( L, 1 );
	return registry;
}

void
PushOptionalString( lua_State* L, const char* text )
{
	if ( text ) { lua_pushstring( L, text ); }
	else { lua_pushnil( L ); }
}

} // namespace

// The view keeps the address of fAxes, so it shows axes added later without being updated.
GameInputDevice::GameInputDevice( const DeviceIdentity& identity )
:	fIdentity( identity ),
	fAxes( identity.GetAllocator() ),
	fAxesView( &fAxes ),
	fLuaReferences()
{
}

GameInputDevice::~GameInputDevice()
{
	// Userdata that outlive the device answer nothing from now on.
	for ( const LuaReference& r : fLuaReferences ) { *r.block = nullptr; }
	fLuaReferences.clear();
	// The axes belong to the device, so pointers obtained from AddAxis or GetAxes dangle after
	// this.
	RemoveAllAxes();
}

const char* GameInputDevice::GetProductName() const { return nullptr; }
const char* GameInputDevice::GetDisplayName() const { return nullptr; }
const char* GameInputDevice::GetPermanentId() const { return nullptr; }
const char* GameInputDevice::GetDriverName() const { return nullptr; }
int GameInputDevice::GetPlayerNumber() const { return 0; }
InputDeviceConnectionState GameInputDevice::GetConnectionState() const { return InputDeviceConnectionState::kDisconnected; }
bool GameInputDevice::CanVibrate() const { return false; }
void GameInputDevice::Vibrate() {}

GameInputAxis*
GameInputDevice::CreateAxis( const AxisIdentity& identity )
{
	return new GameInputAxis( identity );
}

void
GameInputDevice::DestroyAxis( GameInputAxis* axis )
{
	delete axis;
}

GameInputAxis*
GameInputDevice::AddAxis()
{
	// The number follows from the current count: with two axes held the new one is number 3, and
	// after RemoveAllAxes numbering starts again at 1.
	AxisIdentity identity( fIdentity, fAxes.GetCount() + 1 );
	GameInputAxis* axis = CreateAxis( identity );
	// The list ignores null, so if an override of CreateAxis returns null, nothing is added and
	// the caller gets null.
	fAxes.Add( axis );
	return axis;
}

void
GameInputDevice::RemoveAllAxes()
{
	for ( S32 i = fAxes.GetCount() - 1; i >= 0; i-- ) { delete fAxes.GetByIndex( i ); }
	fAxes.Clear();
}

// ----------------------------------------------------------------------------
// Lua
// ----------------------------------------------------------------------------

void
GameInputDevice::PushTo( lua_State* L ) const
{
	if ( ! L ) { return; }
	const void* registry = RegistryOf( L );
	for ( const LuaReference& r : fLuaReferences )
	{
		if ( r.registry == registry )
		{
			// Pushes the very userdata made earlier, so Lua's == and table keys treat repeated
			// pushes as one object.
			lua_rawgeti( L, LUA_REGISTRYINDEX, r.ref );
			return;
		}
	}

	static const luaL_Reg kMetamethods[] =
	{
		{ "__index", &Index },
		{ "__newindex", &NewIndex },
		{ "__gc", &Finalize },
		{ nullptr, nullptr }
	};
	Lua::InitializeMetatable( L, kMetatableName, kMetamethods );
	Lua::PushUserdata( L, const_cast< GameInputDevice* >( this ), kMetatableName );
	// The block is the userdata's own memory, which holds the device pointer; keeping its address
	// lets the destructor clear it without a Lua state.
	void** block = static_cast< void** >( lua_touserdata( L, -1 ) );
	lua_pushvalue( L, -1 );
	// luaL_ref pops the value it stores, hence the copy above: the original stays on the stack as
	// the result. The reference also keeps the userdata from being collected while it is in the
	// registry.
	int ref = luaL_ref( L, LUA_REGISTRYINDEX );
	fLuaReferences.push_back( LuaReference{ registry, ref, block } );
}

GameInputDevice*
GameInputDevice::CheckDevice( lua_State* L, int index )
{
	return static_cast< GameInputDevice* >( Lua::CheckUserdata( L, index, kMetatableName ) );
}

int
GameInputDevice::Index( lua_State* L )
{
	GameInputDevice* device = CheckDevice( L, 1 );
	size_t length = 0;
	const char* key = luaL_checklstring( L, 2, &length );
	// A cleared userdata or an empty key returns no results, which Lua reads as nil.
	if ( ! device || 0 == length ) { return 0; }
	return device->ValueForKey( L, key );
}

int
GameInputDevice::NewIndex( lua_State* L )
{
	GameInputDevice* device = CheckDevice( L, 1 );
	size_t length = 0;
	const char* key = luaL_checklstring( L, 2, &length );
	if ( ! device || 0 == length ) { return 0; }
	// For __newindex the assigned value is at stack index 3.
	return device->SetValueForKey( L, key, 3 );
}

int
GameInputDevice::Finalize( lua_State* L )
{
	void** block = static_cast< void** >( Lua::ToKind( L, 1, kMetatableName ) );
	// The pointer is null when the device was destroyed first; its records went with it, so there
	// is nothing to remove.
	GameInputDevice* device = block ? static_cast< GameInputDevice* >( *block ) : nullptr;
	if ( ! device ) { return 0; }
	std::vector< LuaReference >& refs = device->fLuaReferences;
	for ( size_t i = 0; i < refs.size(); i++ )
	{
		if ( refs[i].block == block )
		{
			// Without this the device's destructor would write into a freed block, and a later Lua
			// state whose registry had the same address would match a stale reference.
			refs.erase( refs.begin() + (long)i );
			break;
		}
	}
	return 0;
}

int
GameInputDevice::VibrateMethod( lua_State* L )
{
	if ( GameInputDevice* device = CheckDevice( L, 1 ) ) { device->Vibrate(); }
	return 0;
}

int
GameInputDevice::GetAxesMethod( lua_State* L )
{
	GameInputDevice* device = CheckDevice( L, 1 );
	// A cleared userdata gives an empty table, so a script can loop over the result without
	// testing for nil.
	S32 count = device ? device->fAxes.GetCount() : 0;
	lua_createtable( L, count, 0 );
	for ( S32 i = 0; i < count; i++ )
	{
		device->fAxes.GetByIndex( i )->PushTo( L );
		// Takes the axis table off the stack and stores it at i + 1, since Lua arrays start at 1;
		// the result table is then on top again.
		lua_rawseti( L, -2, i + 1 );
	}
	return 1;
}

// Pushes exactly one value for a known key and none for an unknown one; the returned count must
// match, as Index passes it straight to Lua.
int
GameInputDevice::ValueForKey( lua_State* L, const char* key )
{
	if ( ! L || ! key ) { return 0; }
	if ( 0 == strcmp( key, "descriptor" ) ) { lua_pushstring( L, fIdentity.GetDescriptorText() ); }
	else if ( 0 == strcmp( key, "type" ) ) { lua_pushstring( L, fIdentity.GetKind().GetLuaName() ); }
	else if ( 0 == strcmp( key, "productName" ) ) { PushOptionalString( L, GetProductName() ); }
	else if ( 0 == strcmp( key, "displayName" ) ) { PushOptionalString( L, GetDisplayName() ); }
	else if ( 0 == strcmp( key, "permanentId" ) ) { PushOptionalString( L, GetPermanentId() ); }
	else if ( 0 == strcmp( key, "driver" ) ) { PushOptionalString( L, GetDriverName() ); }
	else if ( 0 == strcmp( key, "playerNumber" ) )
	{
		int number = GetPlayerNumber();
		// Numbers below 1, such as the base's 0, mean that no player is assigned and reach Lua as
		// nil.
		if ( number >= 1 ) { lua_pushinteger( L, number ); }
		else { lua_pushnil( L ); }
	}
	else if ( 0 == strcmp( key, "canVibrate" ) ) { lua_pushboolean( L, CanVibrate() ); }
	else if ( 0 == strcmp( key, "connectionState" ) ) { lua_pushstring( L, GetConnectionState().GetLuaName() ); }
	else if ( 0 == strcmp( key, "isConnected" ) ) { lua_pushboolean( L, GetConnectionState().IsConnected() ); }
	else if ( 0 == strcmp( key, "vibrate" ) ) { lua_pushcfunction( L, &VibrateMethod ); }
	else if ( 0 == strcmp( key, "getAxes" ) ) { lua_pushcfunction( L, &GetAxesMethod ); }
	else { return 0; }
	return 1;
}

int
GameInputDevice::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	// Returning without an error means that an assignment from Lua is silently ignored.
	return 0;
}

} // namespace Rtt
