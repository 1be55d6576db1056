// The platform-neutral bases of in-app purchases that the store library talks to: the
// provider (which stores exist and which is active), the active store, a list of product
// descriptions and one transaction report. A platform derives from each.
#ifndef _Rtt_PlatformStore_H__
#define _Rtt_PlatformStore_H__

#include "Platform/Rtt_ListenerNotifier.h"

#include <string>
#include <vector>

struct lua_State;

namespace Rtt
{

class PlatformStore;
class PlatformStoreTransaction;

// One per runtime, owned by the platform.
class PlatformStoreProvider
{
	public:
		explicit PlatformStoreProvider( const LuaStateHandle& handle );
		virtual ~PlatformStoreProvider();

		PlatformStoreProvider( const PlatformStoreProvider& ) = delete;
		PlatformStoreProvider& operator=( const PlatformStoreProvider& ) = delete;

	public:
		virtual void SetActiveStore( const char* storeName );
		virtual PlatformStore* GetActiveStore() const;
		// The store this build targets; null when none.
		virtual const char* GetTargetedStoreName() const;

	public:
		// True for a non-empty name equal to one of the available names.
		bool IsStoreAvailable( const char* storeName ) const;
		bool HasActiveStore() const { return nullptr != GetActiveStore(); }
		const std::vector< std::string >& GetAvailableStoreNames() const { return fAvailableStoreNames; }
		const LuaStateHandle& GetHandle() const { return fHandle; }

	protected:
		void AddAvailableStoreName( const char* name ) { fAvailableStoreNames.push_back( name ); }

	private:
		LuaStateHandle fHandle;
		std::vector< std::string > fAvailableStoreNames;
};

// The active store: its transaction listener (kept across calls) and its product-list
// listener (dropped after one delivery).
class PlatformStore
{
	public:
		explicit PlatformStore( const LuaStateHandle& handle );
		virtual ~PlatformStore();

		PlatformStore( const PlatformStore& ) = delete;
		PlatformStore& operator=( const PlatformStore& ) = delete;

	public:
		virtual void StartObservingTransactions() {}
		virtual void StopObservingTransactions() {}
		virtual void LoadProducts( lua_State* L, int index ) { (void)L; (void)index; }
		virtual void Purchase( lua_State* L, int index ) { (void)L; (void)index; }
		virtual bool CanMakePurchases() const { return false; }
		virtual bool CanLoadProducts() const { return false; }
		virtual void FinishTransaction( PlatformStoreTransaction* transaction ) { (void)transaction; }
		virtual void RestoreCompletedTransactions() {}

	public:
		ListenerNotifier& GetTransactionNotifier() { return fTransactionNotifier; }
		ListenerNotifier& GetProductListNotifier() { return fProductListNotifier; }

	private:
		ListenerNotifier fTransactionNotifier;
		ListenerNotifier fProductListNotifier;
};

// A read-only list of products, indexed from 0.
class PlatformProductList
{
	public:
		virtual ~PlatformProductList() {}

		virtual int GetCount() const = 0;
		virtual const char* GetTitle( int index ) const = 0;
		virtual const char* GetDescription( int index ) const = 0;
		virtual const char* GetProductIdentifier( int index ) const = 0;
		virtual double GetPrice( int index ) const = 0;
		virtual const char* GetLocalizedPrice( int index ) const = 0;
		virtual const char* GetPriceLocale( int index ) const = 0;
		virtual const char* GetPriceCurrencyCode( int index ) const = 0;
};

// One transaction report. Texts are null when unknown.
class PlatformStoreTransaction
{
	public:
		enum State
		{
			kTransactionStateUndefined = 0,
			kTransactionStatePurchasing,
			kTransactionStatePurchased,
			kTransactionStateFailed,
			kTransactionStateRestored,
			kTransactionStateCancelled,
			kTransactionStateRefunded
		};

		enum ErrorType
		{
			kTransactionErrorNone = 0,
			kTransactionErrorUnknown,
			kTransactionErrorClientInvalid,
			kTransactionErrorPaymentCancelled,
			kTransactionErrorPaymentInvalid,
			kTransactionErrorPaymentNotAllowed,
			kTransactionErrorRestoreFailed
		};

		// "purchasing" ... "refunded"; any other number "undefined".
		static const char* StringForState( int state );
		// "none" ... "restoreFailed"; above 6 (and below 0) "unknown".
		static const char* StringForErrorType( int errorType );

	public:
		virtual ~PlatformStoreTransaction() {}

		virtual int GetState() const = 0;
		virtual int GetErrorType() const = 0;
		virtual const char* GetErrorString() const = 0;
		virtual const char* GetProductIdentifier() const = 0;
		virtual const char* GetReceipt() const = 0;
		virtual const char* GetSignature() const = 0;
		virtual const char* GetIdentifier() const = 0;
		virtual const char* GetDate() const = 0;
		virtual const char* GetOriginalReceipt() const = 0;
		virtual const char* GetOriginalIdentifier() const = 0;
		virtual const char* GetOriginalDate() const = 0;
};

} // namespace Rtt

#endif // _Rtt_PlatformStore_H__
