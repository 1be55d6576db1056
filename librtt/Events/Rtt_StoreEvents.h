// The store library's events: "productList" (a list of product descriptions) and
// "storeTransaction" (one transaction report, pushed as a "store.transaction" userdata).
#ifndef _Rtt_StoreEvents_H__
#define _Rtt_StoreEvents_H__

#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class PlatformProductList;
class PlatformStoreTransaction;

class ProductListEvent : public MEvent
{
	public:
		static const char kName[];

	public:
		// Takes the list (may be null).
		explicit ProductListEvent( PlatformProductList* list ) : fList( list ) {}
		~ProductListEvent() override;

		ProductListEvent( const ProductListEvent& ) = delete;
		ProductListEvent& operator=( const ProductListEvent& ) = delete;

	public:
		const char* Name() const override { return kName; }
		// name, then products: { title, description, price, localizedPrice,
		// productIdentifier, priceLocale, priceCurrencyCode } in the list's order.
		int Push( lua_State* L ) const override;

	protected:
		const PlatformProductList* GetList() const { return fList; }

	private:
		PlatformProductList* fList;
};

class StoreTransactionEvent : public MEvent
{
	public:
		static const char kName[];
		// The metatable of the transaction userdata.
		static const char kTransactionMetatable[];

	public:
		// Takes the transaction until the event is pushed, when the userdata takes it.
		explicit StoreTransactionEvent( PlatformStoreTransaction* transaction ) : fTransaction( transaction ) {}
		~StoreTransactionEvent() override;

		StoreTransactionEvent( const StoreTransactionEvent& ) = delete;
		StoreTransactionEvent& operator=( const StoreTransactionEvent& ) = delete;

	public:
		const char* Name() const override { return kName; }
		int Push( lua_State* L ) const override;

	private:
		mutable PlatformStoreTransaction* fTransaction;
};

} // namespace Rtt

#endif // _Rtt_StoreEvents_H__
