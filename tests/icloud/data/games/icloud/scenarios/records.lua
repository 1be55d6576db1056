-- Records: typed values through create, save, fetch and get; fetching many, queries,
-- files, deletion, zones and the account status. Each step runs when the event of the one
-- before arrived. Times and generated names differ from run to run and are not printed.
local iCloud = require "plugin.iCloud"
local show = require( "show" ).show

local function writeFile( name, bytes )
	local path = system.pathForFile( name, system.DocumentsDirectory )
	local f = io.open( path, "wb" )
	f:write( bytes )
	f:close()
	return path
end
local function readFile( path )
	local f = io.open( path, "rb" )
	if not f then return nil end
	local bytes = f:read( "*a" )
	f:close()
	return bytes
end
local assetPath = writeFile( "asset.bin", "asset\0bytes" )

-- A record's fields, with an asset's path replaced by what its file holds.
local function fields( record )
	local t = record:table()
	for _, v in pairs( t ) do
		if v.type == "asset" then v.path = "holds " .. show( readFile( v.path ) ) end
	end
	return show( t )
end
local function metadataKeys( record )
	local keys = {}
	for k, v in pairs( record:metadata() ) do
		keys[#keys + 1] = ( k == "recordName" or k == "type" or k == "zoneName" ) and ( k .. "=" .. v ) or k
	end
	table.sort( keys )
	return table.concat( keys, " " )
end

local steps = {}
local nextStep = require( "show" ).sequence( steps )
local function report( e )
	local copy = {}
	for k, v in pairs( e ) do copy[k] = v end
	copy.record, copy.recordArray = nil, nil
	if copy.path == system.pathForFile( "copy.bin", system.DocumentsDirectory ) then copy.path = "Documents/copy.bin" end
	print( "event", show( copy ) )
	if e.record then print( "  record", e.record:metadata().recordName, fields( e.record ) ) end
	if e.recordArray then
		for i, r in ipairs( e.recordArray ) do print( "  recordArray", i, r:metadata().recordName, fields( r ) ) end
	end
end
local function l( e )
	report( e )
	nextStep()
end

local r1 = iCloud.recordCreate{ type = "Score", recordName = "r1", table = {
	s = "text", n = 5,
	d = { type = "date", time = 1000 },
	b = { type = "data", data = "a\0b" },
	loc = { type = "location", latitude = 1.5, longitude = 2.5 },
	asset = { type = "asset", path = assetPath },
	ref = { type = "reference", recordName = "r0", action = "deleteSelf" },
	plainRef = { type = "reference", recordName = "r0", zoneName = "Z" },
	arr = { type = "array", array = { 1, "two", { type = "array", array = { 3 } }, { type = "date", time = 5 } } },
	halfLocation = { type = "location", latitude = 1 },
	textDate = { type = "date", time = "x" },
} }
print( "created", metadataKeys( r1 ) )
print( "get n", show( r1:get( "n" ) ) )
print( "get halfLocation", r1:get( "halfLocation" ), "get textDate", r1:get( "textDate" ) )
print( "fields", fields( r1 ) )
print( "without type", iCloud.recordCreate{ recordName = "x" } )
print( "without table", iCloud.recordCreate( "x" ) )
r1:set( "n", { type = "number", number = 6 } )
r1:set( "s", { type = "nothing" } )
print( "after set", show( r1:get( "n" ) ), r1:get( "s" ) )
r1:save()
print( "save without parameters returned" )

local function save( name, points, who, tags )
	return function()
		iCloud.recordCreate{ type = "Score", recordName = name, table = { points = points, name = who,
			tags = { type = "array", array = tags } } }:save{ onComplete = l }
	end
end

for _, step in ipairs{
	function() r1:save{ onComplete = function( e ) report( e ); print( "  metadata", metadataKeys( e.record ) ); nextStep() end } end,
	function() iCloud.recordFetch{ recordName = "r1", onComplete = l } end,
	save( "r2", 5, "Ann", { "a" } ),
	save( "r3", 20, "Carl", { "b", "c" } ),
	save( "r4", 30, "Bob", { "c" } ),
	function()
		iCloud.recordFetchMultiple{ recordNameArray = { "r2", { recordName = "r3" }, 42 },
			onRecord = function( e ) report( e ) end, onComplete = l }
	end,
	function() iCloud.recordQuery{ type = "Score", query = "points > %@", queryParams = { 10 }, onComplete = l } end,
	function() iCloud.recordQuery{ type = "Score", query = "points >= %@ AND name BEGINSWITH %@", queryParams = { 5, "B" }, onComplete = l } end,
	function() iCloud.recordQuery{ type = "Score", query = "%@ IN tags", queryParams = { "c" }, onComplete = l } end,
	function() iCloud.recordQuery{ type = "Score", query = "name IN %@", queryParams = { { type = "array", array = { "Ann", "Bob" } } }, onComplete = l } end,
	function() iCloud.recordQuery{ type = "Score", query = "TRUEPREDICATE", queryParams = {}, onComplete = l } end,
	function() iCloud.recordQuery{ type = "Score", query = "points > %@ OR points < %@", queryParams = { 1, 2 }, onComplete = l } end,
	function()
		iCloud.recordQuery{ type = "Score", query = "points > %@" }
		iCloud.recordFetchFile{ recordName = "r1", fieldKey = "asset",
			pathForFile = system.pathForFile( "copy.bin", system.DocumentsDirectory ),
			listener = function( e )
				report( e )
				if e.status ~= "progress" then print( "  copy holds", show( readFile( e.path ) ) ); nextStep() end
			end }
	end,
	function()
		-- A target outside the game's writable directories is refused at once: its listener
		-- hears nothing, not even progress.
		iCloud.recordFetchFile{ recordName = "r1", fieldKey = "asset", pathForFile = "/tmp/outside.bin",
			listener = function( e ) print( "refused fetch heard", e.status ) end }
		-- A table listener gets file events through its iCloudFileEvent method.
		iCloud.recordFetchFile{ recordName = "r1", fieldKey = "asset",
			pathForFile = system.pathForFile( "copy.bin", system.DocumentsDirectory ),
			listener = { iCloudFileEvent = function( self, e )
				print( "table listener", self.tag )
				report( e )
				if e.status ~= "progress" then nextStep() end
			end, tag = "t" } }
	end,
	function() iCloud.recordDelete{ recordName = "r2", onComplete = l } end,
	function() iCloud.recordFetch{ recordName = "r2", onComplete = l } end,
	function() iCloud.recordCreateZone{ zoneName = "Z", onComplete = l } end,
	function()
		local z = iCloud.recordCreate{ type = "Item", zoneName = "Z" }
		print( "in zone", ( metadataKeys( z ):gsub( "recordName=%S+", "recordName" ) ) )
		z:save{ onComplete = function( e ) print( "saved in zone", e.isError, e.record:metadata().zoneName ); nextStep() end }
	end,
	function() iCloud.recordQuery{ type = "Item", query = "TRUEPREDICATE", zoneName = "Z", onComplete = function( e ) print( "zone holds", #e.recordArray ); nextStep() end } end,
	function() iCloud.recordAccountStatus{ onComplete = l } end,
	function() print( "done" ) end,
} do steps[#steps + 1] = step end
nextStep()
