// What the in-app purchase module's events carry: transaction objects and payment objects
// (userdata whose metatables answer their properties when asked) and product tables.
#ifndef _AppleIAPRecords_H__
#define _AppleIAPRecords_H__

#include "Lua/Rtt_LumoraLua.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

#include <string>

namespace Lumora
{
namespace AppleIAP
{

extern const char kTransactionMetatable[];
extern const char kPaymentMetatable[];

// A payment the game may hand on: what a purchase asks of the payment queue.
using Payment = Rtt::HostStorePayment;

// The finaliser of an 8-byte userdata that holds a T made with new: deletes it.
template < typename T >
int
DeleteHeldRecord( lua_State* L )
{
	T** slot = static_cast< T** >( lua_touserdata( L, 1 ) );
	if ( slot )
	{
		delete *slot;
		*slot = nullptr;
	}
	return 0;
}

// Registers the transaction and payment metatables (once per state).
void RegisterRecordMetatables( lua_State* L );

void PushTransaction( lua_State* L, const Rtt::HostStoreTransaction& transaction );
void PushPayment( lua_State* L, const Payment& payment );
// The record of a transaction or payment object at index (its metatable compared as the
// identical table); null for any other value.
const Rtt::HostStoreTransaction* ToTransaction( lua_State* L, int index );
const Payment* ToPayment( lua_State* L, int index );

// The text names of a transaction's state and error.
const char* StateName( const Rtt::HostStoreTransaction& transaction );
const char* ErrorTypeName( const Rtt::HostStoreTransaction& transaction );

} // namespace AppleIAP
} // namespace Lumora

// Pushes the product table of a catalogue product and leaves it on the stack.
LUMORA_API void pushProductTable( lua_State* L, const Rtt::HostStoreProduct* product );

#endif // _AppleIAPRecords_H__
