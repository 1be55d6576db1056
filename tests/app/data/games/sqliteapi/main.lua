-- The sqlite3 module's whole API from a game: module functions and constants, SQL functions,
-- aggregates and collations written in Lua, the connection's hooks, statement column
-- information, backups and blobs, and what happens when a callback fails or misbehaves.
local sqlite3 = require "sqlite3"
local lfs = require "lfs"

local docs = system.pathForFile( "", system.DocumentsDirectory )
lfs.chdir( docs )

local function show( label, ... )
	local out = { label }
	for i = 1, select( "#", ... ) do out[#out + 1] = tostring( ( select( i, ... ) ) ) end
	print( table.concat( out, " " ) )
end

-- Module
show( "lversion", type( sqlite3.lversion() ) )
show( "constants", sqlite3.INTEGER, sqlite3.FLOAT, sqlite3.TEXT, sqlite3.BLOB, sqlite3.NULL,
	sqlite3.INSERT, sqlite3.UPDATE, sqlite3.DELETE, sqlite3.OPEN_READONLY, sqlite3.OPEN_CREATE )
show( "open_ptr", sqlite3.open_ptr( nil ) )
show( "temp_directory", sqlite3.temp_directory() )
show( "temp_directory set", sqlite3.temp_directory( docs ) == nil, sqlite3.temp_directory() == docs )
show( "temp_directory bad", pcall( sqlite3.temp_directory, docs .. "/missing" ) )
sqlite3.temp_directory( nil )

-- Names are never URIs: "file:" names are plain relative file names.
local uri = sqlite3.open( "file:x.db?mode=memory" )
uri:exec( "CREATE TABLE t ( x )" )
uri:close()
show( "uri name is a file", io.open( docs .. "/file:x.db?mode=memory", "rb" ) ~= nil )
local db, code = sqlite3.open( "file:" .. docs .. "/absolute.db" )
show( "absolute uri", db, code, io.open( docs .. "/absolute.db", "rb" ) ~= nil )
local ro, rocode = sqlite3.open( docs .. "/missing.db", sqlite3.OPEN_READONLY )
show( "read-only missing", ro, rocode )

db = sqlite3.open_memory()
show( "load_extension", db:load_extension( "libanything" ) )
show( "get_ptr", type( db:get_ptr() ) )
show( "db_filename", db:db_filename( "main" ), db:db_filename( "nothere" ) )

-- Functions
show( "create_function", db:create_function( "twice", 1, function( ctx, x ) ctx:result_number( x * 2 ) end ) )
db:create_function( "kinds", -1, function( ctx, ... )
	local names = {}
	for i = 1, select( "#", ... ) do names[i] = type( ( select( i, ... ) ) ) end
	ctx:result_text( table.concat( names, "," ) )
end )
db:create_function( "who", 0, function( ctx ) ctx:result( ctx:user_data() ) end, "the udata" )
db:create_function( "nada", 0, function( ctx ) ctx:result_null() end )
db:create_function( "int", 1, function( ctx, x ) ctx:result_int( x ) end )
db:create_function( "blobby", 0, function( ctx ) ctx:result_blob( "a\0b" ) end )
db:create_function( "fails", 0, function( ctx ) error( "raised inside" ) end )
db:create_function( "errs", 0, function( ctx ) ctx:result_error( "told by ctx" ) end )
local kept
db:create_function( "keep", 0, function( ctx ) kept = ctx; ctx:result( 1 ) end )
for a, b, c, d, e, f in db:urows( "SELECT twice( 21 ), kinds( 1, 'a', x'00', NULL, 2.5 ), who(), nada(), int( 7.9 ), length( blobby() )" ) do
	show( "functions", a, b, c, d, e, f )
end
show( "raising function", db:exec( "SELECT fails()" ), db:errmsg():match( "raised inside" ) ~= nil )
show( "result_error", db:exec( "SELECT errs()" ), db:errmsg() )
db:exec( "SELECT keep()" )
show( "expired context", pcall( kept.result, kept, 2 ) )

-- Aggregates
db:exec( "CREATE TABLE n ( g, v INTEGER, s TEXT )" )
for i = 1, 6 do db:exec( "INSERT INTO n VALUES ( " .. ( i % 2 ) .. ", " .. i .. ", 'r" .. i .. "' )" ) end
show( "create_aggregate", db:create_aggregate( "product", 1,
	function( ctx, v ) ctx:set_aggregate_data( ( ctx:get_aggregate_data() or 1 ) * v ) end,
	function( ctx ) ctx:result_number( ( ctx:get_aggregate_data() or 0 ) + ctx:aggregate_count() / 100 ) end ) )
for g, p in db:urows( "SELECT g, product( v ) FROM n GROUP BY g ORDER BY g" ) do show( "product", g, p ) end
for p in db:urows( "SELECT product( v ) FROM n WHERE v > 100" ) do show( "empty product", p ) end
db:create_aggregate( "badstep", 1, function( ctx, v ) if v == 3 then error( "step failed at 3" ) end end,
	function( ctx ) ctx:result( "done" ) end )
show( "raising step", db:exec( "SELECT badstep( v ) FROM n" ), db:errmsg():match( "step failed at 3" ) ~= nil )

-- Collations
db:create_collation( "reverse", function( a, b ) if a < b then return 1 elseif a > b then return -1 end return 0 end )
local order = {}
for s in db:urows( "SELECT s FROM n ORDER BY s COLLATE reverse" ) do order[#order + 1] = s end
show( "collation", table.concat( order, "," ) )
db:create_collation( "broken", function() error( "collation broke" ) end )
order = {}
for s in db:urows( "SELECT s FROM n WHERE v < 3 ORDER BY s COLLATE broken" ) do order[#order + 1] = s end
show( "raising collation", #order )

-- Hooks
local seen = {}
db:update_hook( function( u, op, dbname, tname, rowid ) seen[#seen + 1] = table.concat( { u, op, dbname, tname, rowid }, ":" ) end, "U" )
db:exec( "CREATE TABLE h ( x ); INSERT INTO h VALUES ( 1 ); UPDATE h SET x = 2; DELETE FROM h WHERE x = 2" )
show( "update_hook", table.concat( seen, " " ) )
db:update_hook( nil )
db:exec( "INSERT INTO h VALUES ( 3 )" )
show( "update_hook removed", #seen )

local commits, rollbacks = 0, 0
db:commit_hook( function( u ) commits = commits + 1; return u.refuse end, { refuse = true } )
db:rollback_hook( function() rollbacks = rollbacks + 1 end )
show( "refused commit", db:exec( "INSERT INTO h VALUES ( 4 )" ) == sqlite3.CONSTRAINT, commits, rollbacks )
for c in db:urows( "SELECT count(*) FROM h WHERE x = 4" ) do show( "rolled back", c ) end
db:commit_hook( function() error( "commit hook broke" ) end )
show( "raising commit hook", db:exec( "INSERT INTO h VALUES ( 5 )" ) == sqlite3.CONSTRAINT )
db:commit_hook( nil )
db:rollback_hook( nil )
show( "commit again", db:exec( "INSERT INTO h VALUES ( 6 )" ) )

local progress = 0
db:progress_handler( 10, function( u ) progress = progress + 1; return progress > u end, 3 )
show( "progress interrupts", db:exec( "WITH RECURSIVE c( i ) AS ( SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000 ) SELECT count(*) FROM c" ) == sqlite3.INTERRUPT, progress )
db:progress_handler( 10, function() error( "progress broke" ) end )
show( "raising progress handler", db:exec( "WITH RECURSIVE c( i ) AS ( SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000 ) SELECT count(*) FROM c" ) == sqlite3.INTERRUPT )
db:progress_handler( 0, nil )

local traced, profiled = {}, {}
db:trace( function( u, sql ) traced[#traced + 1] = u .. sql end, "T:" )
db:profile( function( u, sql, ns ) profiled[#profiled + 1] = type( ns ) == "number" and ns >= 0 and sql end )
db:exec( "SELECT 1; SELECT 2" )
db:trace( nil )
db:profile( nil )
db:exec( "SELECT 3" )
show( "trace", table.concat( traced, " | " ) )
show( "profile", table.concat( profiled, " | " ) )

-- Busy handler: a second connection waits on a lock the first holds.
local path = docs .. "/busy.db"
os.remove( path )
local first = sqlite3.open( path )
first:exec( "CREATE TABLE b ( x ); BEGIN EXCLUSIVE; INSERT INTO b VALUES ( 1 )" )
local second = sqlite3.open( path )
local tries = {}
second:busy_handler( function( u, n ) tries[#tries + 1] = n; return n < u end, 2 )
show( "busy", second:exec( "SELECT * FROM b" ) == sqlite3.BUSY, table.concat( tries, "," ) )
first:exec( "COMMIT" )
second:busy_handler( nil )

-- Write-ahead log
local walPages
first:exec( "PRAGMA journal_mode = WAL" )
first:wal_hook( function( u, dbname, pages ) walPages = u .. dbname .. ":" .. tostring( pages > 0 ) end, "wal " )
first:exec( "INSERT INTO b VALUES ( 2 )" )
show( "wal_hook", walPages )
show( "wal_checkpoint", first:wal_checkpoint() )
first:close()
second:close()

-- Callbacks that close their own database or finalize their own statement are refused.
local closer = sqlite3.open_memory()
closer:create_function( "closeme", 0, function( ctx ) closer:close() end )
show( "close inside callback", closer:exec( "SELECT closeme()" ), closer:errmsg():match( "cannot close" ) ~= nil, closer:isopen() )
local stmt
closer:create_function( "finalizeme", 0, function( ctx ) stmt:finalize() end )
stmt = closer:prepare( "SELECT finalizeme()" )
show( "finalize inside its step", stmt:step() == sqlite3.ERROR, stmt:isopen() )
stmt:finalize()
-- db:exec's row callback, and the body of every row loop over the connection's statements
-- (directly or in a function it calls), may not close the connection or its loop's
-- statement; each loop runs to its end. A loop left with break no longer holds it.
closer:exec( "CREATE TABLE t ( n ); INSERT INTO t VALUES ( 1 ); INSERT INTO t VALUES ( 2 )" )
local refusals, rows = {}, 0
local function try( f, ... )
	local ok, message = pcall( f, ... )
	refusals[#refusals + 1] = ok and "closed" or tostring( message ):match( "cannot close" )
end
show( "close inside exec callback", closer:exec( "SELECT n FROM t", function() try( closer.close, closer ) return 0 end ),
	table.concat( refusals, "," ), closer:isopen() )
local loopStmt = closer:prepare( "SELECT n FROM t" )
local loops = {
	nrows = function() return closer:nrows( "SELECT n FROM t" ) end,
	rows = function() return closer:rows( "SELECT n FROM t" ) end,
	urows = function() return closer:urows( "SELECT n FROM t" ) end,
	["stmt:nrows"] = function() return loopStmt:nrows() end,
}
for _, name in ipairs( { "nrows", "rows", "urows", "stmt:nrows" } ) do
	refusals, rows = {}, 0
	local function nested() try( closer.close, closer ) end
	for row in loops[name]() do
		rows = rows + 1
		try( closer.close, closer )
		nested()
		try( closer.close_vm, closer )
	end
	show( "close inside " .. name .. " loop", rows, table.concat( refusals, "," ), closer:isopen() )
end
show( "close_vm temponly inside stmt:nrows loop", ( function()
	for row in loopStmt:nrows() do return closer:close_vm( true ) end
end )(), loopStmt:isopen() )
loopStmt:finalize()
for row in closer:nrows( "SELECT n FROM t" ) do break end
show( "close after break", closer:close(), closer:isopen() )

-- Statement column information
db:exec( "CREATE TABLE typed ( id INTEGER PRIMARY KEY, name TEXT, weight REAL, data BLOB )" )
local st = db:prepare( "SELECT id, name, weight, data, 1 + 1 AS sum FROM typed" )
show( "get_type", st:get_type( 0 ), st:get_type( 1 ), st:get_type( 4 ) )
show( "get_types", table.concat( st:get_types(), "," ) )
show( "get_utypes", st:get_utypes() )
local named = st:get_named_types()
show( "get_named_types", named.id, named.name, named.weight, named.data, named.sum )
show( "get_unames", st:get_unames() )
show( "get_uname", st:get_uname( 1 ) )
-- The older names of the same functions.
show( "inames itypes", table.concat( st:inames(), "," ), table.concat( st:itypes(), "," ) )
local oldNamed = st:type()
show( "type", oldNamed.id, oldNamed.name, oldNamed.sum )
st:finalize()
db:exec( "INSERT INTO typed ( name, weight ) VALUES ( 'w', 2.5 )" )
st = db:prepare( "SELECT name, weight FROM typed WHERE name = 'w'" )
st:step()
local row = st:data()
show( "idata data", table.concat( st:idata(), "," ), row.name, row.weight )
st:finalize()
db:exec( "DELETE FROM typed" )
local ins = db:prepare( "INSERT INTO typed ( name ) VALUES ( 'x' )" )
ins:step()
show( "stmt last_insert_rowid", ins:last_insert_rowid(), db:last_insert_rowid() )
ins:finalize()

-- close_vm: only the iterators' statements with temponly
local keepStmt = db:prepare( "SELECT 1" )
for _ in db:nrows( "SELECT 1 UNION ALL SELECT 2" ) do break end
show( "close_vm temp", db:close_vm( true ), keepStmt:isopen() )
show( "close_vm all", db:close_vm(), keepStmt:isopen() )

-- Backups
local copy = sqlite3.open_memory()
local backup = sqlite3.backup_init( copy, "main", db, "main" )
show( "backup step", backup:step( 1 ), backup:remaining() >= 0, backup:pagecount() > 0 )
show( "backup rest", backup:step( -1 ) == sqlite3.DONE, backup:remaining() )
show( "backup finish", backup:finish(), pcall( backup.step, backup ) )
for c in copy:urows( "SELECT count(*) FROM typed" ) do show( "backed up rows", c ) end
show( "backup of a missing database", sqlite3.backup_init( copy, "main", db, "nothere" ) )
local pending = sqlite3.backup_init( copy, "main", db, "main" )
db:close()
show( "backup after close", pcall( pending.step, pending ) )
copy:close()

-- Blobs
local bdb = sqlite3.open_memory()
bdb:exec( "CREATE TABLE blobs ( id INTEGER PRIMARY KEY, b BLOB ); INSERT INTO blobs VALUES ( 1, zeroblob( 5 ) ); INSERT INTO blobs VALUES ( 2, x'414243' )" )
local blob = bdb:blob_open( "blobs", "b", 1, true )
show( "blob bytes", blob:bytes() )
show( "blob write", blob:write( "xyz", 1 ) )
show( "blob read", ( blob:read( 5 ):gsub( "%z", "0" ) ) )
show( "blob outside", pcall( blob.read, blob, 6 ) )
show( "blob write outside", pcall( blob.write, blob, "toolong", 0 ) )
show( "blob reopen", blob:reopen( 2 ), blob:read( 3 ), blob:bytes() )
show( "blob close", blob:close(), pcall( blob.bytes, blob ) )
show( "blob missing row", bdb:blob_open( "blobs", "b", 99 ) )
local ro2 = bdb:blob_open( "blobs", "b", 1 )
show( "read-only blob write", ro2:write( "q" ) == sqlite3.READONLY )
bdb:close()
show( "blob after close", pcall( ro2.read, ro2, 1 ) )

-- open_ptr answers the open connection behind a pointer get_ptr gave out, and nothing else.
local db = sqlite3.open_memory()
db:exec( "CREATE TABLE shared ( v ); INSERT INTO shared VALUES ( 'seen' )" )
local again = sqlite3.open_ptr( db:get_ptr() )
local seen
for v in again:urows( "SELECT v FROM shared" ) do seen = v end
show( "open_ptr given", again == db, seen )
local other = sqlite3.open_memory()
local otherPtr = other:get_ptr()
other:close()
show( "open_ptr closed", sqlite3.open_ptr( otherPtr ) )
show( "open_ptr foreign", sqlite3.open_ptr( display.HiddenStatusBar ) )
db:close()
