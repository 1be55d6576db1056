// The platform's store: the provider named "apple", the active store and the manager that
// watches the payment queue and answers product requests (the local store simulation of
// platform/host/services stands in for the system's purchase service).
#ifndef _Rtt_AppleStoreProvider_H__
#define _Rtt_AppleStoreProvider_H__

#include "Platform/Rtt_PlatformStore.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Rtt
{

class AppleStore;

// The payment-queue observer and products-request delegate of one store.
class AppleStoreManager : public HostStoreObserver
{
	public:
		AppleStoreManager( AppleStore& owner, HostStoreSimulation& queue );
		~AppleStoreManager() override;

		AppleStoreManager( const AppleStoreManager& ) = delete;
		AppleStoreManager& operator=( const AppleStoreManager& ) = delete;

	public:
		void StartObserving();
		void StopObserving();
		void LoadProducts( const std::vector< std::string >& identifiers );
		// Each distinct identifier becomes one payment whose quantity is how often it occurs
		// (in the order of first occurrence).
		void Purchase( const std::vector< std::string >& identifiers );

		void UpdatedTransactions( const std::vector< HostStoreTransaction >& transactions ) override;
		void RestoreFailed( const std::string& message ) override;

	private:
		AppleStore& fOwner;
		HostStoreSimulation& fQueue;
		std::map< std::string, HostStoreProduct > fProducts; // from every products response
		std::set< int > fRequests; // product requests not answered yet
};

class AppleStore : public PlatformStore
{
	public:
		AppleStore( const LuaStateHandle& handle, HostStoreSimulation& queue );
		~AppleStore() override;

	public:
		void StartObservingTransactions() override { fManager->StartObserving(); }
		void StopObservingTransactions() override { fManager->StopObserving(); }
		void LoadProducts( lua_State* L, int index ) override;
		void Purchase( lua_State* L, int index ) override;
		bool CanMakePurchases() const override { return fQueue.CanMakePayments(); }
		bool CanLoadProducts() const override { return true; }
		void FinishTransaction( PlatformStoreTransaction* transaction ) override;
		void RestoreCompletedTransactions() override { fQueue.RestoreCompletedTransactions(); }

	private:
		HostStoreSimulation& fQueue;
		std::unique_ptr< AppleStoreManager > fManager;
};

class AppleStoreProvider : public PlatformStoreProvider
{
	public:
		static const char kStoreName[]; // "apple"

	public:
		AppleStoreProvider( const LuaStateHandle& handle, HostStoreSimulation& queue );
		~AppleStoreProvider() override;

	public:
		void SetActiveStore( const char* storeName ) override;
		PlatformStore* GetActiveStore() const override { return fActiveStore.get(); }
		const char* GetTargetedStoreName() const override { return kStoreName; }

	private:
		HostStoreSimulation& fQueue;
		std::unique_ptr< AppleStore > fActiveStore;
};

} // namespace Rtt

#endif // _Rtt_AppleStoreProvider_H__
