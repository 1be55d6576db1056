// Lua reads and writes of display objects, groups and stages through their property tables.
#include "PropsFixture.h"

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Events/Rtt_PointerEvent.h"

using namespace Rtt;
using namespace DisplayTest;
using namespace PropsTest;

namespace
{

// The tests put shapes and groups on a real stage, expose them as Lua globals and drive them with
// small scripts. Shape and Group build the C++ object and its Lua table together, Run executes
// statements on it, and Eval returns an expression's result as a string, so expectations are
// written as text. Where both sides matter, a test also asks the C++ object itself, through its
// byte alpha, its parent or its child order. The global and the returned pointer name the same
// object, so a removal or delete affects both.
class PropertyTableTest : public PropsFixture {};

// One row of the table below. Only a single string is compared, so rows that check two values join
// them with a comma in the read expression.
struct RoundTrip
{
	const char* assignment; // Lua statements on the object o
	const char* read; // an expression
	const char* expected; // its tostring
};

// Every row gets its own object, so a value set by one row cannot satisfy the next.
TEST_F( PropertyTableTest, AssignmentsReadBack )
{
	// Some expected values are derived. Alpha 0.5 reads back as 128/255 = 0.50196078431373 because
	// it is kept as a byte. A 10 x 20 shape centred at (100, 50) has xMin 100 - 5 = 95 and yMax 50
	// + 10 = 60. Scaling multiplies (2 * 3 = 6) and rotating adds (30 + 15 = 45). An unknown key
	// such as custom lands in the Lua table itself, while numeric keys, even the string '2', are
	// dropped. Writes to parent, stage and stageBounds change nothing.
	const RoundTrip kCases[] =
	{
		{ "o.x = 12.5", "o.x", "12.5" },
		{ "o.y = -3", "o.y", "-3" },
		{ "o.rotation = 45", "o.rotation", "45" },
		{ "o.xScale = 2", "o.xScale", "2" },
		{ "o.yScale = 0.5", "o.yScale", "0.5" },
		{ "", "o.width .. ',' .. o.height", "10,20" },
		{ "o.alpha = 0.5", "o.alpha", "0.50196078431373" },
		{ "o.alpha = 1.5", "o.alpha", "1" },
		{ "o.alpha = -1", "o.alpha", "0" },
		{ "o.alpha = 0/0", "o.alpha", "0" },
		{ "o.anchorX = 0", "o.anchorX", "0" },
		{ "o.anchorY = 1", "o.anchorY", "1" },
		{ "o.isVisible = false", "o.isVisible", "false" },
		{ "o.isVisible = 1", "o.isVisible", "true" },
		{ "o.isHitTestable = true", "o.isHitTestable", "true" },
		{ "o.x = 'abc'", "o.x", "0" },
		{ "o.xOrigin = 7", "o.x", "7" },
		{ "o:translate( 5, -2 )", "o.x .. ',' .. o.y", "5,-2" },
		{ "o.xScale = 2; o:scale( 3, 0.5 )", "o.xScale .. ',' .. o.yScale", "6,0.5" },
		{ "o:rotate( 30 ); o:rotate( 15 )", "o.rotation", "45" },
		{ "o.custom = 5", "o.custom", "5" },
		{ "o.custom = 5", "rawget( o, 'custom' )", "5" },
		{ "o[1] = 5", "rawget( o, 1 )", "nil" },
		{ "o['2'] = 5", "rawget( o, '2' )", "nil" },
		{ "o.parent = 3; o.stage = 3; o.stageBounds = 3", "o.parent == stage and o.stage == stage and type( o.stageBounds )", "table" },
		{ "", "o.length", "0" },
		{ "", "o.numChildren", "nil" },
		{ "", "o._p", "nil" },
		{ "", "o._prop", "nil" },
		{ "", "o.maskX", "0" },
		{ "", "o.isHitTestMasked", "false" },
		{ "", "o._type", "DisplayObject" },
		{ "", "o.contentWidth .. ',' .. o.contentHeight", "10,20" },
		{ "o.x = 100; o.y = 50", "o.contentBounds.xMin .. ',' .. o.contentBounds.yMax", "95,60" },
		{ "", "o.translate == o.translate", "true" },
		{ "o.x = 10", "o._lastChange ~= nil", "true" },
	};
	// The row that checks o.parent and o.stage compares them with the global stage, which must
	// exist before the loop.
	ExposeStage();
	for ( const RoundTrip& c : kCases )
	{
		SCOPED_TRACE( c.assignment );
		HitShape* shape = Shape( "o", 0.0f, 0.0f, 10.0f, 20.0f );
		Run( c.assignment );
		Walk();
		std::string got = Eval( c.read );
		EXPECT_EQ( c.expected, got ) << c.read;
		// Takes this row's shape off the stage by its index, so the stage does not fill up. The
		// global o still refers to the old table until the next Shape call replaces it.
		Stage().DeleteChildAt( Stage().Find( shape ) );
	}
}

// _lastChange names the chunk and line of the last handled assignment exactly as luaL_where
// words that position (what `where` below builds from debug.getinfo); anything else leaves it.
TEST_F( PropertyTableTest, LastChangeIsThePositionOfTheLastHandledAssignment )
{
	// The where() call sits on the same line as the assignment it describes, because the two
	// positions must match to the line. In the last row the custom key is set one line later, and
	// the recorded position must stay on the earlier line. The 200-character chunk name checks
	// that the name is shortened just as short_src shortens it.
	const struct { const char* name; const char* code; const char* expected; } kCases[] =
	{
		{ "never assigned", "", "nil" },
		{ "one assignment", "o.x = 1; expected = where()", "true" },
		{ "the later line wins", "o.x = 1\no.y = 2; expected = where()", "true" },
		{ "inside a function", "local function f()\n\n o.rotation = 3; expected = where()\nend\nf()", "true" },
		{ "another chunk", "assert( loadstring( 'o.alpha = 0.5; expected = where()', 'other' ) )()", "true" },
		{ "a long chunk name", "assert( loadstring( 'o.x = 1; expected = where()', string.rep( 'n', 200 ) ) )()",
			"true" },
		{ "back to the first chunk", "assert( loadstring( 'o.x = 1', 'other' ) )()\no.y = 5; expected = where()", "true" },
		{ "a dropped numeric key counts", "o.x = 1\no['2'] = 4; expected = where()", "true" },
		{ "a game key is not", "o.x = 1; expected = where()\no.custom = 4", "true" },
	};
	// Level 2 is the caller of where: level 0 is getinfo itself and level 1 is where.
	Run( "function where() local i = debug.getinfo( 2, 'Sl' ) return i.short_src .. ':' .. i.currentline .. ': ' end" );
	for ( const auto& c : kCases )
	{
		SCOPED_TRACE( c.name );
		HitShape* shape = Shape( "o", 0.0f, 0.0f, 10.0f, 20.0f );
		// Clears the value left by the previous row. The extra first line moves the script down by
		// one, which does not matter since both positions come from the same chunk.
		Run( std::string( "expected = nil\n" ) + c.code );
		// With no expected position the expression yields the text of _lastChange, so an untouched
		// object gives "nil". Otherwise it yields the result of the comparison. The and/or form
		// works because tostring returns a string, which Lua counts as true, so the right side is
		// not reached by accident.
		EXPECT_EQ( c.expected, Eval( "expected == nil and tostring( o._lastChange ) or o._lastChange == expected" ) )
			<< Eval( "tostring( o._lastChange ) .. ' / ' .. tostring( expected )" );
		Stage().DeleteChildAt( Stage().Find( shape ) );
	}
}

TEST_F( PropertyTableTest, AlphaIsStoredAsAByte )
{
	HitShape* shape = Shape( "o", 0.0f, 0.0f );
	// The scaled value is rounded, not cut: 0.5 * 255 = 127.5 gives 128, 0.999 * 255 = 254.745
	// gives 255 and 0.997 * 255 = 254.235 gives 254. Values outside 0 to 1 end at the nearer
	// limit, even one as large as 1e300.
	const struct { const char* value; int byte; } kCases[] =
	{
		{ "0.5", 128 }, { "1", 255 }, { "1.5", 255 }, { "-1", 0 }, { "0", 0 }, { "1e300", 255 }, { "0.999", 255 },
		{ "0.997", 254 }, { "0/0", 0 }, // the nearest byte; NaN is 0
	};
	for ( const auto& c : kCases )
	{
		Run( std::string( "o.alpha = " ) + c.value );
		EXPECT_EQ( c.byte, shape->GetAlpha() ) << c.value;
	}
}

TEST_F( PropertyTableTest, AnchorsMustBeNumbersAndClampWhenTheDefaultsSaySo )
{
	Shape( "o", 0.0f, 0.0f );
	// pcall returns a success flag first, so select( 2, ... ) picks out the error message. The
	// checks search within it, which allows for a position in front of the text.
	std::string message = Eval( "select( 2, pcall( function() o.anchorY = 'top' end ) )" );
	EXPECT_NE( std::string::npos, message.find( "ERROR: o.anchorY can only be set to a number." ) ) << message;
	message = Eval( "select( 2, pcall( function() o.anchorX = {} end ) )" );
	EXPECT_NE( std::string::npos, message.find( "ERROR: o.anchorX can only be set to a number." ) ) << message;

	// The same assignments run under both settings on an object that already exists, so the
	// default is not fixed when the object is made. Clamped, -0.25 and 1.75 become 0 and 1;
	// unclamped, they are kept.
	GetDisplay().GetDefaults().SetAnchorClamped( true );
	Run( "o.anchorX = -0.25; o.anchorY = 1.75" );
	EXPECT_EQ( "0,1", Eval( "o.anchorX .. ',' .. o.anchorY" ) );
	GetDisplay().GetDefaults().SetAnchorClamped( false );
	Run( "o.anchorX = -0.25; o.anchorY = 1.75" );
	EXPECT_EQ( "-0.25,1.75", Eval( "o.anchorX .. ',' .. o.anchorY" ) );
}

// Children are numbered from 1 in Lua, so with three of them both g[0] and g[4] are nil. The
// number of children is available as length and as numChildren.
TEST_F( PropertyTableTest, LengthAndChildrenOfGroups )
{
	TestGroup* g = Group( "g" );
	Shape( "a", 0, 0, 10, 10, g );
	Shape( "b", 0, 0, 10, 10, g );
	Shape( "c", 0, 0, 10, 10, g );
	EXPECT_EQ( "3,3", Eval( "g.length .. ',' .. g.numChildren" ) );
	EXPECT_EQ( "true,true,nil,nil", Eval( "tostring( g[1] == a ) .. ',' .. tostring( g[3] == c ) .. ',' .. tostring( g[4] ) .. ',' .. tostring( g[0] )" ) );
	EXPECT_EQ( "GroupObject", Eval( "g._type" ) );
	Run( "g.anchorChildren = true" );
	EXPECT_EQ( "true", Eval( "g.anchorChildren" ) );
	EXPECT_TRUE( g->IsAnchorChildren() );
}

TEST_F( PropertyTableTest, InsertMovesAppendsAndRefusesItself )
{
	TestGroup* g = Group( "g" );
	Shape( "a", 0, 0, 10, 10, g );
	Shape( "b", 0, 0, 10, 10, g );
	Shape( "c", 0, 0, 10, 10 );
	// c starts on the stage, so this insert changes its parent. The later inserts of c find it
	// already in g and only change its position, which is why the list never holds it twice.
	Run( "g:insert( c )" );
	EXPECT_EQ( "a,b,c", ChildNames( *g ) );
	Run( "g:insert( 1, c )" );
	EXPECT_EQ( "c,a,b", ChildNames( *g ) );
	// An index of 0 counts as no index: the 0 itself is then the child, which is no
	// display object, so nothing moves.
	Run( "g:insert( 0, a )" );
	EXPECT_EQ( "c,a,b", ChildNames( *g ) );
	Run( "g:insert( c )" );
	EXPECT_EQ( "a,b,c", ChildNames( *g ) );
	Run( "g:insert( 'not an object' ); g:insert( {} )" );
	EXPECT_EQ( "a,b,c", ChildNames( *g ) );

	// g is passed twice, once as the receiver and once as the child.
	std::string message = Eval( "select( 2, pcall( g.insert, g, g ) )" );
	EXPECT_NE( std::string::npos, message.find( "ERROR: attempt to insert display object into itself" ) ) << message;

	// A group inside g cannot take g (that would make a cycle).
	Group( "inner", g );
	message = Eval( "select( 2, pcall( inner.insert, inner, g ) )" );
	EXPECT_NE( std::string::npos, message.find( "descendant" ) ) << message;
	EXPECT_EQ( &Stage(), g->GetParent() );

	// The stage goes nowhere, quietly, though every group is inside it; into itself it is
	// the error above.
	ExposeStage();
	// tostring keeps only the first result of pcall, so each "true" means that the call raised no
	// error.
	EXPECT_EQ( "true,true,true", Eval( "tostring( pcall( g.insert, g, stage ) ) .. ',' .. "
		"tostring( pcall( inner.insert, inner, 1, stage ) ) .. ',' .. tostring( stage.parent == nil )" ) );
	EXPECT_EQ( "a,b,c,inner", ChildNames( *g ) );
	EXPECT_EQ( nullptr, Stage().GetParent() );
	message = Eval( "select( 2, pcall( stage.insert, stage, stage ) )" );
	EXPECT_NE( std::string::npos, message.find( "into itself" ) ) << message;
}

TEST_F( PropertyTableTest, ToFrontToBackAndParents )
{
	TestGroup* g = Group( "g" );
	Shape( "a", 0, 0, 10, 10, g );
	Shape( "b", 0, 0, 10, 10, g );
	Shape( "c", 0, 0, 10, 10, g );
	// The front is the end of the child list: a,b,c becomes b,c,a. Moving c to the back then puts
	// it first, giving c,b,a.
	Run( "a:toFront()" );
	EXPECT_EQ( "b,c,a", ChildNames( *g ) );
	Run( "c:toBack()" );
	EXPECT_EQ( "c,b,a", ChildNames( *g ) );
	EXPECT_EQ( "true,true", Eval( "tostring( a.parent == g ) .. ',' .. tostring( a:getParent() == g )" ) );

	// Off the current stage (g waits in the orphanage): parent and stage are hidden,
	// getParent still answers.
	Run( "g:removeSelf()" );
	EXPECT_EQ( "nil,nil,true", Eval( "tostring( a.parent ) .. ',' .. tostring( a.stage ) .. ',' .. tostring( a:getParent() == g )" ) );

	// Without a parent toFront does nothing and removeSelf answers nothing.
	HitShape* loose = new HitShape( "loose", 10, 10 );
	LuaProxy::PushObject( L(), loose );
	lua_setglobal( L(), "loose" );
	// select( '#', ... ) counts results, so "0" means that removeSelf returned no value at all,
	// not even nil.
	EXPECT_EQ( "0", Eval( "( function() loose:toFront(); return select( '#', loose:removeSelf() ) end )()" ) );
	// Drops the global before the delete, so that no later script reaches the object through it.
	lua_pushnil( L() );
	lua_setglobal( L(), "loose" );
	delete loose;
}

// An empty table stands for a receiver that is no display object. The methods then return no
// values, and a, whose method was borrowed, must not move.
TEST_F( PropertyTableTest, MethodsOnForeignTablesDoNothingAndOnOtherValuesRaise )
{
	Shape( "a", 0, 0 );
	EXPECT_EQ( "0,0", Eval( "select( '#', a.translate( {}, 1, 2 ) ) .. ',' .. select( '#', a.localToContent( {}, 1, 2 ) )" ) );
	EXPECT_EQ( "0,0", Eval( "a.x .. ',' .. a.y" ) );
	// A first argument that is no table at all is a call made with '.' instead of ':'.
	EXPECT_EQ( "false ERROR: table expected. If this is a function call, you might have used '.' instead of ':'",
		Eval( "table.concat( { tostring( pcall( a.translate, 5, 1, 2 ) ), select( 2, pcall( a.translate, 5, 1, 2 ) ) }, ' ' )" ) );
	EXPECT_EQ( "0,0", Eval( "a.x .. ',' .. a.y" ) );
	std::string message = Eval( "select( 2, pcall( a.translate, a, 'x' ) )" );
	EXPECT_NE( std::string::npos, message.find( "number expected" ) ) << message;
}

// Removal has two stages. removeSelf moves the object to the orphanage at once and returns its
// table, and the finalize event comes with a later collection. The log records the order in which
// these happen.
TEST_F( PropertyTableTest, RemoveSelfFinalizesAfterTheFrameAndStopsHitTests )
{
	HitShape* shape = Shape( "o", 50.0f, 50.0f );
	Run( "log = {}\n"
		"o:addEventListener( 'finalize', function( e ) log[#log + 1] = 'finalize:' .. tostring( e.target == o ) end )\n"
		"o:addEventListener( 'touch', function() log[#log + 1] = 'touch' end )\n"
		"Runtime:addEventListener( 'touch', function() log[#log + 1] = 'runtime' end )\n"
		"removed = o:removeSelf()\n"
		"log[#log + 1] = 'removed:' .. tostring( removed == o )" );
	EXPECT_EQ( "removed:true", Eval( "table.concat( log, ' ' )" ) );
	// The C++ object still exists here and can be asked for its parent. After the dispatch below
	// it has been finalized, so the test looks only at the Lua side from then on.
	EXPECT_EQ( shape->GetParent(), &GetDisplay().GetOrphanage() );
	EXPECT_EQ( -1, Stage().Find( shape ) );

	// The object is gone from the stage: the touch reaches the runtime only; the
	// dispatch's collection then finalizes it.
	Walk();
	// A HitShape reports a hit at any point by default, so only its absence from the stage can
	// keep 'touch' out of the log.
	fRuntime->DispatchEvent( TouchEvent( TouchEvent::kBegan, 50.0f, 50.0f, 50.0f, 50.0f ) );
	EXPECT_EQ( "removed:true runtime finalize:true", Eval( "table.concat( log, ' ' )" ) );
	// The table outlives the object, but its link to the C++ side is gone.
	EXPECT_EQ( "nil", Eval( "rawget( o, '_proxy' )" ) );
}

TEST_F( PropertyTableTest, RemoveByIndexAndByObject )
{
	TestGroup* g = Group( "g" );
	Shape( "a", 0, 0, 10, 10, g );
	Shape( "b", 0, 0, 10, 10, g );
	Shape( "c", 0, 0, 10, 10, g );
	// An index past the end gives nil, and so does Runtime below, which is no child of g.
	EXPECT_EQ( "nil", Eval( "g:remove( 10 )" ) );
	EXPECT_EQ( "a,b,c", ChildNames( *g ) );
	EXPECT_EQ( "nil", Eval( "g:remove( Runtime )" ) );
	EXPECT_EQ( "true", Eval( "g:remove( 2 ) == b" ) );
	EXPECT_EQ( "true", Eval( "g:remove( c ) == c" ) );
	EXPECT_EQ( "a", ChildNames( *g ) );
	// Back before the collection: alive again.
	Run( "g:insert( c )" );
	GetDisplay().Collect( L() );
	EXPECT_EQ( "a,c", ChildNames( *g ) );
	EXPECT_EQ( "true", Eval( "c.parent == g" ) );

	// A group that is on no stage refuses removals.
	TestGroup* loose = new TestGroup( "loose" );
	HitShape* child = new HitShape( "child", 10, 10 );
	loose->Insert( -1, child, false );
	LuaProxy::PushObject( L(), loose );
	lua_setglobal( L(), "loose" );
	std::string message = Eval( "select( 2, pcall( loose.remove, loose, 1 ) )" );
	EXPECT_NE( std::string::npos, message.find( "already been removed from the stage" ) ) << message;
	EXPECT_EQ( "child", ChildNames( *loose ) );
	lua_pushnil( L() );
	lua_setglobal( L(), "loose" );
	delete loose;
}

// The description is searched as text. Keys are mostly matched with their quotes, so that a longer
// name or a value does not count as a hit.
TEST_F( PropertyTableTest, PropertiesDescriptionListsTheVisibleKeys )
{
	Shape( "o", 0, 0 );
	Group( "g" );
	std::string text = Eval( "o._properties" );
	for ( const char* key : { "\"xScale\": 1", "\"rotation\": 0", "\"isVisible\"", "\"alpha\"", "\"anchorX\"" } )
	{
		EXPECT_NE( std::string::npos, text.find( key ) ) << key << " in " << text;
	}
	// These keys must stay out of a plain shape's description. numChildren does appear for a
	// group, as the last check shows.
	for ( const char* key : { "stageWidth", "numChildren", "\"length\"", "xOrigin" } )
	{
		EXPECT_EQ( std::string::npos, text.find( key ) ) << key << " in " << text;
	}
	std::string group = Eval( "g._properties" );
	EXPECT_EQ( '{', group[0] ) << group;
	EXPECT_NE( std::string::npos, group.find( "\"numChildren\": 0" ) ) << group;
}

} // namespace
