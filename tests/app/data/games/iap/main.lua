-- The in-app purchase module over the simulated store: the library's properties, init,
-- product lists with bad and good arguments, purchases counted into quantities, scripted
-- outcomes, restores, finishing, and the objects the events carry. With the file "offers" in
-- the Documents folder it runs its second part (offers.lua) instead.
local marker = io.open( system.pathForFile( "offers", system.DocumentsDirectory ), "r" )
if marker then
	marker:close()
	require "offers"
	return
end

local store = require "store"
local iap = require "plugin.apple.iap"
local services = require "lumora.services"

Runtime:addEventListener( "unhandledError", function( e ) print( "reported: " .. e.errorMessage ) return true end )
local report = require "report"
local log, describe = report.log, report.describe

local function transaction( t )
	if type( t ) == "table" then return describe( t ) end
	local parts = {}
	for _, k in ipairs( { "type", "state", "errorType", "errorString", "productIdentifier", "identifier", "date",
		"signature", "originalIdentifier", "other" } ) do
		parts[#parts + 1] = k .. "=" .. tostring( t[k] )
	end
	return table.concat( parts, " " ) .. " receipt=" .. tostring( type( t.receipt ) )
end

log( "properties", iap.target, iap.isActive, iap.canMakePurchases, iap.canLoadProducts, iap.other )
log( "metatable shared", getmetatable( iap ) == package.loaded.LuaLibStore )

iap.init( function( e ) log( "the replaced listener hears", e.name ) end )
iap.init( 5 )
iap.init( "apple", function( e )
	if e.name == "init" then
		log( "init", describe( e ) )
	else
		log( e.name, transaction( e.transaction ) )
		iap.finishTransaction( e.transaction )
	end
end )
log( "after init", iap.isActive )
timer.performWithDelay( 1, function() log( "attached", iap.isActive, "the store library sees", store.isActive ) end )

iap.loadProducts( "a", function() end )
iap.loadProducts( { "a" } )
iap.loadProducts( { "a", 3, "b", "a", "zz" }, function( e )
	if e.isError then log( e.name, describe( e ) ) return end
	log( e.name, "invalid " .. table.concat( e.invalidProducts, "," ) )
	for _, p in ipairs( e.products ) do log( "product", describe( p ) ) end
	iap.purchase( { "a", "a", { productIdentifier = "b" } } )
	iap.purchase( { productIdentifier = "zz" } )
	iap.purchase( 5 )
	iap.purchasePromotionalOffer( "offer" )
	iap.purchasePromotionalOffer( { productIdentifier = "unloaded" } )
	iap.purchasePromotionalOffer( { productIdentifier = "b", offerIdentifier = "o", keyIdentifier = "k",
		nonce = "6F1D2C3B-0000-4000-8000-000000000001", signature = "s", timestamp = 1 } )
	log( "payments", describe( services.state( "store" ).payments ) )
	log( "finish foreign", pcall( iap.finishTransaction, 5 ), pcall( iap.finishTransaction, {} ) )
	log( "proceed foreign", iap.proceedToPayment( {} ), iap.proceedToPayment( 5 ) )
end )

-- A table listener that lost its method before the list came: reported, and the run goes on.
local lost = { productList = function() log( "never" ) end }
iap.loadProducts( { "a" }, lost )
lost.productList = nil

timer.performWithDelay( 250, function() iap.restore() end )
timer.performWithDelay( 400, function()
	iap.restore()
	iap.receiptRequest( function( e ) log( describe( e ) ) end )
	iap.receiptRequest()
	log( "code sheet", iap.presentCodeRedemptionSheet(), "receipt", iap.receiptAvailable(), type( iap.receiptRawData() ),
		type( iap.receiptBase64Data() ), iap.receiptDecrypted() )
end )
