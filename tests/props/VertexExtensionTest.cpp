// Vertex extensions from Lua: graphics.defineVertexExtension's answers and errors, the
// registry's checks against what the GPU supports, the bytes that setAttributeValue stores
// for a shape's fill and a line's stroke, and property descriptions of userdata.
#include "LuaLibrariesFixture.h"

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paths/Rtt_VertexExtensionRegistry.h"
#include "Lua/Rtt_Lua.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_Geometry.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Rtt;
using namespace PropsTest;

namespace
{

// Drives vertex extensions from Lua scripts and from direct C++ calls, then reads the results back
// from the registry and from the geometry that holds the extension data. The Lua tests reach the
// same registry through the state of the fixture, so names defined in a script can be looked up in
// C++ afterwards. The write test goes one step further: it takes the display objects behind Lua
// globals, follows their paths to the geometry and compares raw bytes at computed offsets. The
// last test hands userdata to the property description code and checks both the text and the Lua
// stack.
class VertexExtensionLuaTest : public LuaLibrariesFixture
{
	protected:
		// The display object behind the Lua global name.
		template < typename T >
		T* Object( const char* name )
		{
			// The conversion has to run before the pop, while index -1 still names the global's
			// value. A display object of another class gives null from the cast, which is why
			// callers assert the result before using it.
			lua_getglobal( L(), name );
			T* object = dynamic_cast< T* >( DisplayObjectProxyVTable::ToDisplayObject( L(), -1 ) );
			lua_pop( L(), 1 );
			return object;
		}

		static float FloatAt( const U8* bytes, size_t offset )
		{
			float f = 0;
			// Copying the bytes avoids reading a float through a pointer into a byte buffer, where
			// alignment is not guaranteed.
			memcpy( &f, bytes + offset, sizeof( f ) );
			return f;
		}
};

// The test renderer offers 12 attribute slots, instancing and divisors, but no instance index.
TEST_F( VertexExtensionLuaTest, DefinitionsAnswerOrRaise )
{
	// The rows run in order against one registry, so the second is refused because the first has
	// already taken the name 'a'. The slot rows sit on either side of the limit of 12: a window of
	// 11 plus one more attribute makes 12 and is accepted, a window of 12 plus one makes 13 and is
	// refused.
	struct Case { const char* what; const char* params; const char* expected; } cases[] =
	{
		{ "per-vertex attributes", "{ name = 'a', { name = 'w', type = 'float', componentCount = 2 }, "
			"{ name = 'm', type = 'byte', componentCount = 3, normalized = true } }", "true" },
		{ "a name taken", "{ name = 'a', { name = 'w', type = 'float' } }", "false" },
		{ "int attributes", "{ name = 'ints', { name = 'i', type = 'int', componentCount = 3 } }", "true" },
		{ "per-instance and window", "{ name = 'inst', { name = 's', type = 'float', instancesToReplicate = 2 }, "
			"{ name = 'win', type = 'float', windowSize = 3 }, { name = 'f', type = 'float', instanced = true } }", "true" },
		{ "not a table", "'a'", "false" },
		{ "no name", "{ { name = 'w', type = 'float' } }", "false" },
		{ "a name that is not a string", "{ name = 4, { name = 'w', type = 'float' } }", "false" },
		{ "no attributes", "{ name = 'none' }", "false" },
		{ "4 components", "{ name = 'c4', { name = 'w', type = 'float', componentCount = 4 } }", "false" },
		{ "0 components", "{ name = 'c0', { name = 'w', type = 'float', componentCount = 0 } }", "false" },
		{ "5 components", "{ name = 'c5', { name = 'w', type = 'float', componentCount = 5 } }", "false" },
		{ "components not a number", "{ name = 'cs', { name = 'w', type = 'float', componentCount = 'two' } }", "false" },
		{ "negative divisor", "{ name = 'nd', { name = 'w', type = 'float', instancesToReplicate = -1 } }", "false" },
		{ "negative window", "{ name = 'nw', { name = 'w', type = 'float', windowSize = -2 } }", "false" },
		{ "12 slots fit", "{ name = 'w12', { name = 'w', type = 'float', windowSize = 11 }, { name = 'x', type = 'byte' } }", "true" },
		{ "13 slots do not", "{ name = 'w13', { name = 'w', type = 'float', windowSize = 12 }, { name = 'x', type = 'byte' } }", "false" },
		{ "instance index unsupported", "{ name = 'id', instanceByID = true, { name = 'w', type = 'float' } }", "false" },
		{ "bad type raises", "{ name = 'bt', { name = 'w', type = 'double' } }", "error: attribute 1 ('w') needs a 'type'" },
		{ "missing type raises", "{ name = 'mt', { name = 'w' } }", "error: attribute 1 ('w') needs a 'type'" },
		{ "element not a table raises", "{ name = 'et', { name = 'w', type = 'float' }, 'x' }",
			"error: attribute 2 must be a table, got string" },
		{ "attribute without name raises", "{ name = 'an', { type = 'float' } }",
			"error: attribute 1 needs a string 'name', got nil" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		// pcall turns a raised error into text, so one string covers all three outcomes. A
		// returned false becomes the string 'false', which Lua counts as true, so it does not slip
		// into the error branch.
		std::string result = Eval( std::string( "( function() local ok, r = pcall( graphics.defineVertexExtension, " )
			+ c.params + " ) return ok and tostring( r ) or 'error: ' .. r end )()" );
		// The 7 is the length of "error: ". Such rows are checked in two parts: the function's own
		// prefix must open the message, and the text after those 7 characters may stand anywhere
		// in it.
		if ( 0 == strncmp( c.expected, "error: ", 7 ) )
		{
			EXPECT_EQ( 0u, result.find( "error: graphics.defineVertexExtension(): " ) ) << result;
			EXPECT_NE( std::string::npos, result.find( c.expected + 7 ) ) << result;
		}
		else
		{
			EXPECT_EQ( c.expected, result );
		}
	}

	// Accepted definitions must be found by name, and refused ones must have left nothing behind.
	// The two attributes of 'a' take 2 floats and 3 bytes, 11 bytes together, and fit in one extra
	// vertex.
	VertexExtensionRegistry& registry = VertexExtensionRegistry::Get( L() );
	ASSERT_TRUE( registry.Find( "a" ) );
	EXPECT_EQ( 2, registry.Find( "a" )->GetAttributeCount() );
	EXPECT_EQ( 1u, registry.Find( "a" )->ExtraVertexCount() );
	ASSERT_TRUE( registry.Find( "inst" ) );
	EXPECT_TRUE( registry.Find( "inst" )->HasInstanceRateData() );
	EXPECT_FALSE( registry.Find( "c4" ) );
	EXPECT_FALSE( registry.Find( "w13" ) );
}

TEST_F( VertexExtensionLuaTest, RegistryChecksTheGPUsSupport )
{
	// The last three numbers of each initialiser vary between the cases: component count, window
	// size and instance divisor. A divisor of 0 means per-vertex data.
	const LumoraVertexAttribute perVertex = { "v", 1, 0, 2, 0, 0 };
	const LumoraVertexAttribute perInstance = { "i", 1, 0, 1, 0, 1 };
	const LumoraVertexAttribute everyTwo = { "t", 1, 0, 1, 0, 2 };
	const LumoraVertexAttribute window = { "w", 1, 0, 1, 4, 0 };
	const LumoraVertexAttribute fourComponents = { "f", 1, 0, 4, 0, 0 };
	typedef VertexExtensionRegistry::Support Support;
	// The first value is the number of attribute slots. noDivisors still allows instancing and
	// serves two refusals below, the divisor of 2 and the instance index.
	const Support full = { 12, true, true, true, "" };
	const Support noInstancing = { 12, false, false, false, nullptr };
	const Support noDivisors = { 12, true, true, false, nullptr };
	const Support fewSlots = { 3, true, true, true, "" };
	struct Case { const char* what; LumoraVertexAttribute attribute; bool byID; Support support; bool expected; } cases[] =
	{
		{ "per vertex", perVertex, false, noInstancing, true },
		{ "per instance", perInstance, false, full, true },
		{ "per instance without instancing", perInstance, false, noInstancing, false },
		{ "divisor 2", everyTwo, false, full, true },
		{ "divisor 2 without divisors above 1", everyTwo, false, noDivisors, false },
		{ "window of 4", window, false, full, true },
		{ "window of 4 in 3 slots", window, false, fewSlots, false },
		{ "window without instancing", window, false, noInstancing, false },
		{ "4 components", fourComponents, false, full, false },
		{ "instance index", perVertex, true, full, true },
		{ "instance index unsupported", perVertex, true, noDivisors, false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		// The extension points at the attribute inside the case row, which outlives both calls
		// below. The instance index request travels as a flag of 1.
		LumoraVertexExtension extension = { VertexExtensionRegistry::kExtensionSize, 0, c.byID ? 1u : 0u, 1, &c.attribute };
		EXPECT_EQ( c.expected, VertexExtensionRegistry::IsSupported( extension, c.support ) );
		// A new registry for each case keeps the name "x" free; with a shared one, later cases
		// would be refused as duplicates.
		VertexExtensionRegistry registry;
		// The check, the registration and the lookup must agree, so a refused extension cannot be
		// found afterwards.
		EXPECT_EQ( c.expected, registry.Register( "x", &extension, c.support ) );
		EXPECT_EQ( c.expected, nullptr != registry.Find( "x" ) );
	}

	VertexExtensionRegistry registry;
	// A valid extension is the base for the refusals that follow. Each of them spoils one thing,
	// such as the name, the pointer, the size or the count, so the refusal has a single cause.
	LumoraVertexExtension extension = { VertexExtensionRegistry::kExtensionSize, 0, 0, 1, &perVertex };
	EXPECT_TRUE( registry.Register( "x", &extension, full ) );
	EXPECT_FALSE( registry.Register( "x", &extension, full ) ) << "a name is registered once";
	EXPECT_FALSE( registry.Register( "", &extension, full ) );
	EXPECT_FALSE( registry.Register( nullptr, &extension, full ) );
	EXPECT_FALSE( registry.Register( "y", nullptr, full ) );
	LumoraVertexExtension wrongSize = extension;
	wrongSize.size = 16;
	EXPECT_FALSE( registry.Register( "y", &wrongSize, full ) );
	LumoraVertexExtension none = extension;
	none.count = 0;
	EXPECT_FALSE( registry.Register( "y", &none, full ) );
	EXPECT_FALSE( registry.Find( "y" ) );
	// The shared pointer is taken before the name is removed, so the list must survive the
	// registry's own reference being dropped.
	std::shared_ptr< FormatExtensionList > kept = registry.Find( "x" );
	EXPECT_TRUE( registry.Unregister( "x" ) );
	EXPECT_FALSE( registry.Unregister( "x" ) );
	EXPECT_FALSE( registry.Find( "x" ) );
	EXPECT_EQ( 1, kept->GetAttributeCount() ) << "users of the list keep it";
}

TEST_F( VertexExtensionLuaTest, WritesLandInTheGeometrysExtensionData )
{
	// Vertices and instances count from 1 in Lua. The script uses both the dot and the colon form
	// of setAttributeValue, and both must store their values. The line gets its extension before
	// the third point is appended, so its data has to grow with it.
	Run( "graphics.defineVertexExtension{ name = 'tint', { name = 'weight', type = 'float', componentCount = 2 }, "
		"{ name = 'mark', type = 'byte', componentCount = 3 } } "
		"graphics.defineVertexExtension{ name = 'shifts', { name = 'shift', type = 'float', componentCount = 2, "
		"instancesToReplicate = 1 } } "
		"r = display.newRect( 0, 0, 10, 10 ) r.fillExtension = 'tint' r.strokeExtension = 'shifts' "
		"local d = r.fillExtendedData "
		"d.setAttributeValue( 2, 'weight', 0.25, -3 ) "
		"d:setAttributeValue( 4, 'mark', 255, 7.9, 300 ) "
		"local s = r.strokeExtendedData s.instances = 3 s.setAttributeValue( 3, 'shift', 1.5, 2.5 ) "
		"l = display.newLine( 0, 0, 10, 0 ) l.strokeExtension = 'tint' l:append( 20, 0 ) "
		"l.extendedData.setAttributeValue( 8, 'weight', 9, 10 )" );
	ShapeObject* rect = Object< ShapeObject >( "r" );
	ASSERT_NE( nullptr, rect );
	Geometry* fill = rect->GetPath().GetFillGeometry();
	ASSERT_NE( nullptr, fill->GetExtensionBlock() );
	const Geometry::ExtensionBlock& block = *fill->GetExtensionBlock();
	// Not kept on the GPU: one 44-byte extension slot per vertex, packed.
	ASSERT_FALSE( fill->GetStoredOnGPU() );
	ASSERT_EQ( 4u, block.fExtendedVertexData.size() );
	const U8* bytes = reinterpret_cast< const U8* >( block.fExtendedVertexData.data() );
	// Vertex 1 was not written and reads zero. Vertex 2 starts at 1 * 44 = 44, and its second
	// float follows 4 bytes later at 48.
	EXPECT_EQ( 0.0f, FloatAt( bytes, 0 ) );
	EXPECT_EQ( 0.25f, FloatAt( bytes, 44 ) );
	EXPECT_EQ( -3.0f, FloatAt( bytes, 48 ) );
	// Vertex 4 starts at 3 * 44 = 132, and 'mark' comes after the two floats of 'weight', 8 bytes
	// in. The fraction of 7.9 is dropped, and 300 is held at 255.
	EXPECT_EQ( 255, bytes[3 * 44 + 8] );
	EXPECT_EQ( 7, bytes[3 * 44 + 9] );
	EXPECT_EQ( 255, bytes[3 * 44 + 10] ) << "bytes saturate";

	const Geometry::ExtensionBlock* strokeBlock = rect->GetPath().GetStrokeGeometry()->GetExtensionBlock();
	ASSERT_NE( nullptr, strokeBlock );
	EXPECT_EQ( 3u, strokeBlock->fInstanceCount );
	ASSERT_EQ( 1u, strokeBlock->fInstanceData.size() );
	// Each instance takes two floats, 8 bytes, so instance 3 lies at 16 and 20 and ends at 24. The
	// size is asserted first because the reads below have no bounds check.
	ASSERT_LE( 24u, strokeBlock->fInstanceData[0].size() );
	EXPECT_EQ( 1.5f, FloatAt( strokeBlock->fInstanceData[0].data(), 16 ) );
	EXPECT_EQ( 2.5f, FloatAt( strokeBlock->fInstanceData[0].data(), 20 ) );

	LineObject* line = Object< LineObject >( "l" );
	ASSERT_NE( nullptr, line );
	const Geometry::ExtensionBlock* lineBlock = line->GetPath().GetGeometry()->GetExtensionBlock();
	ASSERT_NE( nullptr, lineBlock );
	ASSERT_EQ( 8u, lineBlock->fExtendedVertexData.size() ) << "appending points grows the data";
	// Vertex 8 is the last of the 8 entries, so its first float lies at 7 * 44 = 308.
	EXPECT_EQ( 9.0f, FloatAt( reinterpret_cast< const U8* >( lineBlock->fExtendedVertexData.data() ), 7 * 44 ) );
	EXPECT_EQ( "userdata", Eval( "type( l.extendedData )" ) );
	EXPECT_EQ( "true", Eval( "l.extendedData == l.extendedData" ) );
}

// Property descriptions read a proxy through its own __index body; other userdata under
// the same keys describe nothing, whatever their metatables answer.
TEST_F( VertexExtensionLuaTest, PropertyDescriptionsReadOnlyProxies )
{
	// The fake userdata answers every key with text shaped like a real description. If its
	// metatable were consulted, that text would show up in the output.
	Run( "r = display.newRect( 0, 0, 10, 10 ) r:setFillColor( 1, 0, 0 ) "
		"fake = newproxy( true ) getmetatable( fake ).__index = function() return '\"x\": 1' end" );
	// The expected text is the start of the description, not all of it. The last row passes a real
	// paint under a key that is not described.
	struct Case { const char* value; const char* key; const char* expected; } cases[] =
	{
		{ "r.fill", "fill", "\"fill\": { \"r\": 1, " },
		{ "r.path", "path", "\"path\": { " },
		{ "fake", "fill", "" },
		{ "r.fill", "other", "" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.value );
		// Starting from an empty stack puts the described value at index 1 and makes the count of
		// 3 below exact.
		lua_settop( L(), 0 );
		ASSERT_EQ( 0, luaL_dostring( L(), ( std::string( "return " ) + c.value ).c_str() ) );
		// Values above the described one must not disturb it.
		lua_pushinteger( L(), 7 );
		lua_pushstring( L(), "above" );
		std::vector< char > buffer( 10240, '\0' );
		const int n = Lua::PropertyToJSON( L(), 1, c.key, buffer.data(), buffer.size(), 0 );
		EXPECT_EQ( 3, lua_gettop( L() ) ) << "the stack is left as it was";
		// The returned length decides how much of the buffer is text.
		std::string text( buffer.data(), (size_t)n );
		EXPECT_EQ( 0u, text.find( c.expected ) ) << text;
		// An empty string is found at position 0 of any text, so the check above cannot fail for
		// these rows and the text itself must be compared.
		if ( ! *c.expected ) { EXPECT_EQ( "", text ); }
	}
	lua_settop( L(), 0 );
}

} // namespace
