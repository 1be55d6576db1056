// Method streams built from lists described in Lua, and objects of every kind pushed by a
// plug-in through the display library's own constructors.
#include "ObjectGame.h"

namespace
{

// Each test hands a Lua game to RunGame and compares its whole output with an expected text, so
// the order of the lines is checked along with the values. The games call o.build for a stream
// alone, or o.push to have a display object made with a list or a built stream. The callbacks log
// lines that start with the object's name and the method's id, and the game's own prints fall
// between them. The first test fixes the bytes of the streams, the others what a push makes or
// refuses.
class ObjectCreation : public ObjectGame
{
};

// A stream is one byte with the number of methods, their ids in ascending order, then a 32-byte
// record for each method in the same order. For all 23 methods that makes 1 + 23 + 23 * 32 = 760
// bytes.
TEST_F( ObjectCreation, ListsAreCheckedAndStreamsLaidOut )
{
	// show prints a stream's bytes as hex, or the negative ref of a refused list. The pushes at
	// the end give no object for a bad list or a foreign ref, and the stage stays empty.
	ProgramRunner::Result r = RunGame( R"(
		local function show( label, description )
			local ref, left = o.build( description )
			print( label, ref >= 0 and o.bytes( ref ) or ref, "left " .. left )
		end
		show( "one", { { id = 15, skipBase = 1, close = 2, tail = 1 } } )
		show( "three", { { id = 20, skipBase = 20 }, { id = 1, skipBase = 1 }, { id = 11, skipBase = 11 } } )
		show( "zeros", { { id = 0, skipBase = 9 }, { id = 4, useCurrentScope = 4 }, { id = 7 } } )
		local all = {}
		for i = 23, 1, -1 do all[#all + 1] = { id = i } end
		local ref = o.build( all )
		print( "all", #o.bytes( ref ) / 2, o.bytes( ref ):sub( 1, 48 ) )
		show( "null", "null" )
		show( "only zero", { { id = 0 } } )
		show( "24", { { id = 3 }, { id = 24 } } )
		show( "30 twice", { { id = 30 }, { id = 30 } } )
		show( "twice", { { id = 9 }, { id = 5 }, { id = 9 }, { id = 5 } } )
		show( "loop", "loop" )
		local long = {}
		for i = 1, 300 do long[i] = { id = 0 } end
		long[300].id = 1
		show( "long", long )

		print( "number ref", o.push( "Rect", "n", o.ref( 7 ), 1, 2, 3, 4 ) )
		print( "foreign ref", o.push( "Rect", "f", o.ref( setmetatable( {}, {} ) ), 1, 2, 3, 4 ) )
		print( "bad list", o.push( "Rect", "b", { { id = 5 }, { id = 5 } }, 1, 2, 3, 4 ) )
		print( "no list", o.push( "Rect", "p", nil, 1, 2, 3, 4 ) )
		print( "children", display.getCurrentStage().numChildren )
	)" );
	ASSERT_EQ( 0, r.status ) << r.err;
	// Two hex digits make one byte, so 32 zeros stand for 16 bytes.
	const std::string zeros16( 32, '0' ), zeros8( 16, '0' );
	// Numbers are stored low byte first: in "one", skipBase 1 and close 2 follow 16 zero bytes as
	// 01000000 02000000. The layout of a record depends on the method: in "zeros", useCurrentScope
	// 4 comes after only 8 zero bytes. The entry with id 0 is dropped there together with its
	// skipBase 9. "twice" repeats 9 before it repeats 5, yet the report names 5, and "30 twice"
	// counts as invalid, not as repeated. An error line stands above the print showing its result
	// because Lua evaluates the arguments of print first.
	EXPECT_EQ(
		"one\t010F" + zeros16 + "0100000002000000" + zeros8 + "\tleft 0\n"
		"three\t03010B14" + zeros16 + "0100000000000000" + zeros8 + zeros16 + "0B00000000000000" + zeros8
			+ zeros16 + "1400000000000000" + zeros8 + "\tleft 0\n"
		"zeros\t020407" + zeros8 + "04000000" + std::string( 40, '0' ) + zeros16 + zeros16 + "\tleft 0\n"
		"all\t760\t17" "0102030405060708090A0B0C0D0E0F1011121314151617\n"
		"lumora: ERROR: NULL method list\n"
		"null\t-1\tleft 0\n"
		"lumora: ERROR: No method conversions supplied\n"
		"only zero\t-1\tleft 0\n"
		"lumora: ERROR: Invalid methods supplied\n"
		"24\t-1\tleft 0\n"
		"lumora: ERROR: Invalid methods supplied\n"
		"30 twice\t-1\tleft 0\n"
		"lumora: ERROR: Method `5` was supplied more than once\n"
		"twice\t-1\tleft 0\n"
		"lumora: ERROR: Invalid methods supplied\n"
		"loop\t-1\tleft 0\n"
		"lumora: ERROR: Invalid methods supplied\n"
		"long\t-1\tleft 0\n"
		"lumora: ERROR: Invalid method stream\n"
		"number ref\t0\t0\tnil\n"
		"foreign ref\t0\t0\tnil\n"
		"lumora: ERROR: Method `5` was supplied more than once\n"
		"bad list\t0\t0\tnil\n"
		"lumora: ERROR: NULL method list\n"
		"no list\t0\t0\tnil\n"
		"children\t0\n",
		r.out );
}

// The game replaces display.newCircle with a function that raises, so a circle that is made all
// the same shows that the push does not go through the display table.
TEST_F( ObjectCreation, EveryKindIsMadeByItsEngineConstructor )
{
	// The circle gets g as its first constructor argument and lands in that group; the kinds in
	// the table name no parent and land on the stage. unpack( k, 2 ) passes on everything after
	// the kind's name.
	ProgramRunner::Result r = RunGame( R"(
		local create = { { id = 14, callback = true } }
		display.newCircle = function() error( "the game's own newCircle" ) end
		local g = display.newGroup()
		local res, left, c = o.push( "Circle", "circle", create, g, 10, 20, 5 )
		print( res, left, c.parent == g, c.x, c.y, c.path.radius, g.numChildren, c._type )

		local sheet = graphics.newImageSheet( "quad.png", { width = 1, height = 1, numFrames = 4 } )
		local kinds = {
			{ "Container", 30, 40 },
			{ "EmbossedText", "hi", 0, 0, native.systemFont, 12 },
			{ "Emitter", { textureFileName = "quad.png", maxParticles = 4, emitterType = 0, duration = -1,
				particleLifespan = 1 } },
			{ "Group" },
			{ "Image", "quad.png", 5, 6 },
			{ "ImageRect", "quad.png", 8, 9 },
			{ "Line", 0, 0, 10, 10 },
			{ "Mesh", { vertices = { 0, 0, 10, 0, 0, 10 } } },
			{ "Polygon", 0, 0, { 0, 0, 10, 0, 0, 10 } },
			{ "Rect", 1, 2, 3, 4 },
			{ "RoundedRect", 1, 2, 30, 40, 5 },
			{ "Snapshot", 20, 20 },
			{ "Sprite", sheet, { name = "run", start = 1, count = 4 } },
			{ "Text", "hello", 0, 0, native.systemFont, 12 },
		}
		for _, k in ipairs( kinds ) do
			local res, left, obj = o.push( k[1], k[1]:lower(), create, unpack( k, 2 ) )
			local path = obj and obj.path
			print( k[1], res, left, obj and obj._type, path and path.type, obj and obj.parent == display.getCurrentStage() )
		end
	)" );
	ASSERT_EQ( 0, r.status ) << r.err;
	// A callback's line comes before its kind's result because method 14 runs inside the push.
	// Container, Emitter, Group and Line show no path type, and Image and ImageRect share one
	// _type.
	EXPECT_EQ(
		"circle 14 call ud=circle live=1\n"
		"1\t1\ttrue\t10\t20\t5\t1\tShapeObject\n"
		"container 14 call ud=container live=1\n"
		"Container\t1\t1\tContainerObject\tnil\ttrue\n"
		"embossedtext 14 call ud=embossedtext live=1\n"
		"EmbossedText\t1\t1\tEmbossedTextObject\trect\ttrue\n"
		"emitter 14 call ud=emitter live=1\n"
		"Emitter\t1\t1\tEmitterObject\tnil\ttrue\n"
		"group 14 call ud=group live=1\n"
		"Group\t1\t1\tGroupObject\tnil\ttrue\n"
		"image 14 call ud=image live=1\n"
		"Image\t1\t1\tImageObject\trect\ttrue\n"
		"imagerect 14 call ud=imagerect live=1\n"
		"ImageRect\t1\t1\tImageObject\trect\ttrue\n"
		"line 14 call ud=line live=1\n"
		"Line\t1\t1\tLineObject\tnil\ttrue\n"
		"mesh 14 call ud=mesh live=1\n"
		"Mesh\t1\t1\tShapeObject\tmesh\ttrue\n"
		"polygon 14 call ud=polygon live=1\n"
		"Polygon\t1\t1\tShapeObject\tpolygon\ttrue\n"
		"rect 14 call ud=rect live=1\n"
		"Rect\t1\t1\tShapeObject\trect\ttrue\n"
		"roundedrect 14 call ud=roundedrect live=1\n"
		"RoundedRect\t1\t1\tShapeObject\troundedRect\ttrue\n"
		"snapshot 14 call ud=snapshot live=1\n"
		"Snapshot\t1\t1\tSnapshotObject\trect\ttrue\n"
		"sprite 14 call ud=sprite live=1\n"
		"Sprite\t1\t1\tSpriteObject\trect\ttrue\n"
		"text 14 call ud=text live=1\n"
		"Text\t1\t1\tTextObject\trect\ttrue\n",
		r.out );
}

// After each failed push the game makes a plain object. A stream still waiting from the failure
// would be taken by that object, which would then log a 14 line the expected text does not have.
TEST_F( ObjectCreation, FailedPushesLeaveNothingArmed )
{
	// The last push starts another one from inside its creation callback, so the inner push must
	// not disturb the unfinished outer one: outer keeps x 1 and width 3, inner gets x 5 and radius
	// 7.
	ProgramRunner::Result r = RunGame( R"(
		local create = { { id = 14, callback = true } }
		print( "sprite", o.push( "Sprite", "sprite", create, 1, 2 ) )
		local plain = display.newRect( 0, 0, 10, 10 )
		print( "plain", plain._type )

		local boom = { { id = 14, callback = { call = function() error( "boom" ) end } } }
		print( "raised", pcall( o.push, "Rect", "raised", boom, 0, 0, 10, 10 ) )
		print( "children", display.getCurrentStage().numChildren )
		print( "plain", display.newRect( 0, 0, 10, 10 )._type, display.getCurrentStage().numChildren )

		print( "bad args", pcall( o.push, "Circle", "bad", create, "x" ) )
		print( "plain", display.newCircle( 0, 0, 10 )._type )

		local inner
		local nested = { { id = 14, callback = { call = function()
			inner = select( 3, o.push( "Circle", "inner", create, 5, 6, 7 ) )
		end } } }
		local _, _, outer = o.push( "Rect", "outer", nested, 1, 2, 3, 4 )
		print( "nested", outer.x, outer.width, inner.x, inner.path.radius, inner.parent == outer.parent )
	)" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ(
		"lumora: ERROR: main.lua:4: display.newSprite() requires argument #1 to be an imageSheet\n"
		"sprite\t0\t0\tnil\n"
		"plain\tShapeObject\n"
		"raised 14 call ud=raised live=1\n"
		"raised\tfalse\tmain.lua:8: boom\n"
		"children\t1\n"
		"plain\tShapeObject\t2\n"
		"bad args\tfalse\tbad argument #1 to 'display.newCircle' (number expected, got string)\n"
		"plain\tShapeObject\n"
		"outer 14 call ud=outer live=1\n"
		"inner 14 call ud=inner live=1\n"
		"nested\t1\t3\t5\t7\ttrue\n",
		r.out );
}

// A value that merely carries the stream metatable (a table, a userdata of any size) is
// no stream: the push refuses it instead of reading it as one.
TEST_F( ObjectCreation, OnlyBuiltStreamsAreTakenByReference )
{
	// 760 bytes is the size of a stream with all 23 methods, so even a userdata of a plausible
	// size is refused. The stream from o.build goes in through the same argument and is accepted.
	ProgramRunner::Result r = RunGame( R"(
		local built = o.build( { { id = 20, after = true } } )
		for _, forged in ipairs( { "table", 0, 2, 760 } ) do
			print( forged, o.push( "Rect", "forged", o.forge( forged ), 1, 2, 3, 4 ) )
		end
		local result, left, rect = o.push( "Rect", "built", built, 1, 2, 3, 4 )
		print( "built", result, left, rect.x )
	)" );
	EXPECT_EQ( 0, r.status ) << r.err;
	// In a build with AddressSanitizer, a read past the end of a forged userdata is reported here
	// even if the output still matches.
	EXPECT_EQ( std::string::npos, r.err.find( "AddressSanitizer" ) ) << r.err;
	const std::string refused = "lumora: ERROR: Invalid method stream\n";
	// The built stream's method 20 logs after the script's last print, so it is not called during
	// the push.
	EXPECT_EQ( refused + "table\t0\t0\tnil\n" + refused + "0\t0\t0\tnil\n" + refused + "2\t0\t0\tnil\n" + refused
		+ "760\t0\t0\tnil\n" "built\t1\t1\t1\n" "built 20 after m=0,0 slot=1 ud=built live=1\n", r.out );
}

} // namespace
