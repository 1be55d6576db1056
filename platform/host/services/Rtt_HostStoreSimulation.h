// The local stand-in for the system's in-app purchase service: a product catalogue, product
// requests and a payment queue that several observers watch, on the engine's clock, with
// its transactions persisted between runs. Nothing here talks to a real store.
//
// services.json, section "store" (every key optional):
//   "available": false           the platform offers no store at all
//   "canMakePayments": false      payments fail as not allowed
//   "products": [ { "identifier": "a", "title": "Coins", "description": "100 coins",
//                   "price": 0.99, "priceLocale": "en_US@currency=USD",
//                   "type": "consumable" | "nonConsumable" | "subscription",
//                   "subscriptionPeriod": { "units": 1, "unit": "day" | "week" | "month" | "year" },
//                   "introductoryPrice": { "price": 0, "priceLocale": "...", "period": { "units": 1, "unit": "week" },
//                                          "numberOfPeriods": 1,
//                                          "paymentMode": "payAsYouGo" | "payUpFront" | "freeTrial" },
//                   "discounts": [ { "identifier": "o", "price": 0.49, "priceLocale": "..." } ] } ]
//   "productRequest": { "outcome": "succeed" | "fail", "delay": ms, "message": "..." }
//   "payment": { "outcome": "approve" | "fail" | "cancel" | "defer" | "wait", "errorCode": n, "delay": ms }
//   "restore": { "outcome": "succeed" | "fail" | "wait", "message": "...", "delay": ms }
//   "receiptRefresh": { "outcome": "succeed" | "fail" | "wait", "errorCode": n, "message": "...", "delay": ms }
// Delays are engine milliseconds (0, the default: the next frame). A payment that waits
// (and a deferred one) is decided by a "service" line:
//   {"frame":N,"type":"service","service":"store","event":"approve"|"fail"|"cancel"|"defer","productIdentifier":"a","errorCode":3}
//   {"frame":N,"type":"service","service":"store","event":"restoreFailed","message":"..."}
//   {"frame":N,"type":"service","service":"store","event":"restoreCompleted"}
// ("productIdentifier" optional: the oldest waiting payment otherwise). A waiting receipt
// refresh is decided by "receiptRefreshed" or "receiptRefreshFailed" ("errorCode", "message").
// A purchase the user starts on the store's own pages asks the observers first:
//   {"frame":N,"type":"service","service":"store","event":"storePurchase","productIdentifier":"a"}
// The offer-code redemption sheet closes with "dismissCodeRedemptionSheet", and in a window
// as the player closes a presented view (Escape or a click).
//
// The receipt: Library/Services/store/receipt.json, a JSON document that says it is simulated,
// listing the purchases the queue keeps; written after each approved purchase, each restore
// that brings purchases back and each successful refresh, once the state holding them is
// written (never ahead of it), and removed by a reset of the service. Promotional-offer signatures are recorded with the payment and never checked.
#ifndef _Rtt_HostStoreSimulation_H__
#define _Rtt_HostStoreSimulation_H__

#include "Rtt_HostServices.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Rtt
{

class HostPresentedView;

struct HostStoreProduct
{
	std::string identifier;
	std::string title;
	std::string description;
	double price = 0.0;
	std::string priceLocale = "en_US@currency=USD";
	std::string type = "consumable";

	// A subscription's period (units of day 0, week 1, month 2, year 3); none: units 0.
	struct Period
	{
		int units = 0;
		int unit = 0;
	};
	// A price the product offers besides its own: the introductory price and the discounts.
	struct Offer
	{
		std::string identifier; // discounts only
		double price = 0.0;
		std::string priceLocale;
		Period period; // introductory price only
		int numberOfPeriods = 0;
		int paymentMode = 0; // pay as you go 0, pay up front 1, free trial 2

		std::string LocalizedPrice() const;
		std::string CurrencyCode() const;
	};
	Period subscriptionPeriod;
	bool hasIntroductoryPrice = false;
	Offer introductoryPrice;
	std::vector< Offer > discounts;

	// The period unit's name ("day", "week", "month", "year").
	static const char* PeriodUnitName( int unit );

	// The price in the currency style of the price locale ("$0.99", "0,99 €"), from ICU's
	// data (the module "icu"). Without the module: the currency the locale names with its
	// "currency" keyword and the amount with two decimals ("USD 0.99"), else the amount alone.
	std::string LocalizedPrice() const;
	// The locale's currency ("USD"); "" when it has none (without the module "icu": the one
	// its "currency" keyword names).
	std::string CurrencyCode() const;
	// The locale's identifier as given.
	const std::string& LocaleIdentifier() const { return priceLocale; }
};

// What a payment asks of the queue.
struct HostStorePayment
{
	std::string productIdentifier;
	int quantity = 1;
	bool hasApplicationUsername = false;
	std::string applicationUsername;
	std::string requestData; // bytes; none when empty
	// A promotional offer's discount: recorded, its signature never checked.
	bool hasDiscount = false;
	std::string offerIdentifier;
	std::string keyIdentifier;
	std::string nonce;
	std::string signature;
	double timestamp = 0.0;
};

struct HostStoreTransaction
{
	// The payment queue's transaction states.
	enum State
	{
		kPurchasing = 0,
		kPurchased = 1,
		kFailed = 2,
		kRestored = 3,
		kDeferred = 4
	};

	// The payment errors.
	enum ErrorCode
	{
		kUnknown = 0,
		kClientInvalid = 1,
		kPaymentCancelled = 2,
		kPaymentInvalid = 3,
		kPaymentNotAllowed = 4,
		kProductNotAvailable = 5
	};

	std::string identifier;
	std::string productIdentifier;
	int quantity = 1;
	int state = kPurchasing;
	bool hasError = false;
	int errorCode = kUnknown;
	std::string errorMessage;
	std::string date;
	std::string receipt; // Base64
	bool hasOriginal = false; // restored: the purchase it restores
	std::string originalIdentifier;
	std::string originalDate;
	std::string originalReceipt;
	bool finished = false;

	nlohmann::json ToJson() const;
	static HostStoreTransaction FromJson( const nlohmann::json& value );
};

// Watches the payment queue. Called on the main thread, at the simulation's turns.
class HostStoreObserver
{
	public:
		virtual ~HostStoreObserver() {}
		virtual void UpdatedTransactions( const std::vector< HostStoreTransaction >& transactions ) = 0;
		virtual void RestoreFailed( const std::string& message ) = 0;
		virtual void RestoreCompleted() {}
		// A purchase the user started on the store's own pages: answering false keeps the
		// payment out of the queue (the observer may add it later).
		virtual bool ShouldAddStorePayment( const HostStorePayment&, const HostStoreProduct& ) { return true; }
};

class HostStoreSimulation : public HostServiceSimulation
{
	public:
		static constexpr const char* kName = "store";

		// ok false: the request failed (message); else the products found, in the order
		// asked, and the identifiers not in the catalogue.
		// ok false: the refresh failed with the error code and message.
		using RefreshAnswer = std::function< void( bool ok, int errorCode, const std::string& message ) >;
		using ProductsAnswer = std::function< void( bool ok, const std::vector< HostStoreProduct >& products,
			const std::vector< std::string >& invalid, const std::string& message ) >;

	public:
		explicit HostStoreSimulation( HostServices& services );
		~HostStoreSimulation() override;

	public:
		bool IsAvailable() const;
		bool CanMakePayments() const;
		// The catalogue entry: false when none.
		bool FindProduct( const std::string& identifier, HostStoreProduct& product ) const;
		// Whether the catalogue lists the product as non-consumable or subscription.
		bool IsLasting( const std::string& identifier ) const;

		// Products request: answer is called once at the request's turn, unless cancelled.
		// Answers the request's number.
		int RequestProducts( const std::vector< std::string >& identifiers, ProductsAnswer answer );
		void CancelRequest( int request );

		// Payment queue. A new observer hears the unfinished transactions; each observer hears
		// each transaction in each state once in a run, however often it registers.
		void AddObserver( HostStoreObserver* observer );
		void RemoveObserver( HostStoreObserver* observer );
		bool HasObservers() const { return ! fObservers.empty(); }
		void AddPayment( const std::string& productIdentifier, int quantity );
		void AddPayment( const HostStorePayment& payment );
		// One payment per product named, its quantity the times it was named, in the order
		// first named.
		void AddPayments( const std::vector< std::string >& productIdentifiers );
		void FinishTransaction( const std::string& identifier );
		void RestoreCompletedTransactions();

		// The receipt file's path ("" without a sandbox) and its refresh: answer runs once,
		// at the refresh's turn.
		std::string ReceiptPath() const;
		void RefreshReceipt( RefreshAnswer answer );

		// Records a presentation of the offer-code redemption sheet; dismissed runs when the
		// sheet closes. Answers false while the sheet is already up. drawn: the sheet shows
		// as a presented view (in a window), which the player closes.
		bool PresentCodeRedemptionSheet( std::function< void() > dismissed, bool drawn = false );
		// Closes the sheet (the player, or the script's "dismissCodeRedemptionSheet"); false
		// when it is not up.
		bool DismissCodeRedemptionSheet();

		bool OnEvent( const Json& line, std::string& error ) override;
		// The state, this run's payments ("payments": [{ productIdentifier, quantity, and
		// "discount" with a promotional offer }]) and "codeRedemptionSheet" { presentations, open }.
		Json Recorded() override;
		// The state with the transactions written into it (once per turn they changed in);
		// the receipt of those transactions is taken then too, and written once the state is.
		Json Snapshot() override;
		void OnReset() override;
		// The receipt's bytes: this run's (also before its file is written), else the file's.
		// False when there is none.
		bool ReadReceipt( std::string& bytes );
		static bool CheckSettings( const Json& section, std::string& problem );

	protected:
		bool TypeState( Json& state ) override;
		bool Salvage( const std::string& text, Json& state, std::string& kept ) override;
		bool SalvagesState() const override { return true; }
		// Reserves a block of identifiers on disk as the state loads.
		void PrepareState( Json& state, const StateWriter& write ) override;
		// Gives back what is left of the reserve: the next run starts where this one stopped.
		void OnRunEnd() override;
		// Writes the receipt the last write's state holds.
		void OnRunWritten() override;

	private:
		// The transactions, read from the state once and kept here; Store marks them changed
		// (the state gets them at the turn's save); Find looks one up by identifier.
		std::vector< HostStoreTransaction >& Load();
		void Store();
		HostStoreTransaction* Find( const std::string& identifier );
		// Whether a transaction stays in the queue: finished ones are forgotten, except the
		// purchases of lasting products, which a restore brings back.
		bool IsKept( const HostStoreTransaction& t ) const;
		// Writes the transactions into the state, leaving out the forgotten ones.
		void SyncTransactions();
		std::string ReceiptText();
		std::string NextIdentifier();
		// Asks for a new reserve: the state's counter a block past the next identifier.
		void Reserve();
		// Raises the floor kept on disk once the state holding floor is written (tried again
		// with each write until then), and delivers what waited for it.
		void KeepFloor( long long floor );
		// deliver runs once every identifier up to last is below the floor kept on disk: at
		// once when it is already (without a sandbox: always).
		void WhenKept( long long last, std::function< void() > deliver );
		// Decides the payments a killed run left being decided, once the state is read.
		void DecideLeftPayments( double due );
		// deliver runs once the state holding the identifiers given so far is written (without
		// a sandbox, or with a state file the services leave as it is: now, or at the next
		// turn when later is set).
		void AfterIdentifiersKept( bool later, std::function< void() > deliver );
		// Whether no write keeps anything of this run: there is no sandbox, or the state file
		// cannot be written for a reason other than a full disk.
		bool KeepsNothing() const { return Services().GetStateRoot().empty() || fStateUnwritable; }
		// After a failed write: once the state is found not to be written for a reason no
		// later try mends by itself (a read-only folder or mount, a file the services leave
		// as it is: a pipe, a folder, a link, one that cannot be read, a damaged one whose
		// copy could not be made), what waits for identifiers to be kept is told at once
		// (answers whether it was). A full disk is waited for: a later write may keep them.
		bool CheckStateUnwritable();
		double Delay( const char* section ) const;
		std::string Outcome( const char* section, const char* fallback ) const;
		// Sets the transaction's outcome and reports it.
		void Decide( const std::string& identifier, const std::string& outcome, int errorCode );
		void Report( const std::vector< HostStoreTransaction >& transactions, HostStoreObserver* only = nullptr );
		std::string Receipt( const HostStoreTransaction& t ) const;
		void FinishRestore( bool ok, const std::string& message );
		void FinishRefresh( bool ok, int errorCode, const std::string& message );
		void WriteReceipt();
		// Writes the receipt of snapshot once the state taken with it is written.
		void AwaitStateForReceipt( unsigned long long snapshot );
		// Writes the receipt of the last snapshot, whose state is written (again at the next
		// turns on a full disk).
		void WriteReceiptFile();
		bool StorePurchase( const Json& line, std::string& error );

	private:
		std::vector< HostStoreObserver* > fObservers;
		// What each observer heard in this run: transaction identifier and state.
		std::map< HostStoreObserver*, std::set< std::pair< std::string, int > > > fHeard;
		Json fPayments;
		std::map< int, ProductsAnswer > fRequests;
		int fNextRequest;
		bool fReceiptFailed; // the last receipt write failed
		bool fReceiptRetry;  // a write of the receipt is due at the next turn
		int fWaitingRestores;
		std::vector< RefreshAnswer > fWaitingRefreshes;
		int fCodeSheetPresentations;
		std::function< void() > fCodeSheetDismissed;
		bool fCodeSheetOpen;
		std::unique_ptr< HostPresentedView > fCodeSheetView;
		std::vector< HostStoreTransaction > fTransactions;
		std::unordered_map< std::string, size_t > fTransactionIndex; // identifier: place in fTransactions
		bool fTransactionsLoaded;
		// Identifiers: the next one to give; below fKeptFloor, none a later run can give (the
		// counter on disk, a block past the next one, or the transactions written); fAskedFloor
		// is the counter the state holds. fLoadedNext is the loader's start.
		long long fNextIdentifier;
		long long fKeptFloor;
		long long fAskedFloor;
		long long fLoadedNext;
		std::vector< std::pair< long long, std::function< void() > > > fWaitingForFloor;
		// The state cannot be written but for a full disk (found as the state loads, or after
		// a failed write): transactions are told without waiting for a write that may never
		// come, and the run ends with status 4 saying so.
		bool fStateUnwritable;
		std::set< std::string > fUnkeptIdentifiers; // transactions not heard until their identifier is kept
		std::vector< std::string > fLeftPayments; // payments the state file left being decided
		bool fTransactionsChanged;
		// The receipt: its text is made when asked for or at the turn's save, and written then.
		bool fReceiptChanged;
		std::string fReceiptText;
		bool fHasReceiptText;
		// Its file follows the state: the receipt of the last state snapshot, counted; the
		// snapshot a change of the receipt awaits, the last one whose state is written, and
		// the one the file holds.
		std::string fReceiptSnapshot;
		unsigned long long fReceiptSnapshots;
		unsigned long long fReceiptAwaited;
		unsigned long long fReceiptConfirmed;
		unsigned long long fReceiptFile;
		// The catalogue's products by identifier (place in the "products" list), made again
		// when the list is another.
		mutable std::unordered_map< std::string, size_t > fProductIndex;
		mutable const void* fIndexedProducts;
		mutable size_t fIndexedProductCount;
};

} // namespace Rtt

#endif // _Rtt_HostStoreSimulation_H__
