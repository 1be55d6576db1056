-- A database in the documents directory: the first run makes a table and stores rows with
-- bound values, the second run (same sandbox) reads them back. Each run also checks the
-- module's calls on a database in memory.
local sqlite3 = require "sqlite3"

local binary = {}
for b = 1, 255 do binary[#binary + 1] = string.char( b ) end
binary = table.concat( binary )

local rows = {
	{ name = "plain", note = "hello" },
	{ name = "quotes", note = "it's \"quoted\"; DROP TABLE records; --" },
	{ name = "binary", note = binary },
	{ name = "number", note = 42.5 },
}

local path = system.pathForFile( "records.db", system.DocumentsDirectory )
local db = assert( sqlite3.open( path ) )
local exists = false
for row in db:nrows( "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name = 'records'" ) do
	exists = row.n == 1
end

if not exists then
	print( "create", db:exec( "CREATE TABLE records ( id INTEGER PRIMARY KEY, name TEXT, note )" ) == sqlite3.OK )
	local insert = db:prepare( "INSERT INTO records ( name, note ) VALUES ( ?, ? )" )
	for _, r in ipairs( rows ) do
		insert:bind_values( r.name, r.note )
		print( "insert", r.name, insert:step() == sqlite3.DONE, db:last_insert_rowid(), db:changes() )
		insert:reset()
	end
	print( "finalize", insert:finalize() == sqlite3.OK )
	local named = db:prepare( "INSERT INTO records ( name, note ) VALUES ( :name, $note )" )
	named:bind_names( { name = "named", note = "by name" } )
	print( "bind_names", named:step() == sqlite3.DONE )
	named:finalize()
else
	local byName = {}
	for row in db:nrows( "SELECT id, name, note FROM records ORDER BY id" ) do
		byName[row.name] = row
		print( "row", row.id, row.name, type( row.note ), #tostring( row.note ) )
	end
	for _, r in ipairs( rows ) do
		print( "same", r.name, byName[r.name].note == r.note )
	end
	print( "named", byName.named.note )
	-- The quoted text was data: the table is still there.
	for n in db:urows( "SELECT count(*) FROM records" ) do print( "count", n ) end
end
print( "close", db:close() == sqlite3.OK, db:isopen() )

-- In memory.
local mem = sqlite3.open_memory()
mem:exec( "CREATE TABLE t ( k TEXT, v INTEGER ); INSERT INTO t VALUES ( 'a', 1 ); INSERT INTO t VALUES ( 'b', 2 ); INSERT INTO t VALUES ( 'c', NULL )" )
local seen = {}
local rc = mem:exec( "SELECT k, v FROM t ORDER BY k", function( udata, cols, values, names )
	seen[#seen + 1] = udata .. ":" .. cols .. ":" .. names[1] .. names[2] .. "=" .. values[1] .. tostring( values[2] )
	return 0
end, "u" )
print( "exec", rc == sqlite3.OK, table.concat( seen, " " ) )
local calls = 0
rc = mem:exec( "SELECT k FROM t", function() calls = calls + 1; return 1 end )
print( "exec abort", rc == sqlite3.ABORT, calls )
print( "exec callback error", pcall( mem.exec, mem, "SELECT k FROM t", function() error( "stop here", 0 ) end ) )
print( "exec bad sql", mem:exec( "SELEC nothing" ) == sqlite3.ERROR, mem:errcode() == sqlite3.ERROR, mem:errmsg() )

for a, b in mem:rows( "SELECT k, v FROM t WHERE v IS NOT NULL ORDER BY k" ) do print( "rows", a[1], a[2], b ) end
for k, v in mem:urows( "SELECT k, v FROM t ORDER BY k" ) do print( "urows", k, v ) end

local stmt = mem:prepare( "SELECT k, v FROM t WHERE v >= ? ORDER BY v" )
print( "bind count", stmt:bind_parameter_count(), stmt:columns() )
print( "bind_values wrong count", pcall( stmt.bind_values, stmt, 1, 2 ) )
stmt:bind_values( 2 )
print( "step", stmt:step() == sqlite3.ROW, stmt:get_value( 0 ), stmt:get_name( 1 ) )
local values, named = stmt:get_values(), stmt:get_named_values()
print( "values", values[1], values[2], named.k, named.v )
print( "step done", stmt:step() == sqlite3.DONE )
print( "reset", stmt:reset() == sqlite3.OK, stmt:bind( 1, 1 ) == sqlite3.OK, stmt:bind( 5, 1 ) == sqlite3.RANGE )
for row in stmt:nrows() do print( "stmt nrows", row.k, row.v ) end
print( "bind a table", pcall( stmt.bind, stmt, 1, {} ) )
print( "prepare bad", mem:prepare( "SELECT FROM" ) )

-- After close: errors, not crashes; the open iterator and statement are finished with it.
local open = mem:prepare( "SELECT k FROM t" )
local iterate, state = mem:nrows( "SELECT k FROM t" )
print( "close memory", mem:close() == sqlite3.OK, open:isopen() )
print( "closed db exec", pcall( mem.exec, mem, "SELECT 1" ) )
print( "closed db prepare", pcall( mem.prepare, mem, "SELECT 1" ) )
print( "closed statement step", pcall( open.step, open ) )
print( "closed statement bind", pcall( open.bind_values, open ) )
print( "closed iterator", pcall( iterate, state ) )
print( "finalize twice", open:finalize() == sqlite3.OK, stmt:finalize() == sqlite3.OK )
print( "close twice", mem:close() == sqlite3.OK )

-- A callback may not close its own database: the close raises, the database stays open.
local other = sqlite3.open_memory()
other:exec( "CREATE TABLE t ( k ); INSERT INTO t VALUES ( 1 ); INSERT INTO t VALUES ( 2 )" )
print( "closed in callback", pcall( other.exec, other, "SELECT k FROM t", function() other:close() return 0 end ) )
print( "after callback close", other:isopen() )

-- Left open: collected without being closed.
local lost = sqlite3.open_memory()
lost:prepare( "SELECT 1" )
lost = nil
collectgarbage( "collect" )
print( "collected" )

print( "codes", sqlite3.OK, sqlite3.ERROR, sqlite3.ROW, sqlite3.DONE, sqlite3.ABORT, sqlite3.CONSTRAINT )
print( "open missing folder", sqlite3.open( system.pathForFile( "no/such/folder/x.db", system.DocumentsDirectory ) ) )
