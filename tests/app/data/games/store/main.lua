-- The store over the simulated purchase service: selecting the store, product lists,
-- purchases decided by the script, errors, deferral, finishing and restoring.
local store = require "store"
local services = require "lumora.services"
local json = require "json"
local mime = require "mime"

local frame = 1
local function log( ... ) print( frame, ... ) end

log( "target", store.target, store.availableStores.apple )
log( "isActive before init", store.isActive )
store.init( "other", function() log( "never" ) end )
log( "after init other", store.isActive )

local function describe( e )
	local t = e.transaction
	log( e.name, t.productIdentifier, t.state, t.errorType, t.errorString, t.identifier, t.date, t.signature, t.nothing )
	if t.receipt then
		local r = json.decode( mime.unb64( t.receipt ) )
		log( "receipt", r.simulated, r.productIdentifier, r.quantity, r.transactionIdentifier == t.identifier )
	end
	if t.originalIdentifier then log( "original", t.originalIdentifier, t.originalDate ) end
	store.finishTransaction( t )
end

store.init( function() log( "the first listener is replaced" ) end )
store.init( { storeTransaction = function( self, e ) describe( e ) end } )
log( "active", store.isActive, store.canMakePurchases, store.canLoadProducts, store.other )

store.loadProducts( { "a", "b", 7, "zz", "c" }, function( e )
	log( e.name, #e.products, table.concat( e.invalidProducts, "," ), e.isError )
	for _, p in ipairs( e.products ) do
		log( "product", p.productIdentifier, p.title, p.description, p.price, p.localizedPrice, p.priceLocale, p.priceCurrencyCode )
	end
	-- Without a listener again, the next list reaches nobody.
	store.loadProducts( { "a" } )
end )

local steps = {
	-- A call without a table still takes its listener: it hears the list asked before.
	[3] = function()
		store.loadProducts( { "c" }, function() log( "replaced" ) end )
		store.loadProducts( "a", function( e ) log( "kept listener", e.name, #e.products, e.products[1].productIdentifier ) end )
		store.purchase( { "a", "a", { productIdentifier = "a" } } )
	end,
	[4] = function()
		for _, p in ipairs( services.state( "store" ).payments ) do log( "payment", p.productIdentifier, p.quantity ) end
	end,
	-- "x" is not in the catalogue: the store answers that it is not available.
	[6] = function() store.purchase( { "x" } ) end,
	[8] = function() for i = 1, 6 do store.purchase( "c" ) end end,
	[10] = function()
		store.purchase( { "d", "b" } )
		store.purchase( 5 )
	end,
	[14] = function() store.restore() end,
	[15] = function() store.restore() end,
	[17] = function()
		local ok, message = pcall( store.finishTransaction, 5 )
		log( "finishTransaction(5)", ok, message )
		local left = 0
		for _, t in ipairs( services.state( "store" ).transactions ) do
			if not t.finished then left = left + 1 end
			log( "kept", t.productIdentifier, t.state, t.finished )
		end
	end,
}
-- frame counts the host's frames (those the script names): a step runs in its frame.
Runtime:addEventListener( "enterFrame", function()
	if steps[frame] then steps[frame]() end
	frame = frame + 1
end )
