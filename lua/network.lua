-- The network library's Lua half: argument checks, the method and the download and upload
-- forms rewritten into one parameter table for the native request_native.
local Library = require( "LumoraLibrary" )

local lib = Library:new( {
	name = "network",
	publisherId = "org.lumora",
} )

local standardMethods = { GET = true, PUT = true, POST = true, HEAD = true, DELETE = true, PATCH = true }
local warnedMethods = {}

local function fail( context, what, value )
	error( context .. what .. type( value ) .. ")", 4 )
end

local function checkArguments( context, url, method, listener, params, filename, baseDirectory, contentType )
	if type( url ) ~= "string" then fail( context, ": 'url' parameter must be a string (got ", url ) end
	if method ~= nil and type( method ) ~= "string" then fail( context, ": 'method' parameter must be a string (got ", method ) end
	if listener ~= nil and type( listener ) ~= "function" and type( listener ) ~= "table" then
		fail( context, ": 'listener' parameter must be a function (got ", listener )
	end
	if params ~= nil and type( params ) ~= "table" then fail( context, ": 'params' parameter must be a table (got ", params ) end
	if filename ~= nil and type( filename ) ~= "string" then fail( context, ": 'filename' parameter must be a string (got ", filename ) end
	if baseDirectory ~= nil and type( baseDirectory ) ~= "userdata" then
		fail( context, ": 'baseDirectory' parameter must be a system directory constant (got ", baseDirectory )
	end
	if contentType ~= nil and type( contentType ) ~= "string" then
		fail( context, ": 'contentType' parameter must be a string (got ", contentType )
	end
end

local function normalizeMethod( context, method, default )
	method = method and string.upper( method ) or default
	-- A method that is no HTTP token is refused by request_native; no warning names it.
	local isToken = method:find( "^[%w!#$%%&'*+%-.^_`|~]+$" ) ~= nil
	if isToken and not standardMethods[method] and not warnedMethods[method] then
		warnedMethods[method] = true
		print( "WARNING: nonstandard " .. context .. " method \"" .. method .. "\" may require custom HTTP headers" )
	end
	return method
end

function lib.request( url, method, listener, params )
	checkArguments( "network.request", url, method, listener, params )
	method = normalizeMethod( "network.request", method, "GET" )
	return lib.request_native( url, method, listener, params )
end

-- The params table may be left out: anything else in its place is the file name, so that a
-- wrong one gets the argument error rather than being indexed.
local function isFileNameForm( params )
	return params ~= nil and type( params ) ~= "table"
end

function lib.download( url, method, listener, params, filename, baseDirectory )
	if isFileNameForm( params ) then
		params, filename, baseDirectory = nil, params, filename
	end
	params = params or {}
	params.progress = params.progress and "download" or nil
	local response = type( params.response ) == "table" and params.response or {}
	response.filename = filename
	baseDirectory = baseDirectory or system.DocumentsDirectory
	if baseDirectory == system.ResourceDirectory then
		print( "WARNING: network.download() cannot save to system.ResourceDirectory, using system.DocumentsDirectory instead" )
		baseDirectory = system.DocumentsDirectory
	end
	response.baseDirectory = baseDirectory
	params.response = response
	checkArguments( "network.download", url, method, listener, params, filename, baseDirectory )
	method = normalizeMethod( "network.download", method, "GET" )
	return lib.request_native( url, method, listener, params )
end

function lib.upload( url, method, listener, params, filename, baseDirectory, contentType )
	if isFileNameForm( params ) then
		params, filename, baseDirectory, contentType = nil, params, filename, baseDirectory
	end
	if type( baseDirectory ) == "string" then
		baseDirectory, contentType = nil, baseDirectory
	end
	params = params or {}
	params.progress = params.progress and "upload" or nil
	local body = type( params.body ) == "table" and params.body or {}
	body.filename = filename
	body.baseDirectory = baseDirectory
	params.body = body
	if contentType ~= nil then
		params.headers = params.headers or {}
		params.headers["Content-Type"] = contentType
	end
	checkArguments( "network.upload", url, method, listener, params, filename, baseDirectory, contentType )
	method = normalizeMethod( "network.upload", method, "POST" )
	return lib.request_native( url, method, listener, params )
end

-- The native parser resolves file names here: the path and whether it is a resource file.
function _network_pathForFile( filename, baseDirectory )
	local isResource = baseDirectory == nil or baseDirectory == system.ResourceDirectory
	if baseDirectory == nil then return system.pathForFile( filename ), isResource end
	return system.pathForFile( filename, baseDirectory ), isResource
end

return lib
