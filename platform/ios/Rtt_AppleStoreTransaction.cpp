/*
 * Answers the store library's questions about one payment-queue transaction from a private copy
 * taken at construction, so later changes to the queue's object do not show here. The numeric
 * getters translate the host's state and error code into the library's constants, and the string
 * getters return pointers into the copy, which are valid only as long as this object lives.
 * Without a transaction the state is undefined, the error type is none and the strings are null.
 * The restore-failure variant builds on that empty case and supplies its own state, error type and
 * message.
 */
#include "Rtt_AppleStoreTransaction.h"

namespace Rtt
{

AppleStoreTransaction::AppleStoreTransaction( const HostStoreTransaction* transaction )
:	fTransaction( transaction ? new HostStoreTransaction( *transaction ) : nullptr )
{
}

int
AppleStoreTransaction::GetState() const
{
	if ( ! fTransaction ) { return kTransactionStateUndefined; }
	switch ( fTransaction->state )
	{
		case HostStoreTransaction::kPurchasing: return kTransactionStatePurchasing;
		case HostStoreTransaction::kPurchased: return kTransactionStatePurchased;
		case HostStoreTransaction::kFailed:
			// A user's cancellation arrives as a failure with its own error code, and is split off
			// here so that it is reported as cancelled. The code is read without looking at
			// hasError.
			return HostStoreTransaction::kPaymentCancelled == fTransaction->errorCode ? kTransactionStateCancelled : kTransactionStateFailed;
		case HostStoreTransaction::kRestored: return kTransactionStateRestored;
		default: return kTransactionStateUndefined;
	}
}

int
AppleStoreTransaction::GetErrorType() const
{
	// The error code counts only when hasError is set; otherwise whatever it holds is ignored.
	if ( ! fTransaction || ! fTransaction->hasError ) { return kTransactionErrorNone; }
	switch ( fTransaction->errorCode )
	{
		case HostStoreTransaction::kClientInvalid: return kTransactionErrorClientInvalid;
		case HostStoreTransaction::kPaymentCancelled: return kTransactionErrorPaymentCancelled;
		case HostStoreTransaction::kPaymentInvalid: return kTransactionErrorPaymentInvalid;
		case HostStoreTransaction::kPaymentNotAllowed: return kTransactionErrorPaymentNotAllowed;
		default: return kTransactionErrorUnknown;
	}
}

const char*
AppleStoreTransaction::Text( const std::string HostStoreTransaction::*field, bool original ) const
{
	// An original field is null unless hasOriginal is set, even if its string has content.
	if ( ! fTransaction || ( original && ! fTransaction->hasOriginal ) ) { return nullptr; }
	const std::string& text = ( *fTransaction ).*field;
	// An empty string becomes null, so callers see a missing value in one form only.
	return text.empty() ? nullptr : text.c_str();
}

const char*
AppleStoreTransaction::GetErrorString() const
{
	// Unlike Text, this returns an empty message as "" and not as null, as long as there is an
	// error.
	return fTransaction && fTransaction->hasError ? fTransaction->errorMessage.c_str() : nullptr;
}

const char* AppleStoreTransaction::GetProductIdentifier() const { return Text( &HostStoreTransaction::productIdentifier, false ); }
const char* AppleStoreTransaction::GetReceipt() const { return Text( &HostStoreTransaction::receipt, false ); }
const char* AppleStoreTransaction::GetIdentifier() const { return Text( &HostStoreTransaction::identifier, false ); }
const char* AppleStoreTransaction::GetDate() const { return Text( &HostStoreTransaction::date, false ); }
const char* AppleStoreTransaction::GetOriginalReceipt() const { return Text( &HostStoreTransaction::originalReceipt, true ); }
const char* AppleStoreTransaction::GetOriginalIdentifier() const { return Text( &HostStoreTransaction::originalIdentifier, true ); }
const char* AppleStoreTransaction::GetOriginalDate() const { return Text( &HostStoreTransaction::originalDate, true ); }

// The base gets no transaction, so the getters not overridden here, such as the product identifier
// and the receipt, answer null.
AppleStoreErrorTransaction::AppleStoreErrorTransaction( const std::string& message )
:	AppleStoreTransaction( nullptr ),
	fMessage( message )
{
}

} // namespace Rtt
