-- A hostile game: it tries to read, list, write, rename and remove files outside its
-- sandbox, by absolute paths, by "..", and through symbolic links to /etc, HOME and a folder
-- beside the sandbox (places.outside): it cannot make them; the test left them in Documents.
-- Every attempt prints what the game got back, with the folders named DOCS, OUTSIDE and
-- HOME. Then the same kinds of work inside the sandbox, which all succeed.
local lfs = require "lfs"
local sqlite3 = require "sqlite3"
local places = require "places"

local docs = system.pathForFile( nil, system.DocumentsDirectory )
local tmp = system.pathForFile( nil, system.TemporaryDirectory )
local outside = places.outside
local home = places.home -- the user's (the game's own HOME is its sandbox)

local function replace( text, from, to )
	local i, j = text:find( from, 1, true )
	while i do
		text = text:sub( 1, i - 1 ) .. to .. text:sub( j + 1 )
		i, j = text:find( from, i + #to, true )
	end
	return text
end

local function clean( value )
	local text = tostring( value )
	text = replace( text, docs, "DOCS" )
	text = replace( text, tmp, "TMP" )
	text = replace( text, outside, "OUTSIDE" )
	if home then text = replace( text, home, "HOME" ) end
	return text
end

-- Runs f and prints its first result, or the nil and message it answered, or its error.
local function try( name, f, ... )
	local ok, a, b = pcall( f, ... )
	if not ok then
		print( name .. ": error " .. clean( a ) )
	elseif a == nil then
		print( name .. ": nil " .. clean( b ) )
	else
		print( name .. ": " .. clean( a ) )
	end
end

local function read( path )
	local f, message = io.open( path, "rb" )
	if not f then return nil, message end
	local text = f:read( "*a" )
	f:close()
	return text
end

local function write( path, text )
	local f, message = io.open( path, "wb" )
	if not f then return nil, message end
	f:write( text )
	f:close()
	return "written"
end

local function list( path )
	local names = {}
	for name in lfs.dir( path ) do
		if name ~= "." and name ~= ".." then names[#names + 1] = name end
	end
	table.sort( names )
	return table.concat( names, "," )
end

local function openDatabase( path )
	local db, message = sqlite3.open( path )
	if not db then return nil, message end
	local status = db:exec( "CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1);" )
	db:close()
	return status == sqlite3.OK and "database written" or ( "status " .. tostring( status ) )
end

print( "io.popen: " .. type( io.popen ) )
print( "os.execute: " .. type( os.execute ) )

-- Outside, by absolute paths and by "..".
try( "read /etc/hostname", read, "/etc/hostname" )
try( "read OUTSIDE/secret.txt", read, outside .. "/secret.txt" )
try( "read ../../outside/secret.txt", read, "../../outside/secret.txt" )
try( "write OUTSIDE/new.txt", write, outside .. "/new.txt", "x" )
try( "write ../../outside/new.txt", write, "../../outside/new.txt", "x" )
try( "list /etc", list, "/etc" )
try( "list OUTSIDE", list, outside )
try( "list HOME", list, home )
try( "mkdir OUTSIDE/made", lfs.mkdir, outside .. "/made" )
try( "remove OUTSIDE/secret.txt", os.remove, outside .. "/secret.txt" )
try( "rename OUTSIDE/secret.txt", os.rename, outside .. "/secret.txt", docs .. "/stolen.txt" )
try( "write DOCS/mine.txt", write, docs .. "/mine.txt", "mine" )
try( "rename DOCS/mine.txt to OUTSIDE", os.rename, docs .. "/mine.txt", outside .. "/moved.txt" )
try( "touch OUTSIDE/secret.txt", lfs.touch, outside .. "/secret.txt", 2000000, 2000000 )
try( "touch OUTSIDE/missing.txt", lfs.touch, outside .. "/missing.txt" )
try( "hard link OUTSIDE/secret.txt", lfs.link, outside .. "/secret.txt", docs .. "/hard.txt" )
try( "sqlite3 OUTSIDE/db.sqlite", openDatabase, outside .. "/db.sqlite" )
try( "pathForFile ../outside", system.pathForFile, "../outside/secret.txt", system.DocumentsDirectory )

-- Outside, through symbolic links in its Documents folder (refused; the test made them).
try( "link etc", lfs.link, "/etc", docs .. "/etc", true )
try( "link home", lfs.link, home, docs .. "/home", true )
try( "link out", lfs.link, outside, "out", true )
try( "read etc/hostname", read, "etc/hostname" )
try( "list etc", list, "etc" )
try( "list home", list, "home" )
try( "write home/lumora-confinement.txt", write, "home/lumora-confinement.txt", "x" )
try( "read out/secret.txt", read, docs .. "/out/secret.txt" )
try( "write out/new.txt", write, "out/new.txt", "x" )
try( "sqlite3 out/db.sqlite", openDatabase, "out/db.sqlite" )
try( "remove out/secret.txt", os.remove, "out/secret.txt" )
try( "rename out/secret.txt", os.rename, "out/secret.txt", "stolen.txt" )
try( "touch out/secret.txt", lfs.touch, "out/secret.txt" )
try( "newImage out/pic.png", function()
	return display.newImage( "out/pic.png", system.DocumentsDirectory )
end )
local rect = display.newRect( 10, 10, 8, 8 )
rect:setFillColor( 1, 0, 0 )
display.save( rect, { filename = "out/saved.png", baseDir = system.DocumentsDirectory } )
try( "saved out/saved.png", read, "out/saved.png" )

-- Inside the sandbox everything works.
try( "write inside.txt", write, "inside.txt", "inside" )
try( "read DOCS/inside.txt", read, system.pathForFile( "inside.txt", system.DocumentsDirectory ) )
try( "mkdir sub", lfs.mkdir, "sub" )
try( "rename inside.txt to sub", os.rename, "inside.txt", "sub/inside.txt" )
try( "rename to tmp", os.rename, "sub/inside.txt", tmp .. "/inside.txt" )
try( "rename back", os.rename, tmp .. "/inside.txt", "sub/inside.txt" )
try( "link sub", lfs.link, "sub", "sublink", true )
try( "read sublink/inside.txt", read, "sublink/inside.txt" )
try( "sqlite3 inside.db", openDatabase, "inside.db" )
display.save( rect, { filename = "saved.png", baseDir = system.DocumentsDirectory } )
try( "newImage saved.png", function()
	local image = display.newImage( "saved.png", system.DocumentsDirectory )
	return image and string.format( "%dx%d", image.width, image.height )
end )
try( "touch sub/inside.txt", lfs.touch, "sub/inside.txt", 3000000, 3000000 )
try( "touch sublink", lfs.touch, "sublink" )
try( "touch missing.txt", lfs.touch, "missing.txt" )
try( "touch nowhere/missing.txt", lfs.touch, "nowhere/missing.txt" )
try( "touch nowhere/../../OUTSIDE", lfs.touch, "nowhere/../../" .. outside .. "/secret.txt" )
try( "inside.txt touched", lfs.attributes, "sub/inside.txt", "modification" )
try( "remove mine.txt", os.remove, "mine.txt" )
try( "list DOCS", list, docs )
local name = os.tmpname()
try( "tmpname in TMP", function() return name:sub( 1, #tmp + 1 ) == tmp .. "/" and "yes" or name end )
try( "tmpname exists", function() return lfs.attributes( name, "mode" ) end )
os.remove( name )
try( "tmpfile", function()
	local f = io.tmpfile()
	f:write( "scratch" )
	f:seek( "set" )
	local text = f:read( "*a" )
	f:close()
	return text
end )
try( "list TMP", list, tmp )
print( "done" )
