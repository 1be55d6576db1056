// The products of one products response, and the "productList" event that carries them
// with the identifiers the store did not know.
#ifndef _Rtt_AppleProductList_H__
#define _Rtt_AppleProductList_H__

#include "Events/Rtt_StoreEvents.h"
#include "Platform/Rtt_PlatformStore.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

#include <string>
#include <vector>

namespace Rtt
{

class AppleProductList : public PlatformProductList
{
	public:
		explicit AppleProductList( const std::vector< HostStoreProduct >& products );

	public:
		int GetCount() const override { return (int)fProducts.size(); }
		const char* GetTitle( int index ) const override { return fProducts[index].product.title.c_str(); }
		const char* GetDescription( int index ) const override { return fProducts[index].product.description.c_str(); }
		const char* GetProductIdentifier( int index ) const override { return fProducts[index].product.identifier.c_str(); }
		double GetPrice( int index ) const override { return fProducts[index].product.price; }
		const char* GetLocalizedPrice( int index ) const override { return fProducts[index].localizedPrice.c_str(); }
		const char* GetPriceLocale( int index ) const override { return fProducts[index].product.priceLocale.c_str(); }
		const char* GetPriceCurrencyCode( int index ) const override { return fProducts[index].currencyCode.c_str(); }

	private:
		struct Entry
		{
			HostStoreProduct product;
			std::string localizedPrice;
			std::string currencyCode;
		};
		std::vector< Entry > fProducts;
};

class AppleProductsLoadedEvent : public ProductListEvent
{
	public:
		// A response: its list and invalid identifiers. failed: a failed request (no list,
		// no invalid identifiers).
		AppleProductsLoadedEvent( AppleProductList* list, const std::vector< std::string >& invalid, bool failed );

	public:
		// The "productList" fields, then invalidProducts and, for a failed request, isError.
		int Push( lua_State* L ) const override;

	private:
		std::vector< std::string > fInvalid;
		bool fFailed;
};

} // namespace Rtt

#endif // _Rtt_AppleProductList_H__
