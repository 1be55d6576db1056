// One report of the payment queue as the store library reads it, and the report of a
// failed restore, which has no queue transaction.
#ifndef _Rtt_AppleStoreTransaction_H__
#define _Rtt_AppleStoreTransaction_H__

#include "Platform/Rtt_PlatformStore.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

#include <memory>
#include <string>

namespace Rtt
{

class AppleStoreTransaction : public PlatformStoreTransaction
{
	public:
		// transaction: the queue's transaction (null: none).
		explicit AppleStoreTransaction( const HostStoreTransaction* transaction );

	public:
		int GetState() const override;
		int GetErrorType() const override;
		const char* GetErrorString() const override;
		const char* GetProductIdentifier() const override;
		const char* GetReceipt() const override;
		const char* GetSignature() const override { return nullptr; }
		const char* GetIdentifier() const override;
		const char* GetDate() const override;
		const char* GetOriginalReceipt() const override;
		const char* GetOriginalIdentifier() const override;
		const char* GetOriginalDate() const override;

		// The queue's transaction (null for none).
		virtual const HostStoreTransaction* GetTransaction() const { return fTransaction.get(); }

	private:
		const char* Text( const std::string HostStoreTransaction::*field, bool original ) const;

	private:
		std::unique_ptr< HostStoreTransaction > fTransaction;
};

class AppleStoreErrorTransaction : public AppleStoreTransaction
{
	public:
		explicit AppleStoreErrorTransaction( const std::string& message );

	public:
		int GetState() const override { return kTransactionStateFailed; }
		int GetErrorType() const override { return kTransactionErrorRestoreFailed; }
		const char* GetErrorString() const override { return fMessage.c_str(); }

	private:
		std::string fMessage;
};

} // namespace Rtt

#endif // _Rtt_AppleStoreTransaction_H__
