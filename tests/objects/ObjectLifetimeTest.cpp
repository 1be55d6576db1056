// Hit testing, culling, stage and hierarchy notices, messages, the handle functions and
// finalization of plug-in objects, run by lumora with the callbacks' log.
#include "FrameProbe.h"
#include "ObjectGame.h"

namespace
{

// The games here push objects whose callbacks log when they run, then move, remove, tap or collect
// them, and the tests compare that log, mixed with the game's own prints, with an expected order.
// RunGame runs a game alone, while RunScripted adds a fixed size and a script of input.
// ObjectFrames builds on the same fixture but compares the pixels of captured frames. Removal and
// finalization are separate steps: removeSelf sends its notices at once, and the finalize callback
// waits until the orphaned object is collected.
class ObjectLifetime : public ObjectGame
{
	protected:
		// The script gives its taps as coordinates, so the size is set to 320x480 here and does
		// not depend on a default.
		ProgramRunner::Result RunScripted( const std::string& main, int frames, const std::string& script )
		{
			// The script has to be on disk before the program starts. It lies beside the game
			// folder, not inside it.
			ProgramRunner::WriteText( Path( "script.jsonl" ), script );
			return RunGame( main, frames, { "--size", "320x480", "--script", Path( "script.jsonl" ) } );
		}
};

// The removal happens in the second of three frames, and the third frame's line shows that
// finalization was over before that frame began.
TEST_F( ObjectLifetime, ALifeFromCreationToFinalization )
{
	ProgramRunner::Result r = RunGame( R"(
		local life = { { id = 14, callback = true }, { id = 8, before = true }, { id = 19, before = true },
			{ id = 16, before = true }, { id = 9, before = true }, { id = 7, callback = true } }
		local _, _, rect = o.push( "Rect", "life", life, 10, 20, 30, 40 )
		rect:addEventListener( "finalize", function() print( "finalize event" ) end )
		local frame = 0
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			print( "frame", frame )
			if frame == 2 then rect:removeSelf() print( "removed" ) end
		end )
	)", 3 );
	ASSERT_EQ( 0, r.status ) << r.err;
	// At 8 the parent already counts the new child (parent-children=1), and at 16 it no longer
	// does (0). 16 and 9 run inside removeSelf and so stand above "removed". 7 comes later, and
	// the Lua "finalize" listener runs after it.
	EXPECT_EQ(
		"life 14 call ud=life live=1\n"
		"life 8 before L=1 parent=1 parent-children=1 same-parent=0 ud=life live=1\n"
		"life 19 before 10 20 ud=life live=1\n"
		"frame\t1\n"
		"frame\t2\n"
		"life 16 before L=1 parent=1 parent-children=0 same-parent=0 ud=life live=1\n"
		"life 9 before ud=life live=1\n"
		"removed\n"
		"life 7 call ud=life live=1\n"
		"finalize event\n"
		"frame\t3\n",
		r.out );
}

TEST_F( ObjectLifetime, StageNoticesOfTheOffScreenTestRemovalAndReturn )
{
	// blind is the same table as notices, not a copy. mover still has only four methods because
	// its stream was built during its push, before method 2 was added, so the order of these
	// statements matters.
	ProgramRunner::Result r = RunGame( R"(
		local notices = { { id = 9, before = true }, { id = 21, before = true }, { id = 8, before = true },
			{ id = 16, before = true } }
		local _, _, mover = o.push( "Rect", "mover", notices, 100, 100, 20, 20 )
		local blind = notices
		blind[#blind + 1] = { id = 2, before = true }
		local _, _, uncull = o.push( "Rect", "uncull", blind, 100, 200, 20, 20 )
		local g1, g2 = display.newGroup(), display.newGroup()
		local steps = {
			function() mover.x, uncull.x = -500, -500 end,
			function() mover.x, uncull.x = 100, 100 end,
			function() mover.x, uncull.x = -500, -500 end,
			function() mover.x, uncull.x = 100, 100 end,
			function() mover.x = -500 end,
			function() mover:removeSelf() print( "removed" ) g1:insert( mover ) end,
			function() g2:insert( mover ) end,
		}
		local frame = 0
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			if steps[frame] then print( "step", frame ) steps[frame]() end
		end )
	)", 8 );
	ASSERT_EQ( 0, r.status ) << r.err;
	// Method 2 is asked once in each of the seven frames with a step, also when uncull itself did
	// not move. The eighth frame changes nothing and asks nothing.
	const std::string culled = "uncull 2 before slot=0 ud=uncull live=1\n"; // and nothing else for it
	// Each change of mover's visibility gives one notice, 9 on leaving and 21 on return, while
	// uncull has the same two methods and gets neither. In step 6 mover is already off screen and
	// had its 9 in step 5, yet the removal sends 9 again, after 16. Inserting it into g1 then
	// brings 21 but no 8. parent-children=3 counts what is left on the stage: uncull, g1 and g2.
	EXPECT_EQ(
		"mover 8 before L=1 parent=1 parent-children=1 same-parent=0 ud=mover live=1\n"
		"uncull 8 before L=1 parent=1 parent-children=2 same-parent=0 ud=uncull live=1\n"
		"step\t1\nmover 9 before ud=mover live=1\n" + culled +
		"step\t2\nmover 21 before ud=mover live=1\n" + culled +
		"step\t3\nmover 9 before ud=mover live=1\n" + culled +
		"step\t4\nmover 21 before ud=mover live=1\n" + culled +
		"step\t5\nmover 9 before ud=mover live=1\n" + culled +
		"step\t6\n"
		"mover 16 before L=1 parent=1 parent-children=3 same-parent=0 ud=mover live=1\n"
		"mover 9 before ud=mover live=1\n"
		"removed\n"
		"mover 21 before ud=mover live=1\n" + culled +
		"step\t7\n" + culled, // moving between groups: neither 8 nor 16
		r.out );
}

// The third tap is 16 to the right of and 16 below the centre of round. 16 * 16 + 16 * 16 = 512 is
// more than 20 * 20 = 400, so it misses the circle but lies within its 40 by 40 square, and the
// callback's result of 1 makes it a hit. The fourth tap has the same offset from plain, which has
// no such callback, and goes to Runtime.
TEST_F( ObjectLifetime, HitTestingFollowsTheRecords )
{
	// top covers below exactly. Its skipBase leaves out the engine's answer and its callback
	// supplies no result, so the tap goes through to below. The object listeners return true,
	// which keeps a handled tap from reaching the Runtime listener.
	ProgramRunner::Result r = RunScripted( R"(
		local function listen( obj, name )
			obj:addEventListener( "tap", function( e ) print( name .. " tap", e.x, e.y ) return true end )
		end
		Runtime:addEventListener( "tap", function() print( "runtime tap" ) end )
		listen( display.newRect( 100, 100, 60, 60 ), "below" )
		local _, _, top = o.push( "Rect", "top", { { id = 3, skipBase = 1, after = true } }, 100, 100, 60, 60 )
		listen( top, "top" )
		local _, _, alone = o.push( "Rect", "alone", { { id = 3, skipBase = 1, after = true } }, 100, 300, 60, 60 )
		listen( alone, "alone" )
		local _, _, round = o.push( "Circle", "round", { { id = 13, skipBase = 1, after = { result = 1 } } }, 250, 100, 20 )
		listen( round, "round" )
		local _, _, plain = o.push( "Circle", "plain", { { id = 14 } }, 250, 200, 20 )
		listen( plain, "plain" )
	)", 4,
		"{\"frame\":2,\"type\":\"tap\",\"x\":100,\"y\":100,\"count\":1}\n"
		"{\"frame\":2,\"type\":\"tap\",\"x\":100,\"y\":300,\"count\":1}\n"
		"{\"frame\":3,\"type\":\"tap\",\"x\":266,\"y\":116,\"count\":1}\n"
		"{\"frame\":3,\"type\":\"tap\",\"x\":266,\"y\":216,\"count\":1}\n" );
	ASSERT_EQ( 0, r.status ) << r.err;
	// Every tap asks each candidate whether it takes part; top and alone never do.
	const std::string asked = "top 3 after slot=0 ud=top live=1\nalone 3 after slot=0 ud=alone live=1\n";
	// The two questions are logged even for the taps far away from both rectangles, so they are
	// put before any position is compared.
	EXPECT_EQ(
		asked + "below tap\t100\t100\n" +
		asked + "runtime tap\n" +
		asked + "round 13 after 266 116 slot=0 ud=round live=1\nround tap\t266\t116\n" + // outside the circle
		asked + "runtime tap\n", // the engine's circle answers for itself
		r.out );
}

// The callbacks run once before and once after the engine's own step, and track makes the log
// compare the parent handle of the second call with that of the first.
TEST_F( ObjectLifetime, ParentHandlesOfAddedToParent )
{
	ProgramRunner::Result r = RunGame( R"(
		local t = { track = true }
		local g = display.newGroup()
		o.push( "Rect", "open", { { id = 8, before = t, after = t } }, g, 0, 0, 10, 10 )
		o.push( "Rect", "closing", { { id = 8, before = t, after = t, close = 1 } }, g, 0, 0, 10, 10 )
	)", 1 );
	ASSERT_EQ( 0, r.status ) << r.err;
	// While the handles stay open, the second call sees the same parent handle (same=1), and the
	// one kept from the first call still works (old=1). With close = 1 the first handle ends
	// between the two calls, so the second call gets a different one and the kept one no longer
	// answers. closing reports 2 children because open is already in g.
	EXPECT_EQ(
		"open 8 before L=1 parent=1 parent-children=1 same-parent=0 ud=open live=1 same=0 old=0\n"
		"open 8 after L=1 parent=1 parent-children=1 same-parent=1 ud=open live=1 same=1 old=1\n"
		"closing 8 before L=1 parent=1 parent-children=2 same-parent=0 ud=closing live=1 same=0 old=0\n"
		"closing 8 after L=1 parent=1 parent-children=2 same-parent=0 ud=closing live=1 same=0 old=0\n",
		r.out );
}

// The message probes send from inside method 15. own receives its message in method 4 but has
// messaged-live=0, while current sets useCurrentScope and gets 1. For full the send is reported
// (sent=1), but no 4 line follows. The child of engine has no plug-in methods, so nothing of it is
// logged.
TEST_F( ObjectLifetime, MessagesAndQueries )
{
	// prepare puts the probe into method 15, which runs only after main.lua has ended. That is why
	// engine and tree can be given their children after the push and the probes still find them.
	ProgramRunner::Result r = RunGame( R"(
		print( "outside", o.outside() )
		local function prepare( probe, extra )
			local list = { { id = 15, before = { probe = probe } } }
			for _, m in ipairs( extra or {} ) do list[#list + 1] = m end
			return list
		end
		o.push( "Group", "own", prepare( "message", { { id = 4, callback = true } } ) )
		o.push( "Group", "current", prepare( "message", { { id = 4, callback = true, useCurrentScope = 1 } } ) )
		o.push( "Group", "full", prepare( "message-full", { { id = 4, callback = true, useCurrentScope = 1 } } ) )
		local _, _, engine = o.push( "Group", "engine", prepare( "message-child" ) )
		engine:insert( display.newRect( 0, 0, 5, 5 ) )

		o.push( "Rect", "slots", prepare( "slots" ), 0, 0, 5, 5 )
		local parent = display.newGroup()
		parent:insert( display.newRect( 0, 0, 5, 5 ) )
		o.push( "Rect", "parent", prepare( "parent", { { id = 14, callback = { probe = "parent" } } } ), parent, 0, 0, 5, 5 )
		local snapshot = display.newSnapshot( 100, 100 )
		o.push( "Rect", "snapped", prepare( "parent" ), snapshot.group, 0, 0, 5, 5 )
		o.push( "Rect", "nested", { { id = 20, before = { probe = "reserve", result = 1 } },
			{ id = 10, before = { probe = "outer" } } }, 0, 0, 5, 5 )
		local _, _, tree = o.push( "Group", "tree", prepare( "children" ) )
		tree:insert( display.newCircle( 0, 0, 5 ) )
		local inner = display.newGroup()
		inner:insert( display.newRect( 0, 0, 5, 5 ) )
		tree:insert( inner )
	)", 1 );
	ASSERT_EQ( 0, r.status ) << r.err;
	// A 15 line holds its probe's results and is written after the probe, so a 4 line caused by a
	// message stands above it. At creation the parent is reported but not live (parent-live=0); by
	// method 15 it is live and has 2 children. Children are counted from 0: tree has two, so the
	// indexes -1 and 2 give -1, while the circle gives 0 and the inner group 1.
	EXPECT_EQ(
		"outside\t0\t0\t0\t0\t0\t0\n"
		"parent 14 call ud=parent live=1 got=1 parent-live=0 parent-children=0 grandparent-got=0 grandparent-live=0\n"
		"nested 20 before m=0,0 slot=0 ud=nested live=1 reserved=1\n"
		"nested 10 before m=inf,0,1,0 ud=nested live=1 outer-slot=0\n"
		"own 4 call 1 2 3 ud=own live=1\n"
		"own 15 before ud=own live=1 sent=1 messaged-live=0\n"
		"current 4 call 1 2 3 ud=current live=1\n"
		"current 15 before ud=current live=1 sent=1 messaged-live=1\n"
		"full 15 before ud=full live=1 sent=1 messaged=0\n"
		"engine 15 before ud=engine live=1 sent=1 messaged-live=0\n"
		"slots 15 before ud=slots live=1 slots=7\n"
		"parent 15 before ud=parent live=1 got=1 parent-live=1 parent-children=2 grandparent-got=1 grandparent-live=1\n"
		"snapped 15 before ud=snapped live=1 got=1 parent-live=1 parent-children=1 grandparent-got=1 grandparent-live=0\n"
		"tree 15 before ud=tree live=1 children=2 child-1=-1 child0=0 child1=1 child2=-1\n",
		r.out );
}

// The number in a 22 line tells a new child from a moved one and is no count: it is 1 for c and
// again 1 for d, and 0 when d only changes its place in A.
TEST_F( ObjectLifetime, GroupsReportTheirChildren )
{
	// Inserting d at the place it already has changes nothing and logs nothing. By the last line A
	// has lost both its children, so remove( 5 ) finds none and returns nil without a 23.
	ProgramRunner::Result r = RunGame( R"(
		local changes = { { id = 22, before = true, after = true }, { id = 23, before = true, after = true } }
		local _, _, a = o.push( "Group", "A", changes )
		local _, _, b = o.push( "Group", "B", changes )
		local _, _, box = o.push( "Container", "box", changes, 50, 50 )
		local child = { { id = 16, before = true }, { id = 9, before = true }, { id = 21, before = true } }
		print( "create" )
		local _, _, c = o.push( "Rect", "c", child, a, 0, 0, 5, 5 )
		local d = display.newRect( a, 0, 0, 5, 5 )
		print( "reorder" )
		a:insert( 1, d )
		print( "same place" )
		a:insert( 1, d )
		print( "move" )
		b:insert( c )
		print( "remove" )
		c:removeSelf()
		print( "return" )
		b:insert( c )
		print( "container" )
		box:insert( d )
		d:removeSelf()
		print( "out of range", a:remove( 5 ) )
	)", 1 );
	ASSERT_EQ( 0, r.status ) << r.err;
	const std::string aInserted = "A 22 before 1 ud=A live=1\nA 22 after 1 ud=A live=1\n";
	// When c changes groups, the old group hears of it first (A 23), then the new one (B 22), and
	// c itself hears nothing. On removal the group's lines come before the child's 16 and 9, and B
	// is already empty at 16. On return the group's 22 lines come before the child's 21.
	EXPECT_EQ(
		"create\n" + aInserted + aInserted +
		"reorder\nA 22 before 0 ud=A live=1\nA 22 after 0 ud=A live=1\n"
		"same place\n"
		"move\nA 23 before ud=A live=1\nA 23 after ud=A live=1\nB 22 before 1 ud=B live=1\nB 22 after 1 ud=B live=1\n"
		"remove\nB 23 before ud=B live=1\nB 23 after ud=B live=1\n"
		"c 16 before L=1 parent=1 parent-children=0 same-parent=0 ud=c live=1\nc 9 before ud=c live=1\n"
		"return\nB 22 before 1 ud=B live=1\nB 22 after 1 ud=B live=1\nc 21 before ud=c live=1\n"
		"container\nA 23 before ud=A live=1\nA 23 after ud=A live=1\n" // d left A; the container says nothing
		"out of range\tnil\n",
		r.out );
}

TEST_F( ObjectLifetime, FinalizationIsTheLastTheCallbacksHear )
{
	// The three differ in their finalize callback: read's only logs, freed's also frees its user
	// data, and raising's raises an error. They are removed in the order they were made but
	// finalized in reverse.
	ProgramRunner::Result r = RunGame( R"(
		local _, _, read = o.push( "Rect", "read", { { id = 6, before = { key = "x" } }, { id = 7, callback = true } },
			10, 20, 5, 5 )
		read:addEventListener( "finalize", function() print( "listener reads", read.x ) end )
		local _, _, freed = o.push( "Rect", "freed", { { id = 7, callback = { free = true } } }, 0, 0, 5, 5 )
		local _, _, raising = o.push( "Rect", "raising", { { id = 6, before = { key = "x" } },
			{ id = 7, callback = { call = function() error( "finalize failed" ) end } } }, 30, 40, 5, 5 )
		raising:addEventListener( "finalize", function() print( "raising finalized" ) end )
		print( "reads", read.x, raising.x )
		read:removeSelf()
		freed:removeSelf()
		raising:removeSelf()
		timer.performWithDelay( 1, function() print( "afterwards", raising.x, read.x ) end )
	)", 4 );
	// The error sets the exit status to 1 but does not stop the run: the timer's "afterwards" line
	// is still printed.
	EXPECT_EQ( 1, r.status ) << "the finalize callback's error went unhandled";
	EXPECT_EQ( std::string::npos, r.err.find( "AddressSanitizer" ) ) << r.err;
	// Adding a listener looks these keys up on the object, _setHasListener twice, and method 6
	// logs each lookup. The first line has no leading %1 because named puts the name there.
	const std::string listening = "6 before key=addEventListener count=0 top=2 ud=%1 live=1\n"
		"%1 6 before key=respondsToEvent count=0 top=2 ud=%1 live=1\n"
		"%1 6 before key=_setHasListener count=0 top=2 ud=%1 live=1\n"
		"%1 6 before key=_setHasListener count=0 top=2 ud=%1 live=1\n";
	// Fills a name into the template: for "read" the text starts with "read 6 before
	// key=addEventListener" and each line has ud=read.
	auto named = []( std::string text, const std::string& name )
	{
		// The search starts again from the front after each replacement and ends when no %1 is
		// left, so a name that itself held %1 would keep the loop going for ever.
		for ( size_t at; std::string::npos != ( at = text.find( "%1" ) ); ) { text.replace( at, 2, name ); }
		return name + " " + text;
	};
	// freed has no method 6, so its removeSelf is not logged. Once finalized, read and raising
	// answer nil for x, and method 6 is not called for that either.
	EXPECT_EQ(
		named( listening, "read" ) + named( listening, "raising" ) +
		"read 6 before key=x count=0 top=2 ud=read live=1\n"
		"raising 6 before key=x count=0 top=2 ud=raising live=1\n"
		"reads\t10\t30\n"
		"read 6 before key=removeSelf count=0 top=2 ud=read live=1\n"
		"raising 6 before key=removeSelf count=0 top=2 ud=raising live=1\n"
		// Orphans go from the last to the first; a raising callback is reported and the
		// object is finalized all the same.
		"raising 7 call ud=raising live=1\n"
		"lumora: ERROR: Runtime error\n"
		"lumora: main.lua:8: finalize failed\n"
		"lumora: stack traceback:\n"
		"lumora: \t[C]: in function 'error'\n"
		"lumora: \tmain.lua:8: in function <main.lua:8>\n"
		"lumora: \t[C]: ?\n"
		"raising finalized\n"
		"freed 7 call ud=freed live=1\n"
		"read 7 call ud=read live=1\n"
		"listener reads\t10\n" // the engine's answer: no property callback after the finalize callback
		"afterwards\tnil\tnil\n",
		r.out );
}

// Once its finalize callback has run (and freed the plug-in's user data) an object calls
// its plug-in no more: a Lua "finalize" listener that moves, scales, turns and re-inserts
// it, and the frames that then draw it, run the kind's own operations, also after the
// object's own stream was collected.
TEST_F( ObjectLifetime, NoCallbackAfterTheFinalizeCallback )
{
	// The finalize callback frees the user data, so a later callback would work on freed memory.
	// The frame listener changes g.x each time, which gives the frames a changed group to draw
	// after obj has been put into it.
	ProgramRunner::Result r = RunGame( R"(
		local g = display.newGroup()
		local methods = { { id = 1, before = true }, { id = 9, before = true }, { id = 16, before = true },
			{ id = 17, before = true }, { id = 18, before = true }, { id = 19, before = true }, { id = 20, after = true },
			{ id = 21, before = true }, { id = 7, callback = { free = true } } }
		local _, _, obj = o.push( "Rect", "obj", methods, 50, 50, 20, 20 )
		obj:addEventListener( "finalize", function()
			print( "finalize listener" )
			obj:translate( 5, 5 )
			obj:scale( 2, 2 )
			obj:rotate( 10 )
			g:insert( obj )
			obj.x = 100
		end )
		obj:removeSelf()
		local frame = 0
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			print( "frame", frame, g.numChildren )
			collectgarbage()
			g.x = frame
		end )
	)", 4 );
	EXPECT_EQ( 0, r.status ) << r.err;
	// A late callback could read freed user data and still log the expected text; in a build with
	// AddressSanitizer the report shows it.
	EXPECT_EQ( std::string::npos, r.err.find( "AddressSanitizer" ) ) << r.err;
	// The first frame prints 0 children because the print comes before collectgarbage, which
	// finalizes obj and runs the listener that inserts it into g. From the second frame on g has 1
	// child. The listener's moves and its insert log nothing, although the list has methods 17 to
	// 21.
	EXPECT_EQ(
		"obj 19 before 50 50 ud=obj live=1\n"
		"obj 16 before L=1 parent=1 parent-children=1 same-parent=0 ud=obj live=1\n"
		"obj 9 before ud=obj live=1\n"
		// main.lua runs in the first frame: what it removed is collected once that frame's
		// outermost scope (or the listener's collectgarbage) collects.
		"frame\t1\t0\n"
		"obj 7 call ud=obj live=1\n"
		"finalize listener\n"
		"frame\t2\t1\n"
		"frame\t3\t1\n"
		"frame\t4\t1\n",
		r.out );
}

// A creation that fails after the object was made (its AddedToParent raises, a callback
// of its placement raises, its parent is nested too deep), and a RemovedFromParent that
// raises, leave no object drawn: each goes to the collection, which finalizes it.
TEST_F( ObjectLifetime, FailedCreationsAndRemovalsAreFinalized )
{
	// The loop nests groups until an insert fails; 5000 rounds are enough to pass the limit of
	// 4096 levels. The group that did not fit is removed, or it would stay on the stage and
	// numChildren would be 2, not 1. deep then names the innermost group, where one more child is
	// too many.
	ProgramRunner::Result r = RunGame( R"(
		local function boom() error( "boom" ) end
		local function methods( hook )
			return { { id = 1, before = true }, hook, { id = 7, callback = true } }
		end
		print( "added", pcall( o.push, "Rect", "added", methods( { id = 8, before = { call = boom } } ), 10, 10, 20, 20 ) )
		print( "placed", pcall( o.push, "Rect", "placed", methods( { id = 19, before = { call = boom } } ), 10, 10, 20, 20 ) )
		local deep = display.newGroup()
		for i = 1, 5000 do
			local inner = display.newGroup()
			if not pcall( deep.insert, deep, inner ) then inner:removeSelf() break end
			deep = inner
		end
		print( "deep", pcall( o.push, "Rect", "deep", methods( { id = 14, callback = true } ), deep, 10, 10, 20, 20 ) )
		local _, _, removed = o.push( "Rect", "removed", methods( { id = 16, before = { call = boom } } ), 10, 10, 20, 20 )
		print( "removed", pcall( removed.removeSelf, removed ) )
		print( "children", display.getCurrentStage().numChildren )
		local frame = 0
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			print( "frame", frame )
			collectgarbage()
		end )
	)", 3 );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
	// deep logs its 14 before it fails, so the object exists before it is put into its parent. The
	// one child left on the stage is the outermost of the nested groups. The four orphans are
	// finalized from the last to the first: removed, deep, placed, added.
	EXPECT_EQ(
		"added 8 before L=1 parent=1 parent-children=1 same-parent=0 ud=added live=1\n"
		"added\tfalse\tmain.lua:3: boom\n"
		"placed 19 before 10 10 ud=placed live=1\n"
		"placed\tfalse\tmain.lua:3: boom\n"
		"deep 14 call ud=deep live=1\n"
		"deep\tfalse\tERROR: attempt to nest display objects more than 4096 levels deep\n"
		"removed 16 before L=1 parent=1 parent-children=1 same-parent=0 ud=removed live=1\n"
		"removed\tfalse\tmain.lua:3: boom\n"
		"children\t1\n"
		"frame\t1\n"
		"removed 7 call ud=removed live=1\n"
		"deep 7 call ud=deep live=1\n"
		"placed 7 call ud=placed live=1\n"
		"added 7 call ud=added live=1\n"
		"frame\t2\n"
		"frame\t3\n",
		r.out );
}

// Every object whose creation callback ran is finalized once, also when its construction
// failed after the callback: a creation callback that raised (the user data it set before
// raising is the one finalized) and an emitter whose parameters the constructor refused.
// Pushed in rounds, none is left unfinalized after the next frame's collection.
TEST_F( ObjectLifetime, EveryCreatedObjectIsFinalizedOnceEvenWhenItsConstructionFailed )
{
	// Each entry of counts holds one kind's totals, and quiet keeps those callbacks out of the
	// log. A round of 100 pushes per kind runs in frames 1 and 3, and the totals are printed in
	// frames 2 and 4 after a collection. noTexture is pushed without pcall, so a missing picture
	// has to fail without raising.
	ProgramRunner::Result r = RunGame( R"(
		local function boom() error( "refused", 0 ) end
		print( "renamed", pcall( o.push, "Rect", "raised", { { id = 14, callback = { rename = "made", call = boom } },
			{ id = 7, callback = true } }, 0, 0, 10, 10 ) )

		local counts = {}
		local function methods( name, raises )
			local c = { creates = 0, finalizes = 0 }
			counts[#counts + 1] = { name, c }
			return { { id = 14, callback = { quiet = true, call = function()
					c.creates = c.creates + 1
					if raises then boom() end
				end } },
				{ id = 7, callback = { quiet = true, free = true, call = function() c.finalizes = c.finalizes + 1 end } } }
		end
		local raising = methods( "raising creation", true )
		local noTexture = methods( "emitter without its texture" )
		local noParameters = methods( "emitter without parameters" )
		local made = methods( "made" )
		local missing = { textureFileName = "missing.png", maxParticles = 4, emitterType = 0, duration = -1, particleLifespan = 1 }
		local function round()
			for i = 1, 100 do
				pcall( o.push, "Rect", "r", raising, 0, 0, 10, 10 )
				o.push( "Emitter", "e", noTexture, missing )
				pcall( o.push, "Emitter", "e", noParameters )
				select( 3, o.push( "Rect", "m", made, 0, 0, 10, 10 ) ):removeSelf()
			end
		end
		local frame = 0
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			collectgarbage()
			if frame == 2 or frame == 4 then
				for _, entry in ipairs( counts ) do
					print( "round", frame / 2, entry[1], entry[2].creates, entry[2].finalizes )
				end
			end
			if frame == 1 or frame == 3 then round() end
		end )
	)", 5 );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
	// The level 0 given to error adds no "main.lua:3:" to the message. Position 0 means that these
	// two lines open the output.
	EXPECT_EQ( 0u, r.out.find( "raised 14 call ud=raised live=1\nrenamed\tfalse\trefused\n" ) ) << r.out.substr( 0, 200 );
	// The 14 line still shows ud=raised because it is written before the rename takes effect, so
	// this line is what shows the new user data reaching the finalize callback.
	EXPECT_NE( std::string::npos, r.out.find( "made 7 call ud=made live=1\n" ) ) << "the user data the raising creation left";
	// The rounds' counts, each kind's finalizes as many as its creates.
	std::string rounds, expected;
	// Picks out only the lines with totals, so other output between them does not matter.
	for ( size_t at = r.out.find( "round\t" ); std::string::npos != at; at = r.out.find( "round\t", at + 1 ) )
	{
		// The length runs from the start of the line through its newline, hence the + 1.
		rounds += r.out.substr( at, r.out.find( '\n', at ) + 1 - at );
	}
	for ( int round : { 1, 2 } )
	{
		for ( const char* name : { "raising creation", "emitter without its texture", "emitter without parameters", "made" } )
		{
			// The counters are not reset between rounds, so the second round expects 200 creations
			// and 200 finalizations of each kind.
			const std::string n = std::to_string( 100 * round );
			expected += "round\t" + std::to_string( round ) + "\t" + name + "\t" + n + "\t" + n + "\n";
		}
	}
	EXPECT_EQ( expected, rounds );
}

// Frames of a game: the captured frames' pixels.
class ObjectFrames : public ObjectLifetime
{
	protected:
		// Captures the listed frames and returns them decoded in the list's order. The run lasts
		// frames.back() frames, so the list must not be empty and has to end with its highest
		// number: { 10, 20 } runs 20 frames and writes f10.png and f20.png.
		std::vector< FrameProbe::Frame > Frames( const std::string& main, const std::vector< int >& frames )
		{
			std::vector< std::string > args = { "--size", "320x480" };
			for ( int frame : frames )
			{
				args.push_back( "--capture" );
				args.push_back( std::to_string( frame ) + ":" + Path( "f" + std::to_string( frame ) + ".png" ) );
			}
			ProgramRunner::Result r = RunGame( main, frames.back(), args );
			// ASSERT_EQ would not compile here, since it leaves the function with a plain return
			// and this one returns a vector.
			EXPECT_EQ( 0, r.status ) << r.err;
			std::vector< FrameProbe::Frame > decoded;
			for ( int frame : frames ) { decoded.push_back( FrameProbe::Decode( Path( "f" + std::to_string( frame ) + ".png" ) ) ); }
			return decoded;
		}
};

// A plug-in emitter whose Prepare skips the emitter's own never advances its particles,
// although the scene asks for its update every frame.
TEST_F( ObjectFrames, AnEmitterWithoutItsPrepareStandsStill )
{
	// This text uses methods without defining it; each run below puts a line in front that sets it
	// as a global.
	const std::string game = R"(
		display.setDefault( "background", 0, 0, 0 )
		local _, _, e = o.push( "Emitter", "e", methods, { textureFileName = "quad.png", maxParticles = 40,
			particleLifespan = 3, speed = 60, angleVariance = 360, startParticleSize = 6, finishParticleSize = 6,
			startColorRed = 1, startColorGreen = 1, startColorBlue = 1, startColorAlpha = 1, duration = -1 } )
		e.x, e.y = 160, 240
	)";
	// The two frames compared come from the same run, so a difference between runs cannot affect
	// the result.
	const std::vector< FrameProbe::Frame > still = Frames( "methods = { { id = 15, skipBase = 1 } }\n" + game, { 10, 20 } );
	// The run for comparison: its list has no callback and skips nothing, so the engine's Prepare
	// works as usual. Without it, identical frames could also mean that the emitter showed no
	// moving particles at all.
	const std::vector< FrameProbe::Frame > moving = Frames( "methods = { { id = 7 } }\n" + game, { 10, 20 } );
	ASSERT_EQ( 2u, still.size() );
	EXPECT_TRUE( still[0].pixels == still[1].pixels ) << "identical frames";
	EXPECT_FALSE( moving[0].pixels == moving[1].pixels ) << "the engine's Prepare moves the particles";
}

} // namespace
