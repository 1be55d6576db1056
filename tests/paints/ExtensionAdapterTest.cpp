// Vertex-extension data of a path's geometry as Lua sees it: attribute details, writes of
// per-vertex and per-instance values, the instance count, and the warnings of misuse.
#include "PaintsTestSupport.h"

#include "Display/Paths/Rtt_DisplayPath.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_Geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;
using PaintsTest::LuaFixture;
using PaintsTest::TestObserver;
using ::testing::HasSubstr;

namespace
{

// Exercises the adapter through a real Lua stack and then reads the raw bytes back. Bind builds a
// format list from plain attribute records and puts it on a fresh geometry, Set performs one write
// with Lua values, and the tests compare memory, the observer's flags and the logged text.
// Geometry and observer belong to the fixture, so Bind has to run before Set, and a second Bind
// destroys the geometry that an earlier reference names. The log is static and keeps growing until
// a test clears it.
typedef DisplayPath::ExtensionAdapter Adapter;

// Type 1 reads back as "float" and 0 as "byte". With instances at 0 the attribute is per vertex,
// otherwise it goes to the instance data. The name is stored as a bare pointer, hence the string
// literals at the call sites.
LumoraVertexAttribute
Attr( const char* name, uint32_t type, uint8_t components, uint32_t instances = 0, bool normalized = false )
{
	LumoraVertexAttribute a = {};
	a.name = name;
	a.type = type;
	a.normalized = normalized ? 1 : 0;
	a.components = components;
	a.instancesToReplicate = instances;
	return a;
}

class ExtensionAdapterTest : public ::testing::Test
{
	protected:
		// A geometry of vertexCount vertices whose extension has the attributes.
		Geometry& Bind( std::vector< LumoraVertexAttribute > attributes, bool storedOnGPU, U32 vertexCount = 4,
			bool instanceByID = false )
		{
			// The extension only points into the by-value vector, which lives until Bind returns.
			LumoraVertexExtension extension = { 0, 0, instanceByID ? 1u : 0u, uint32_t( attributes.size() ), attributes.data() };
			std::shared_ptr< FormatExtensionList > list( FormatExtensionList::Build( nullptr, &extension ) );
			EXPECT_TRUE( list );
			fGeometry.reset( new Geometry( nullptr, Geometry::kTriangles, vertexCount, 0, storedOnGPU ) );
			Geometry::ExtensionBlock* block = fGeometry->EnsureExtension();
			// The list goes in before UpdateData, which receives just the storage mode and the
			// vertex count and so depends on the block for the attributes.
			block->SetExtensionList( list );
			block->UpdateData( storedOnGPU, vertexCount );
			return *fGeometry;
		}

		std::string Warnings() const { return LuaFixture::AllEntries(); }

		// Calls SetAttributeValue with the Lua values of args.
		void Set( int index, const char* name, const char* args )
		{
			// Emptying the stack makes the first value land at index 1, the index handed to
			// SetAttributeValue. The chunk returns all its values, so "0.25, nil, 4" fills slots 1
			// to 3.
			lua_settop( L, 0 );
			ASSERT_EQ( 0, luaL_dostring( L, ( std::string( "return " ) + args ).c_str() ) );
			Adapter::SetAttributeValue( L, *fGeometry, &fObserver, index, name, 1 );
		}

		LuaFixture fLua;
		// Initialised from fLua, which therefore has to be declared first.
		lua_State* L = fLua.L;
		TestObserver fObserver;
		std::unique_ptr< Geometry > fGeometry;
};

TEST_F( ExtensionAdapterTest, TwoAdaptersAndTheirKeys )
{
	EXPECT_TRUE( Adapter::Fill().IsFill() );
	EXPECT_FALSE( Adapter::Stroke().IsFill() );
	int count = 0;
	const char* const* keys = Adapter::Keys( count );
	// Asserted because the lines below read keys[0] to keys[2].
	ASSERT_EQ( 3, count );
	EXPECT_STREQ( "getAttributeDetails", keys[0] );
	EXPECT_STREQ( "instances", keys[1] );
	EXPECT_STREQ( "setAttributeValue", keys[2] );
}

TEST_F( ExtensionAdapterTest, WithoutExtensionEverythingWarns )
{
	Geometry plain( nullptr, Geometry::kTriangles, 4, 0, false );

	Adapter::PushAttributeDetails( L, plain, "tint" );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	EXPECT_THAT( Warnings(), HasSubstr( "No extension bound." ) );

	// The first call logged the same text, which would satisfy the next check by itself.
	LuaFixture::Entries().clear();
	lua_pushnumber( L, 1 );
	// The nil pushed earlier still lies below the number, so the value's index is taken from the
	// top of the stack.
	Adapter::SetAttributeValue( L, plain, &fObserver, 1, "tint", lua_gettop( L ) );
	EXPECT_THAT( Warnings(), HasSubstr( "No extension bound." ) );
	EXPECT_EQ( 0, fObserver.invalidations );

	Adapter::PushInstances( L, plain );
	EXPECT_EQ( 0, lua_tointeger( L, -1 ) );
	EXPECT_FALSE( Adapter::SetInstances( L, plain, &fObserver, 2 ) );
	EXPECT_THAT( Warnings(), HasSubstr( "Unable to assign instances without extension." ) );
}

TEST_F( ExtensionAdapterTest, AttributeDetails )
{
	Geometry& g = Bind( { Attr( "tint", 1, 3 ), Attr( "mask", 0, 2, 0, true ) }, false );

	struct Case { const char* name; const char* type; int components; bool normalized; };
	const Case cases[] = { { "tint", "float", 3, false }, { "mask", "byte", 2, true } };
	for ( const Case& c : cases )
	{
		// Each round starts empty so that the table sits at index 1. The fields pile up above it,
		// and -1 is the one just fetched.
		lua_settop( L, 0 );
		Adapter::PushAttributeDetails( L, g, c.name );
		ASSERT_TRUE( lua_istable( L, 1 ) ) << c.name;
		lua_getfield( L, 1, "type" );
		EXPECT_STREQ( c.type, lua_tostring( L, -1 ) ) << c.name;
		lua_getfield( L, 1, "components" );
		EXPECT_EQ( c.components, lua_tointeger( L, -1 ) ) << c.name;
		lua_getfield( L, 1, "offset" );
		EXPECT_TRUE( lua_isnumber( L, -1 ) ) << c.name;
		lua_getfield( L, 1, "normalized" );
		EXPECT_EQ( c.normalized, lua_toboolean( L, -1 ) != 0 ) << c.name;
	}

	lua_settop( L, 0 );
	Adapter::PushAttributeDetails( L, g, "glow" );
	EXPECT_TRUE( lua_isnil( L, 1 ) );
	EXPECT_THAT( Warnings(), HasSubstr( "No attribute named glow." ) );
}

TEST_F( ExtensionAdapterTest, PerVertexValuesLandInTheirElement )
{
	for ( bool storedOnGPU : { false, true } )
	{
		Geometry& g = Bind( { Attr( "tint", 1, 3 ) }, storedOnGPU );
		const U32 extra = FormatExtensionList::GetExtraVertexSize( g.GetExtensionList() );
		ASSERT_GT( extra, 0u );

		fObserver.Reset();
		// Lua counts elements from 1, so element 3 is the vertex at index 2.
		Set( 3, "tint", "0.25, nil, 4" );
		EXPECT_EQ( 0x01, fObserver.dirty ) << storedOnGPU;

		int count = 0;
		const U8* bytes = reinterpret_cast< const U8* >( g.GetWritableExtendedVertexData( &count ) );
		const size_t vertex = sizeof( Geometry::Vertex );
		// Stored on the GPU, the extra bytes follow each vertex, so the third vertex's values lie
		// past two full strides and its own Vertex. Otherwise they are packed by themselves: with
		// 12 extra bytes per vertex they would start at byte 24.
		const size_t at = storedOnGPU ? vertex + 2 * ( vertex + extra ) : 2 * extra;
		float got[3];
		memcpy( got, bytes + at, sizeof( got ) );
		EXPECT_FLOAT_EQ( 0.25f, got[0] ) << storedOnGPU;
		EXPECT_FLOAT_EQ( 0.0f, got[1] ) << storedOnGPU; // nil counts as 0
		EXPECT_FLOAT_EQ( 4.0f, got[2] ) << storedOnGPU;
	}
}

TEST_F( ExtensionAdapterTest, WritesThatCannotLandAreRefused )
{
	Bind( { Attr( "tint", 1, 3 ), Attr( "level", 0, 1 ) }, false, 4 );

	struct Case { int index; const char* name; const char* args; const char* warning; };
	const Case cases[] = {
		{ 0, "tint", "1", "Index is non-positive" },
		{ -2, "tint", "1", "Index is non-positive" },
		{ 1, "glow", "1", "No attribute named glow." },
		{ 5, "tint", "1, 2, 3", "Index 5 is out of bounds." },
		{ 100000, "level", "1", "Index 100000 is out of bounds." },
	};
	for ( const Case& c : cases )
	{
		// Cleared for each case, as two neighbours expect the same warning and the second could
		// pass on the first one's entry.
		LuaFixture::Entries().clear();
		fObserver.Reset();
		Set( c.index, c.name, c.args );
		EXPECT_THAT( Warnings(), HasSubstr( c.warning ) ) << c.index << " " << c.name;
		EXPECT_EQ( 0, fObserver.invalidations ) << c.index << " " << c.name;
	}

	// Bytes are saturated into their range.
	Set( 4, "level", "300" );
	int count = 0;
	const U8* bytes = reinterpret_cast< const U8* >( fGeometry->GetWritableExtendedVertexData( &count ) );
	const U32 extra = FormatExtensionList::GetExtraVertexSize( fGeometry->GetExtensionList() );
	const int found = const_cast< FormatExtensionList* >( fGeometry->GetExtensionList() )->FindName( "level" );
	const U32 offset = fGeometry->GetExtensionList()->GetAttributes()[found].GetOffset();
	// Element 4 is vertex 3. Wrapping 300 into a byte would give 44, so 255 shows that the value
	// was clamped.
	EXPECT_EQ( 255, bytes[3 * extra + offset] );
}

TEST_F( ExtensionAdapterTest, InstancesGrowTheInstanceData )
{
	Geometry& g = Bind( { Attr( "tint", 1, 3 ), Attr( "offset", 1, 2, 1 ) }, false );
	Geometry::ExtensionBlock* block = g.GetExtensionBlock();
	ASSERT_EQ( 1u, block->fInstanceData.size() );

	// No instance yet: nowhere to write.
	Set( 1, "offset", "1, 2" );
	EXPECT_THAT( Warnings(), HasSubstr( "Index is out of bounds" ) );

	struct Case { lua_Number count; bool accepted; U32 stored; };
	// The rows build on each other: the refused -1 has to leave the 3 of the row before it, and 1
	// then lowers the count.
	const Case cases[] = { { 3, true, 3 }, { -1, false, 3 }, { 1, true, 1 } };
	for ( const Case& c : cases )
	{
		fObserver.Reset();
		EXPECT_EQ( c.accepted, Adapter::SetInstances( L, g, &fObserver, c.count ) ) << c.count;
		EXPECT_EQ( c.stored, block->fInstanceCount ) << c.count;
		EXPECT_EQ( c.accepted ? 0x01 : 0, fObserver.dirty ) << c.count;
	}
	EXPECT_THAT( Warnings(), HasSubstr( "Negative instance count" ) );
	// Grown for three instances of 8 bytes, never shrunk.
	EXPECT_GE( block->fInstanceData[0].size(), 24u );

	lua_settop( L, 0 );
	Adapter::PushInstances( L, g );
	EXPECT_EQ( 1, lua_tointeger( L, -1 ) );

	// With one instance counted, element 1 can be written and element 2 cannot.
	LuaFixture::Entries().clear();
	Set( 1, "offset", "1.5, -2" );
	EXPECT_EQ( "", Warnings() );
	float got[2];
	memcpy( got, block->fInstanceData[0].data(), sizeof( got ) );
	EXPECT_FLOAT_EQ( 1.5f, got[0] );
	EXPECT_FLOAT_EQ( -2.0f, got[1] );
	// The buffer still has room for three instances, so it is the count of 1, not the size, that
	// refuses this write.
	Set( 2, "offset", "1, 1" );
	EXPECT_THAT( Warnings(), HasSubstr( "Index is out of bounds" ) );
}

TEST_F( ExtensionAdapterTest, InstanceCountNeedsInstancing )
{
	Geometry& plain = Bind( { Attr( "tint", 1, 3 ) }, false );
	EXPECT_FALSE( Adapter::SetInstances( L, plain, &fObserver, 2 ) );
	EXPECT_THAT( Warnings(), HasSubstr( "Extension has no instance-rate members." ) );

	// Instancing by ID permits a count although no attribute is per instance.
	Geometry& byID = Bind( { Attr( "tint", 1, 3 ) }, false, 4, true );
	EXPECT_TRUE( Adapter::SetInstances( L, byID, &fObserver, 5 ) );
	EXPECT_FALSE( Adapter::SetInstances( L, byID, &fObserver, -5 ) );
	lua_settop( L, 0 );
	Adapter::PushInstances( L, byID );
	EXPECT_EQ( 5, lua_tointeger( L, -1 ) );

	// Any non-null address will do, since the check is only that WillFinalize resets the pointer.
	byID.GetExtensionBlock()->fProxy = this;
	Adapter::WillFinalize( byID );
	EXPECT_EQ( nullptr, byID.GetExtensionBlock()->fProxy );
}

} // namespace
