-- The in-app purchase module's offers, store-page purchases and receipts over the simulated
-- store: subscription fields of product tables, a promotional offer's discount on its
-- payment, a purchase started on the store's pages handed to the game and then one that
-- proceeds on its own, the receipt file, scripted refresh outcomes and the offer-code sheet.
-- The store library first: the plug-in then takes over the metatable they share.
local store = require "store"
local iap = require "plugin.apple.iap"
local services = require "lumora.services"
local json = require "json"
local mime = require "mime"

local report = require "report"
local log, describe = report.log, report.describe

local function sheet()
	local s = services.state( "store" ).codeRedemptionSheet
	return "presentations " .. s.presentations .. " open " .. tostring( s.open )
end

log( "no receipt yet", iap.receiptAvailable(), iap.receiptRawData(), iap.receiptBase64Data(), iap.receiptDecrypted() )
log( "no observer", iap.isActive )
-- The store library's observer is one of the queue's observers too.
store.init( function( e ) log( "the store library hears", e.transaction.productIdentifier, e.transaction.state ) end )
log( "the store library observes", iap.isActive )

local lastTransaction
iap.init( function( e )
	if e.name ~= "storeTransaction" then return end
	lastTransaction = e.transaction
	log( e.name, e.transaction.productIdentifier, e.transaction.state, e.transaction.errorType, e.transaction.date )
	iap.finishTransaction( e.transaction )
end )

iap.loadProducts( { "x", "y" }, function( e )
	log( "only unknown", #e.products, table.concat( e.invalidProducts, "," ) )
end )
iap.loadProducts( { "sub", "gem" }, function( e )
	for _, p in ipairs( e.products ) do log( "product", describe( p ) ) end
	iap.purchasePromotionalOffer( { productIdentifier = "sub", offerIdentifier = "winback", keyIdentifier = "k",
		nonce = "6f1d2c3b-0000-4000-8000-00000000000a", signature = "s", timestamp = 1, appAccountToken = "player" } )
	iap.purchasePromotionalOffer( { productIdentifier = "sub", offerIdentifier = "loyal", nonce = "not-a-uuid", timestamp = "soon" } )
	iap.purchasePromotionalOffer( { productIdentifier = "never", offerIdentifier = "winback" } )
	iap.purchasePromotionalOffer( 7 )
	log( "payments", describe( services.state( "store" ).payments ) )
end )

iap.deferStorePurchases( { appStorePurchase = function( self, e )
	log( e.name, e.product.productIdentifier, e.product.title, e.payment.type, e.payment.productIdentifier,
		e.payment.quantity, describe( e.payment.paymentDiscount ), e.payment.applicationUsername )
	log( "proceed", iap.proceedToPayment( e.payment ), "with a transaction", iap.proceedToPayment( lastTransaction ),
		"with the product", iap.proceedToPayment( e.product ) )
	-- From now on the store's purchases proceed on their own.
	iap.deferStorePurchases( nil )
end } )

timer.performWithDelay( 330, function()
	local raw = iap.receiptRawData()
	local receipt = json.decode( raw )
	log( "receipt", iap.receiptAvailable(), receipt.simulated, #receipt.purchases, "base64 agrees", mime.b64( raw ) == iap.receiptBase64Data(),
		"decrypted", iap.receiptDecrypted() )
	iap.receiptRequest( function( e ) log( "first refresh", describe( e ) ) end )
	iap.receiptRequest( { receiptRequest = function( self, e ) log( "second refresh", describe( e ) ) end } )
	log( "code sheet", iap.presentCodeRedemptionSheet(), sheet() )
	log( "code sheet again", iap.presentCodeRedemptionSheet(), sheet() )
	-- Failed with the codes the script gives them, and one deferred: that one is not heard.
	iap.purchase( { "client", "notAllowed", "other" } )
end )
timer.performWithDelay( 500, function() log( "code sheet", sheet() ) end )
