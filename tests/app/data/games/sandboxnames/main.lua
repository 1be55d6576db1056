-- Names a game uses inside its sandbox: relative names resolve in the Documents folder (the
-- working directory), system.pathForFile answers absolute paths that keep their meaning
-- after lfs.chdir, os.tmpname names a new file in the sandbox's tmp, file names round-trip
-- whether they were written precomposed or decomposed, and preferences keep NaN and the
-- infinities.
local lfs = require "lfs"
local sqlite3 = require "sqlite3"

local docs = system.pathForFile( nil, system.DocumentsDirectory )
local tmp = system.pathForFile( nil, system.TemporaryDirectory )

local function write( path, text )
	local f = assert( io.open( path, "wb" ) )
	f:write( text )
	f:close()
end

local function read( path )
	local f, message = io.open( path, "rb" )
	if not f then return "nil " .. tostring( message ) end
	local text = f:read( "*a" )
	f:close()
	return text
end

print( "documents absolute: " .. tostring( docs:sub( 1, 1 ) == "/" ) )
print( "working directory is documents: " .. tostring( lfs.currentdir() == docs ) )

-- Relative names.
write( "relative.txt", "relative" )
print( "relative.txt in documents: " .. read( docs .. "/relative.txt" ) )
print( "mkdir reldir: " .. tostring( lfs.mkdir( "reldir" ) ) )
print( "reldir in documents: " .. tostring( lfs.attributes( docs .. "/reldir", "mode" ) ) )
local db = sqlite3.open( "relative.db" )
db:exec( "CREATE TABLE t (x)" )
db:close()
print( "relative.db in documents: " .. tostring( lfs.attributes( docs .. "/relative.db", "mode" ) ) )

-- Temporary names.
local name = os.tmpname()
print( "tmpname in tmp: " .. tostring( name:sub( 1, #tmp + 1 ) == tmp .. "/" ) )
print( "tmpname made: " .. tostring( lfs.attributes( name, "mode" ) ) )
print( "second tmpname differs: " .. tostring( os.tmpname() ~= name ) )

-- Paths stay absolute after the working directory changes.
local path = system.pathForFile( "after-chdir.txt", system.DocumentsDirectory )
print( "chdir: " .. tostring( lfs.chdir( tmp ) ) )
write( path, "after chdir" )
print( "after-chdir.txt: " .. read( docs .. "/after-chdir.txt" ) )
print( "same path after chdir: " .. tostring( system.pathForFile( "after-chdir.txt", system.DocumentsDirectory ) == path ) )
lfs.chdir( docs )

-- Names that round-trip: "résumé" precomposed (12 bytes with ".txt") written by a relative
-- name, "café" through pathForFile (stored decomposed).
local precomposed = "r\195\169sum\195\169.txt"
write( precomposed, "precomposed" )
local found = system.pathForFile( precomposed, system.DocumentsDirectory, true )
print( "precomposed found: " .. tostring( found ~= nil ) )
print( "precomposed read: " .. read( found or "" ) )
write( system.pathForFile( "caf\195\169.txt", system.DocumentsDirectory ), "cafe" )
local listed = {}
for entry in lfs.dir( docs ) do
	if entry:find( "%.txt$" ) then listed[#listed + 1] = entry end
end
table.sort( listed )
for _, entry in ipairs( listed ) do
	local again = system.pathForFile( entry, system.DocumentsDirectory, true )
	print( string.format( "listed %d bytes: found=%s read=%s", #entry, tostring( again ~= nil ), read( again or "" ) ) )
end

-- Preferences: NaN and the infinities read back as they were set.
print( "set: " .. tostring( system.setPreferences( "app", { notANumber = 0 / 0, big = 1 / 0, small = -1 / 0, one = 1.5 } ) ) )
local nan = system.getPreference( "app", "notANumber", "number" )
print( "NaN reads back NaN: " .. tostring( nan ~= nan ) )
print( "inf: " .. tostring( system.getPreference( "app", "big", "number" ) ) )
print( "-inf: " .. tostring( system.getPreference( "app", "small", "number" ) ) )
print( "1.5: " .. tostring( system.getPreference( "app", "one", "number" ) ) )
print( "done" )
