// The overridden transform, prepare, draw and bounds operations of plug-in objects, run
// by lumora on games whose plug-in objects log their callbacks, with probed frames.
#include "FrameProbe.h"
#include "ObjectGame.h"


namespace
{

class ObjectOperations : public ObjectGame
{
	protected:
		// Runs the game for the last of frames frames on a 320 x 480 surface (content
		// units are pixels) and answers the captured frames in their order.
		std::vector< FrameProbe::Frame > Capture( const std::string& main, const std::vector< int >& frames,
			ProgramRunner::Result& r )
		{
			std::vector< std::string > args = { "--size", "320x480" };
			for ( int frame : frames )
			{
				args.push_back( "--capture" );
				args.push_back( std::to_string( frame ) + ":" + Path( "frame" + std::to_string( frame ) + ".png" ) );
			}
			r = RunGame( main, frames.back(), args );
			EXPECT_EQ( 0, r.status ) << r.err;
			std::vector< FrameProbe::Frame > decoded;
			for ( int frame : frames ) { decoded.push_back( FrameProbe::Decode( Path( "frame" + std::to_string( frame ) + ".png" ) ) ); }
			return decoded;
		}
};

// Rows of red rectangles that the game moves right by 20 every frame, to x = 20 + 20 *
// frame; each row's UpdateTransform record differs. At frame 3 "open" turns 0 and
// "closed" 1. An object whose update is refused stays drawn where its last stage matrix
// puts it (for one never updated, the identity: around the view's corner).
TEST_F( ObjectOperations, UpdateTransformAnswersAsItsRecordSays )
{
	ProgramRunner::Result r;
	std::vector< FrameProbe::Frame > f = Capture( R"(
		display.setDefault( "background", 0, 0, 0 )
		open, closed = 1, 0
		local rows = {
			a = { id = 20, before = { result = "open" }, after = true },
			b = { id = 20, before = { result = 7 }, after = true },
			c = { id = 20, stopWhen = 1, before = { result = "closed" }, after = true },
			d = { id = 20, skipBase = 1 },
			e = { id = 20, skipBase = 1, after = { result = 1 } },
		}
		local rects = {}
		for i, name in ipairs( { "a", "b", "c", "d", "e" } ) do
			local _, _, rect = o.push( "Rect", name, { rows[name] }, 20, 40 * i, 20, 20 )
			rect:setFillColor( 1, 0, 0 )
			rects[#rects + 1] = rect
		end
		local frame = 0
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			print( "frame", frame )
			if frame == 3 then open, closed = 0, 1 end
			for _, rect in ipairs( rects ) do rect.x = 20 + 20 * frame end
		end )
	)", { 2, 4 }, r );
	ASSERT_EQ( 2u, f.size() );
	const char* red = "255,0,0";
	const char* black = "0,0,0";
	const struct { const char* what; unsigned x, y; const char* frame2; const char* frame4; } kProbes[] =
	{
		{ "a moves while before lets it, then stays", 60, 40, red, red }, { "a stops moving", 100, 40, black, black },
		{ "b moves", 60, 80, red, black }, { "b moves on", 100, 80, black, red },
		{ "c moves while before lets it, then stays", 60, 120, red, red }, { "c stops moving", 100, 120, black, black },
		{ "d is never placed", 60, 160, black, black }, { "e is never placed", 60, 200, black, black },
		{ "d and e keep the identity", 5, 5, red, red },
	};
	for ( const auto& p : kProbes )
	{
		EXPECT_EQ( p.frame2, f[0].At( p.x, p.y ) ) << p.what;
		EXPECT_EQ( p.frame4, f[1].At( p.x, p.y ) ) << p.what;
	}
	const std::string open = "a 20 before m=0,0 slot=0 ud=a live=1\na 20 after m=0,0 slot=1 ud=a live=1\n"
		"b 20 before m=0,0 slot=0 ud=b live=1\nb 20 after m=0,0 slot=1 ud=b live=1\n"
		"c 20 before m=0,0 slot=0 ud=c live=1\nc 20 after m=0,0 slot=1 ud=c live=1\n"
		"e 20 after m=0,0 slot=0 ud=e live=1\n";
	const std::string closed = "a 20 before m=0,0 slot=0 ud=a live=1\n"
		"b 20 before m=0,0 slot=0 ud=b live=1\nb 20 after m=0,0 slot=1 ud=b live=1\n"
		"c 20 before m=0,0 slot=0 ud=c live=1\n"
		"e 20 after m=0,0 slot=0 ud=e live=1\n";
	EXPECT_EQ( "frame\t1\n" + open + "frame\t2\n" + open + "frame\t3\n" + closed + "frame\t4\n" + closed, r.out );
}

// Handles of the bookend form: without closeScopeAfterCall before and after share the
// handle, with it after gets a new live one; nested overrides have scopes of their own.
TEST_F( ObjectOperations, BookendCallsAndScopes )
{
	ProgramRunner::Result r = RunGame( R"(
		local _, _, still = o.push( "Rect", "still", { { id = 19, skipBase = 1 } }, 0, 0, 10, 10 )
		still:translate( 5, 5 )
		print( "still", still.x, still.y )

		local t = { track = true }
		local _, _, open = o.push( "Rect", "open", { { id = 19, before = t, after = t } }, 0, 0, 10, 10 )
		local _, _, closing = o.push( "Rect", "closing", { { id = 19, before = t, after = t, close = 1 } }, 0, 0, 10, 10 )
		print( "translate" )
		open:translate( 1, 2 )
		closing:translate( 3, 4 )
		print( "moved", open.x, open.y, closing.x, closing.y )

		local _, _, spun = o.push( "Rect", "spun", { { id = 17, before = true }, { id = 18, after = true } }, 0, 0, 10, 10 )
		spun:rotate( 30 )
		spun:scale( 2, 3 )
		print( "spun", spun.rotation, spun.xScale, spun.yScale )

		print( "nested" )
		o.push( "Rect", "nest", {
			{ id = 10, before = t },
			{ id = 20, before = { result = 1, track = true }, after = { track = true, parent = true } } }, 50, 50, 10, 10 )
	)", 1 );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ(
		"still\t0\t0\n"
		"open 19 before 0 0 ud=open live=1 same=0 old=0\n" // the constructor places them
		"open 19 after 0 0 ud=open live=1 same=1 old=1\n"
		"closing 19 before 0 0 ud=closing live=1 same=0 old=0\n"
		"closing 19 after 0 0 ud=closing live=1 same=0 old=0\n"
		"translate\n"
		"open 19 before 1 2 ud=open live=1 same=0 old=0\n"
		"open 19 after 1 2 ud=open live=1 same=1 old=1\n"
		"closing 19 before 3 4 ud=closing live=1 same=0 old=0\n"
		"closing 19 after 3 4 ud=closing live=1 same=0 old=0\n"
		"moved\t1\t2\t3\t4\n"
		"spun 17 before 30 ud=spun live=1\n"
		"spun 18 after 2 3 0 ud=spun live=1\n"
		"spun\t30\t2\t3\n"
		"nested\n"
		"nest 20 before m=0,0 slot=0 ud=nest live=1 same=0 old=0\n"
		"nest 10 before m=1,50,1,50 ud=nest live=1 same=0 old=1\n"
		"nest 20 after m=0,0 slot=1 ud=nest live=1 same=0 old=0 parent=1\n",
		r.out );
}

// Draw hands a renderer handle after the object's; a closing record gives after new ones.
TEST_F( ObjectOperations, DrawHandsTheRendererOn )
{
	ProgramRunner::Result r = RunGame( R"(
		local t = { track = true }
		o.push( "Rect", "open", { { id = 1, before = t, after = t } }, 10, 10, 10, 10 )
		o.push( "Rect", "closing", { { id = 1, before = t, after = t, close = 1 } }, 30, 10, 10, 10 )
	)", 1 );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ(
		"open 1 before renderer same-renderer=0 ud=open live=1 same=0 old=0\n"
		"open 1 after renderer same-renderer=1 ud=open live=1 same=1 old=1\n"
		"closing 1 before renderer same-renderer=0 ud=closing live=1 same=0 old=0\n"
		"closing 1 after renderer same-renderer=0 ud=closing live=1 same=0 old=0\n",
		r.out );
}

// DidUpdateTransform's edits become the stage matrix; UpdateTransform's copy of the
// parent's matrix is the callbacks' alone.
TEST_F( ObjectOperations, MatrixEdits )
{
	ProgramRunner::Result r;
	std::vector< FrameProbe::Frame > f = Capture( R"(
		display.setDefault( "background", 0, 0, 0 )
		local _, _, moved = o.push( "Rect", "moved", { { id = 10, before = { matrix = { 1, 0, 200, 0, 1, 300 } } } },
			50, 50, 20, 20 )
		moved:setFillColor( 1, 0, 0 )
		local _, _, kept = o.push( "Rect", "kept", { { id = 20, before = { matrix = { 1, 0, 150, 0, 1, 150 }, result = 1 },
			after = true } }, 100, 400, 20, 20 )
		kept:setFillColor( 0, 1, 0 )
	)", { 1 }, r );
	ASSERT_EQ( 1u, f.size() );
	EXPECT_EQ( "255,0,0", f[0].At( 200, 300 ) ) << "where the edited matrix puts it";
	EXPECT_EQ( "0,0,0", f[0].At( 50, 50 ) );
	EXPECT_EQ( "0,255,0", f[0].At( 100, 400 ) ) << "the parent's matrix was not changed";
	EXPECT_EQ( "0,0,0", f[0].At( 150, 150 ) );
	EXPECT_EQ(
		"moved 10 before m=1,50,1,50 ud=moved live=1\n"
		"kept 20 before m=0,0 slot=0 ud=kept live=1\n"
		"kept 20 after m=150,150 slot=1 ud=kept live=1\n",
		r.out );
}

// Bounds that the callbacks alone give: self bounds and, for kinds whose anchor bounds
// are their self bounds, the anchor too (anchors 0 put the bounds' corner at x, y); a
// plug-in image is a plain shape, whose fill takes no part in them. Groups (without
// anchorChildren) and lines do not offset with anchors; a text's anchor is its text's.
TEST_F( ObjectOperations, SelfBoundsFromTheCallbacks )
{
	ProgramRunner::Result r = RunGame( R"(
		local bounds = { { id = 11, skipBase = 1, before = { bounds = { -10, -10, 10, 10 }, quiet = true } } }
		local kinds = {
			{ "Circle", 100, 100, 30 }, { "Rect", 100, 100, 40, 60 }, { "Image", "quad.png", 100, 100 },
			{ "Line", 100, 100, 150, 150 }, { "Group" }, { "Text", "text", 100, 100, native.systemFont, 20 },
		}
		for _, k in ipairs( kinds ) do
			local _, _, obj = o.push( k[1], k[1], bounds, unpack( k, 2 ) )
			obj.x, obj.y = 100, 100
			local b = obj.contentBounds
			local w = obj.width
			obj.anchorX, obj.anchorY = 0, 0
			local a = obj.contentBounds
			print( k[1], b.xMin, b.yMin, b.xMax, b.yMax, "anchored", a.xMin, a.yMin, a.xMax, a.yMax )
		end
	)", 1 );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ(
		"Circle\t90\t90\t110\t110\tanchored\t100\t100\t120\t120\n"
		"Rect\t90\t90\t110\t110\tanchored\t100\t100\t120\t120\n"
		"Image\t90\t90\t110\t110\tanchored\t100\t100\t120\t120\n"
		"Line\t90\t90\t110\t110\tanchored\t90\t90\t110\t110\n" // lines do not offset with anchors
		"Group\t90\t90\t110\t110\tanchored\t90\t90\t110\t110\n"
		"Text\t90\t90\t110\t110\tanchored\t110\t102\t130\t122\n", // its anchor is its text's
		r.out );
}

// Objects whose streams hold no record for their operations draw and answer as the
// engine's own objects of their kinds do.
TEST_F( ObjectOperations, WithoutRecordsObjectsAreTheEnginesOwn )
{
	const std::string game = R"(
		display.setDefault( "background", 0.2, 0.2, 0.2 )
		local none = { { id = 7 } }
		local function make( kind, ... )
			if plugin then return select( 3, o.push( kind, kind, none, ... ) ) end
			return display["new" .. kind]( ... )
		end
		local objects = {
			make( "Circle", 60, 60, 30 ), make( "Rect", 150, 60, 60, 40 ), make( "RoundedRect", 250, 60, 60, 40, 8 ),
			make( "Line", 20, 120, 300, 160 ), make( "Polygon", 60, 220, { 0, 0, 40, 0, 20, 40 } ),
			make( "Image", "quad.png", 160, 220 ), make( "ImageRect", "quad.png", 50, 30 ),
			make( "Text", "plug-in", 160, 300, native.systemFont, 24 ),
		}
		local group = make( "Group" )
		group:insert( display.newRect( 0, 0, 30, 30 ) )
		group.x, group.y = 250, 220
		local container = make( "Container", 80, 40 )
		container:insert( display.newCircle( 0, 0, 50 ) )
		container.x, container.y = 160, 400
		objects[#objects + 1] = group
		objects[#objects + 1] = container
		for i, obj in ipairs( objects ) do
			if obj.setFillColor then obj:setFillColor( i / 10, 1 - i / 10, 0.5 ) end
			if obj.setStrokeColor then obj:setStrokeColor( 1, 1, 0 ) end
			obj:rotate( 5 * i )
			obj:scale( 1.1, 0.9 )
			local b = obj.contentBounds
			print( i, obj._type, obj.x, obj.y, obj.width, obj.height, b.xMin, b.yMin, b.xMax, b.yMax )
		end
	)";
	ProgramRunner::Result engine, plugin;
	const std::vector< FrameProbe::Frame > a = Capture( "plugin = false\n" + game, { 2 }, engine );
	const std::vector< FrameProbe::Frame > b = Capture( "plugin = true\n" + game, { 2 }, plugin );
	EXPECT_EQ( engine.out, plugin.out );
	ASSERT_EQ( a[0].pixels.size(), b[0].pixels.size() );
	EXPECT_TRUE( a[0].pixels == b[0].pixels ) << "the same frame";
	EXPECT_NE( std::string::npos, plugin.out.find( "10\tContainerObject" ) ) << plugin.out;
}

} // namespace
