// Lua reads and writes of plug-in objects' properties, bracketed by the plug-in's
// callbacks (ids 5 and 6), run by lumora with the callbacks' log.
#include "ObjectGame.h"

namespace
{

class ObjectProperties : public ObjectGame
{
};

// Each rectangle is built at 10, 20 with a size of 30 x 40, so a read that nobody answers for
// gives 10 for x and 20 for y, and a different value shows which step supplied it. The key foo,
// which the object does not know, lands in the Lua table, where rawget finds it.
TEST_F( ObjectProperties, ReadsAndWritesFollowTheirRecords )
{
	// A before callback that returns 1 ends the access: first.x answers mine with no after line,
	// and kept.y stays 20 despite the write of 7. With alwaysContinue the engine's own step and
	// the after callback still run, so both.x reaches count=2 and again.y becomes 8. Lua keeps the
	// first of an index function's results, hence mine and not 10.
	ProgramRunner::Result r = RunGame( R"(
		local function rect( name, methods ) return select( 3, o.push( "Rect", name, methods, 10, 20, 30, 40 ) ) end
		local plain = rect( "plain", { { id = 7 } } )
		plain.x = 15
		plain.foo = 1
		print( "plain", plain.x, plain.width, rawget( plain, "foo" ), plain.foo )

		local late = rect( "late", { { id = 6, after = { key = "foo", push = { "plug" }, result = 1 } } } )
		print( "late", late.foo, late.x )

		local first = rect( "first", { { id = 6, before = { key = "x", push = { "mine" }, result = 1 }, after = true } } )
		print( "first", first.x )
		local both = rect( "both", { { id = 6, alwaysContinue = 1, before = { key = "x", push = { "mine" }, result = 1 },
			after = true } } )
		print( "both", both.x )
		local empty = rect( "empty", { { id = 6, continueOnlyIfPushed = 1, before = true, after = true } } )
		print( "empty", empty.x, type( empty.addEventListener ) )
		print( "index", first[1] )

		local raw = rect( "raw", { { id = 5, skipBase = 1 } } )
		raw.x = 5
		print( "raw", raw.x, rawget( raw, "x" ) )
		local kept = rect( "kept", { { id = 5, before = { key = "y", result = 1 }, after = true } } )
		kept.y = 7
		print( "kept", kept.y, rawget( kept, "y" ) )
		local again = rect( "again", { { id = 5, alwaysContinue = 1, before = { result = 1 }, after = true } } )
		again.y = 8
		print( "again", again.y, rawget( again, "y" ) )
	)" );
	ASSERT_EQ( 0, r.status ) << r.err;
	// In these lines count is the number of results pushed so far and top is that count plus 2.
	// Callback lines precede the script's line for the same read because print's arguments are
	// evaluated first. With continueOnlyIfPushed and nothing pushed, x ends as nil while
	// addEventListener is still found; a numeric key is logged as (null).
	EXPECT_EQ(
		"plain\t15\t30\t1\t1\n"
		"late 6 after key=foo count=0 top=2 ud=late live=1\n"
		"late 6 after key=x count=1 top=3 ud=late live=1\n"
		"late\tplug\t10\n"
		"first 6 before key=x count=0 top=2 ud=first live=1\n"
		"first\tmine\n"
		"both 6 before key=x count=0 top=2 ud=both live=1\n"
		"both 6 after key=x count=2 top=4 ud=both live=1\n"
		"both\tmine\n"
		"empty 6 before key=x count=0 top=2 ud=empty live=1\n"
		"empty 6 before key=addEventListener count=0 top=2 ud=empty live=1\n"
		"empty\tnil\tfunction\n"
		"first 6 before key=(null) count=0 top=2 ud=first live=1\n"
		"first 6 after key=(null) count=0 top=2 ud=first live=1\n"
		"index\tnil\n"
		"raw\t5\t5\n"
		"kept 5 before key=y value=7 result=0 ud=kept live=1\n"
		"kept\t20\tnil\n"
		"again 5 before key=y value=8 result=0 ud=again live=1\n"
		"again 5 after key=y value=8 result=1 ud=again live=1\n"
		"again\t8\tnil\n",
		r.out );
}

TEST_F( ObjectProperties, KindsPhysicsListingsAndScopes )
{
	// The raising record fails inside its before callback, under pcall, and scoped.y is read
	// afterwards: its handles must behave as they did for scoped.x, which shows that the error
	// left no scope open behind it.
	ProgramRunner::Result r = RunGame( R"(
		local t = { track = true }
		local _, _, line = o.push( "Line", "line", { { id = 7 } }, 0, 0, 10, 10 )
		line.strokeWidth = 3
		print( "line", line.strokeWidth, type( line.append ) )
		local _, _, snap = o.push( "Snapshot", "snap", { { id = 7 } }, 20, 20 )
		snap.clearColor = { 1, 0, 0 }
		print( "snapshot", snap.group, type( rawget( snap, "clearColor" ) ), snap.width )

		local physics = require( "physics" )
		physics.start()
		local _, _, body = o.push( "Rect", "body", { { id = 5, before = true } }, 100, 100, 20, 20 )
		physics.addBody( body, "static" )
		body.isSensor = true
		print( "body written" )
		local _, _, read = o.push( "Rect", "read", { { id = 6, before = { key = "bodyType" } } }, 100, 200, 20, 20 )
		physics.addBody( read, "static" )
		print( "body", read.bodyType )

		local _, _, listed = o.push( "Rect", "listed", { { id = 6, before = true } }, 0, 0, 10, 10 )
		local _ = listed._properties
		print( "listed" )

		local _, _, scoped = o.push( "Rect", "scoped", { { id = 6, before = t, after = t } }, 0, 0, 10, 10 )
		local _ = scoped.x
		local _, _, raising = o.push( "Rect", "raising", { { id = 6,
			before = { track = true, call = function() error( "refused" ) end }, after = t } }, 0, 0, 10, 10 )
		print( "raised", pcall( function() return raising.x end ) )
		local _ = scoped.y
	)" );
	ASSERT_EQ( 0, r.status ) << r.err;
	// The snapshot's clearColor ends up as an ordinary field of its Lua table. The 28 in the
	// raised message is a line number of main.lua, so adding or removing a script line above the
	// error call changes this expectation.
	EXPECT_EQ(
		"line\t3\tfunction\n"
		"snapshot\tnil\ttable\t20\n"
		"body written\n" // the body's own keys are offered to its extension table first
		"read 6 before key=bodyType count=0 top=2 ud=read live=1\n"
		"body\tstatic\n"
		"listed 6 before key=_properties count=0 top=2 ud=listed live=1\n"
		"listed\n"
		"scoped 6 before key=x count=0 top=2 ud=scoped live=1 same=0 old=0\n"
		"scoped 6 after key=x count=1 top=3 ud=scoped live=1 same=0 old=0\n"
		"raising 6 before key=x count=0 top=2 ud=raising live=1 same=0 old=0\n"
		"raised\tfalse\tmain.lua:28: refused\n"
		"scoped 6 before key=y count=0 top=2 ud=scoped live=1 same=0 old=0\n"
		"scoped 6 after key=y count=1 top=3 ud=scoped live=1 same=0 old=0\n",
		r.out );
}

} // namespace
