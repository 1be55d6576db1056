// Vertex-format extensions: building lists from plug-in descriptions, queries,
// compatibility between effect and geometry lists, and the reconciled format command.
#include "RenderTestSupport.h"

#include "Core/Rtt_String.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_GLCommandBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// Checks how vertex attribute descriptions become a FormatExtensionList and how such lists are
// queried, compared and written to a command buffer. Most tests describe attributes with Attr,
// turn them into an owned list with Build, and compare the result through Names, Groups or the
// list's own queries. Attributes are gathered into groups by divisor, so an attribute's index in
// the list can differ from its place in the description. The last two tests record one bind
// command and decode its bytes with StreamReader, in the order they were written.
typedef std::unique_ptr<FormatExtensionList> ListPtr;

// type 1 = float, 0 = bytes.
LumoraVertexAttribute Attr( const char* name, uint32_t type, uint8_t components, uint32_t instances = 0,
	uint16_t window = 0, bool normalized = false )
{
	// The name pointer is stored as it is, so the string must live until the list has been built;
	// the tests pass literals. With the default arguments the result is a plain per-vertex
	// attribute.
	LumoraVertexAttribute a;
	a.name = name;
	a.type = type;
	a.normalized = normalized ? 1 : 0;
	a.components = components;
	a.windowSize = window;
	a.instancesToReplicate = instances;
	return a;
}

ListPtr Build( std::vector<LumoraVertexAttribute> attributes, bool instanceByID = false )
{
	// The description points into the by-value vector, whose storage ends when this function
	// returns, so a finished list must not depend on that array.
	LumoraVertexExtension extension = { 0, 0, instanceByID ? 1u : 0u, uint32_t( attributes.size() ), attributes.data() };
	// A refused description comes back as null and so as an empty ListPtr, which callers test
	// before using the list.
	return ListPtr( FormatExtensionList::Build( nullptr, &extension ) );
}

// The attribute names of a list in attribute order.
std::vector<std::string> Names( FormatExtensionList& list )
{
	// FindName moves the entry it finds to the front, so without sorting, position i need not
	// belong to attribute i. This is also why the list is taken by non-const reference.
	list.SortNames();
	std::vector<std::string> names;
	// The loop needs no count: a position past the last attribute gives null and ends it.
	for ( uint32_t i = 0; const char* name = list.FindNameByAttribute( i ); ++i )
	{
		names.push_back( name );
	}
	return names;
}

// Groups as (divisor, count, size) triples.
std::vector<std::vector<uint32_t>> Groups( const FormatExtensionList& list )
{
	std::vector<std::vector<uint32_t>> groups;
	for ( uint32_t g = 0; g < list.GetGroupCount(); ++g )
	{
		const FormatExtensionList::Group& group = list.GetGroups()[g];
		// A window group shows up here with size 0, since its size field marks the window and
		// holds no record size.
		groups.push_back( { group.divisor, group.count, group.size } );
	}
	return groups;
}

// Records through a GL command buffer (recording needs no GL context) and exposes the bytes.
class StreamReader
{
	public:
		// Borrows the bytes: the command buffer must outlive the reader, and nothing more should
		// be recorded while it reads.
		explicit StreamReader( const uint8_t* bytes ) : fAt( bytes ) {}

		template < typename T >
		T Next()
		{
			// Copying avoids misaligned reads. In the bind command the first attribute starts at
			// byte 4 + 2 + 2 + 4 + 2 = 14, which is not a multiple of four. T has to be trivially
			// copyable.
			T value;
			memcpy( &value, fAt, sizeof( T ) );
			// The reader has no notion of the layout or the end. Calls must name the exact written
			// types in the written order, because one wrong size shifts every later value.
			fAt += sizeof( T );
			return value;
		}

	private:
		// Next unread byte; not owned.
		const uint8_t* fAt;
};

} // anonymous namespace

TEST( FormatExtensionListTest, AttributePacking )
{
	FormatExtensionList::Attribute a;
	a.type = 0;
	a.packed = FormatExtensionList::Attribute::Pack( 100, 3, true );
	EXPECT_EQ( 100, a.GetOffset() );
	EXPECT_EQ( 3u, a.GetComponentCount() );
	EXPECT_TRUE( a.IsNormalized() );
	// Three components of one byte each. The size comes from type and component count together, so
	// the same packed value gives 3 x 4 = 12 once the type becomes float.
	EXPECT_EQ( 3u, a.GetSize() ) << "bytes";
	EXPECT_TRUE( a.IsFloat() ) << "normalised bytes reach shaders as floats";
	a.type = 1;
	EXPECT_EQ( 12u, a.GetSize() );
	a.packed = FormatExtensionList::Attribute::Pack( 0x2001, 2, false ); // offset kept to 13 bits
	// 0x2001 is 8193 and 13 bits hold 0 to 8191, so the bit worth 8192 is dropped and 1 remains.
	// The next check shows that the dropped bit does not turn up as the normalized flag.
	EXPECT_EQ( 1, a.GetOffset() );
	EXPECT_FALSE( a.IsNormalized() );
	// Without normalizing, bytes do not count as floats; compare the normalized case above.
	a.type = 0;
	EXPECT_FALSE( a.IsFloat() );
}

TEST( FormatExtensionListTest, GroupQueries )
{
	// The fields are divisor, count and size. Divisor 0 means per-vertex data, and size 0 with a
	// divisor marks a window.
	const FormatExtensionList::Group perVertex = { 0, 2, 16 };
	const FormatExtensionList::Group everySecond = { 2, 1, 8 };
	const FormatExtensionList::Group window = { 1, 3, 0 };
	// Two floats, so one value takes 8 bytes in the sums below.
	FormatExtensionList::Attribute floats2 = { 0, 1, FormatExtensionList::Attribute::Pack( 0, 2, false ) };

	// Per-vertex data holds no instance values, whatever the instance count.
	EXPECT_EQ( 0u, perVertex.GetValueCount( 10 ) );
	// The division rounds up: 9 instances at one value per 2 need 5 values, the last serving a
	// single instance.
	EXPECT_EQ( 5u, everySecond.GetValueCount( 9 ) );
	EXPECT_EQ( 40u, everySecond.GetDataSize( 9, &floats2 ) );
	// The 40 bytes are counted in 44-byte vertices, rounded up, so one is enough.
	EXPECT_EQ( 1u, everySecond.GetVertexCount( 9, &floats2 ) );
	// Neighbouring instances share window values. Instance i reads values i to i + 2, so the tenth
	// instance reads 9, 10 and 11, which makes 12 values and not 30.
	EXPECT_EQ( 12u, window.GetWindowAttributeCount( 10 ) );
	// (10 values + 3 - 1) x 8 bytes
	EXPECT_EQ( 96u, window.GetDataSize( 10, &floats2 ) );
	// 96 bytes fill two 44-byte vertices and reach into a third.
	EXPECT_EQ( 3u, window.GetVertexCount( 10, &floats2 ) );
	EXPECT_TRUE( window.IsWindow() );
	EXPECT_FALSE( perVertex.IsInstanceRate() );
}

TEST( FormatExtensionListTest, BuildPlacesAttributesInGroups )
{
	const struct
	{
		const char* name;
		std::vector<LumoraVertexAttribute> attributes;
		std::vector<std::string> names;
		std::vector<std::vector<uint32_t>> groups; // divisor, count, size
	}
	// Sizes are the bytes of one record: "p" takes 8 and "q" 3, hence 11, while "v" takes 12 and
	// "u" 2, hence 14. A window becomes one attribute per element, with names numbered from 1, and
	// its count is the window size. The "w" and "s" case shows two groups of divisor 1 side by
	// side, as a window takes in no other attribute.
	cases[] =
	{
		{ "window size 1 is an ordinary per-vertex attribute",
			{ Attr( "a", 1, 2, 0, 1 ) }, { "a" }, { { 0, 1, 8 } } },
		{ "window of 3 makes a window group of divisor 1",
			{ Attr( "w", 1, 2, 0, 3 ) }, { "w1", "w2", "w3" }, { { 1, 3, 0 } } },
		{ "window replicated every 4 instances",
			{ Attr( "w", 1, 1, 4, 2 ) }, { "w1", "w2" }, { { 4, 2, 0 } } },
		{ "same divisors share a group, a new divisor appends one",
			{ Attr( "p", 1, 2, 2 ), Attr( "q", 0, 3, 2, 0, true ), Attr( "r", 1, 1, 3 ) },
			{ "p", "q", "r" }, { { 2, 2, 11 }, { 3, 1, 4 } } },
		{ "a per-vertex attribute after instanced ones goes first",
			{ Attr( "i", 1, 2, 1 ), Attr( "v", 1, 3, 0 ), Attr( "j", 1, 1, 1 ), Attr( "u", 0, 2, 0 ) },
			{ "v", "u", "i", "j" }, { { 0, 2, 14 }, { 1, 2, 12 } } },
		{ "a window group is never shared",
			{ Attr( "w", 1, 1, 0, 2 ), Attr( "s", 1, 1, 1 ) }, { "w1", "w2", "s" }, { { 1, 2, 0 }, { 1, 1, 4 } } },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		ListPtr list = Build( c.attributes );
		// A fatal check, since the lines below dereference the list. It ends the whole test, so
		// later cases do not run.
		ASSERT_TRUE( list );
		EXPECT_TRUE( list->OwnsStorage() );
		EXPECT_EQ( c.names, Names( *list ) );
		EXPECT_EQ( c.groups, Groups( *list ) );
		for ( uint32_t i = 0; i < list->GetAttributeCount(); ++i )
		{
			// Hashes and names have to be reordered together. When "v" and "u" move ahead of "i"
			// and "j", a hash left behind would show here. For windows the hash is that of the
			// numbered name, such as "w1".
			EXPECT_EQ( String::Hash( c.names[i].c_str() ), list->GetAttributes()[i].nameHash ) << c.names[i];
		}
	}
}

TEST( FormatExtensionListTest, BuildComputesOffsets )
{
	// Gives two groups: "a" and "b" per vertex, then the window "w" as attributes 2 to 4.
	ListPtr list = Build( { Attr( "a", 1, 3 ), Attr( "b", 0, 2, 0, 0, true ), Attr( "w", 1, 2, 0, 3 ) } );
	ASSERT_TRUE( list );
	const FormatExtensionList::Attribute* attributes = list->GetAttributes();
	EXPECT_EQ( 0, attributes[0].GetOffset() );
	// Attributes are packed without gaps: "a" fills 3 x 4 = 12 bytes and "b" follows at once.
	EXPECT_EQ( 12, attributes[1].GetOffset() );
	EXPECT_TRUE( attributes[1].IsNormalized() );
	// Offsets start again at 0 in a new group. Window elements lie one value apart, here 8 bytes,
	// giving 0, 8 and 16.
	EXPECT_EQ( 0, attributes[2].GetOffset() );
	EXPECT_EQ( 8, attributes[3].GetOffset() );
	EXPECT_EQ( 16, attributes[4].GetOffset() );
	EXPECT_EQ( 1u, list->ExtraVertexCount() ); // 14 bytes fit in one 44-byte slot
	EXPECT_EQ( 44u, FormatExtensionList::GetExtraVertexSize( list.get() ) );
	// The ordinary 44-byte vertex plus one extra slot of the same size. Without a list, the plain
	// 44 remains.
	EXPECT_EQ( 88u, FormatExtensionList::GetVertexSize( list.get() ) );
	EXPECT_EQ( 44u, FormatExtensionList::GetVertexSize( nullptr ) );
}

TEST( FormatExtensionListTest, BuildRefusesBadDescriptions )
{
	// Stands first so that it gathers the messages of every refusal below.
	RenderTest::LogCapture log;
	EXPECT_EQ( nullptr, FormatExtensionList::Build( nullptr, nullptr ) );
	LumoraVertexExtension empty = { 0, 0, 0, 0, nullptr };
	EXPECT_EQ( nullptr, FormatExtensionList::Build( nullptr, &empty ) );
	EXPECT_FALSE( Build( { Attr( nullptr, 1, 2 ) } ) );
	EXPECT_FALSE( Build( { Attr( "", 1, 2 ) } ) );
	EXPECT_FALSE( Build( { Attr( "a", 1, 0 ) } ) );
	// Two bits hold 0 to 3, so 4 would be stored as 0. The valid "a" before it does not help: one
	// bad attribute refuses the whole description.
	EXPECT_FALSE( Build( { Attr( "a", 1, 2 ), Attr( "four", 1, 4 ) } ) ) << "4 components do not fit in two bits";
	// Elements are 12 bytes apart, so the last of 1000 would start at 999 x 12 = 11988, past the
	// largest offset of 8191.
	EXPECT_FALSE( Build( { Attr( "w", 1, 3, 0, 1000 ) } ) ) << "window offsets beyond 13 bits";
	EXPECT_TRUE( log.Contains( "ERROR: vertex extension" ) );
}

TEST( FormatExtensionListTest, InstanceIDFlagOnlyWithoutInstanceData )
{
	EXPECT_TRUE( Build( { Attr( "a", 1, 2 ) }, true )->HasInstanceID() );
	EXPECT_FALSE( Build( { Attr( "a", 1, 2 ) }, false )->HasInstanceID() );
	// The request is dropped, not refused: the list is still built, but an attribute with divisor
	// 1 makes it instanced by data.
	EXPECT_FALSE( Build( { Attr( "a", 1, 2, 1 ) }, true )->HasInstanceID() );
}

TEST( FormatExtensionListTest, RateQueries )
{
	const struct
	{
		const char* name;
		std::vector<LumoraVertexAttribute> attributes;
		bool vertexRate, instanceRate;
		// Counts groups, not attributes; attributes sharing a divisor would count once.
		uint32_t instanceGroups;
	}
	cases[] =
	{
		{ "per vertex only", { Attr( "v", 1, 2 ) }, true, false, 0 },
		{ "per vertex and one instance group", { Attr( "v", 1, 2 ), Attr( "i", 1, 2, 1 ) }, true, true, 1 },
		{ "one instance group", { Attr( "i", 1, 2, 1 ) }, false, true, 1 },
		{ "two instance groups", { Attr( "i", 1, 2, 1 ), Attr( "j", 1, 2, 2 ) }, false, true, 2 },
	};
	for ( const auto& c : cases )
	{
		ListPtr list = Build( c.attributes );
		ASSERT_TRUE( list ) << c.name;
		EXPECT_EQ( c.vertexRate, list->HasVertexRateData() ) << c.name;
		EXPECT_EQ( c.instanceRate, list->HasInstanceRateData() ) << c.name;
		EXPECT_EQ( c.instanceGroups, list->InstanceGroupCount() ) << c.name;
	}
	// A list made from null arrays with zero counts is valid and can be queried.
	const FormatExtensionList none = FormatExtensionList::FromArrays( nullptr, 0, nullptr, 0 );
	EXPECT_FALSE( none.HasInstanceRateData() );
	EXPECT_FALSE( none.HasVertexRateData() );
	// With no groups there is no last group to fall back on, so the answer is -1.
	EXPECT_EQ( -1, none.FindGroup( 0 ) );
}

TEST( FormatExtensionListTest, FindGroupAndHash )
{
	// "v" is attribute 0 in group 0; "i" and "j" share divisor 1 and become attributes 1 and 2 of
	// group 1.
	ListPtr list = Build( { Attr( "v", 1, 2 ), Attr( "i", 1, 2, 1 ), Attr( "j", 1, 2, 1 ) } );
	// The argument is an attribute index and the result a group index.
	EXPECT_EQ( 0, list->FindGroup( 0 ) );
	EXPECT_EQ( 1, list->FindGroup( 1 ) );
	EXPECT_EQ( 1, list->FindGroup( 2 ) );
	EXPECT_EQ( 1, list->FindGroup( 99 ) ) << "beyond the list: the last group";
	EXPECT_EQ( 2, list->FindHash( String::Hash( "j" ) ) );
	EXPECT_EQ( -1, list->FindHash( String::Hash( "k" ) ) );
	// The index of the group's first attribute, which is the sum of the counts before it: here 1.
	EXPECT_EQ( 1u, list->GroupStart( 1 ) );
}

TEST( FormatExtensionListTest, FindNameMovesTheEntryToTheFront )
{
	ListPtr list = Build( { Attr( "a", 1, 1 ), Attr( "b", 1, 1 ), Attr( "c", 1, 1 ) } );
	// The result is the attribute index, not the position among the names. The call also changes
	// the name order, which the checks below rely on.
	EXPECT_EQ( 2, list->FindName( "c" ) );
	// Failed lookups leave the order alone, so "c" is still in front afterwards.
	EXPECT_EQ( -1, list->FindName( "missing" ) );
	EXPECT_EQ( -1, list->FindName( nullptr ) );

	// No attribute has index 99, so a call that forgets to write the index is noticed.
	uint32_t index = 99;
	EXPECT_STREQ( "c", list->FindNameByAttribute( 0, &index ) ) << "unsorted: position 0 is the last found";
	EXPECT_EQ( 2u, index );
	// Restores attribute order, after which position and attribute index agree again.
	list->SortNames();
	EXPECT_STREQ( "a", list->FindNameByAttribute( 0, &index ) );
	EXPECT_EQ( 0u, index );
	// Three names occupy positions 0 to 2, so 3 is the first position without one.
	EXPECT_EQ( nullptr, list->FindNameByAttribute( 3 ) );
	EXPECT_EQ( nullptr, FormatExtensionList::FromArrays( nullptr, 0, nullptr, 0 ).FindNameByAttribute( 0 ) );
}

TEST( FormatExtensionListTest, IteratorsWalkGroupsAndAttributes )
{
	// Groups: "v" and "u" per vertex, "i" with divisor 1, "j" with divisor 3.
	ListPtr list = Build( { Attr( "v", 1, 2 ), Attr( "u", 1, 2 ), Attr( "i", 1, 2, 1 ), Attr( "j", 1, 2, 3 ) } );
	std::vector<uint32_t> attributes;
	for ( auto it = FormatExtensionList::Iterator::AllAttributes( list.get() ); ! it.IsDone(); it.Advance() )
	{
		attributes.push_back( it.GetAttributeIndex() );
	}
	EXPECT_EQ( ( std::vector<uint32_t>{ 0, 1, 2, 3 } ), attributes );

	std::vector<uint32_t> groups;
	for ( auto it = FormatExtensionList::Iterator::AllGroups( list.get() ); ! it.IsDone(); it.Advance() )
	{
		groups.push_back( it.GetGroupIndex() );
	}
	EXPECT_EQ( ( std::vector<uint32_t>{ 0, 1, 2 } ), groups );

	std::vector<uint32_t> instanced;
	std::vector<uint32_t> firstAttributes;
	// Skips the per-vertex group but keeps the list's own group numbers, so counting starts at 1.
	for ( auto it = FormatExtensionList::Iterator::InstancedGroups( list.get() ); ! it.IsDone(); it.Advance() )
	{
		instanced.push_back( it.GetGroupIndex() );
		// In a walk by groups this is the group's first attribute. "v" and "u" take 0 and 1, so
		// the instanced groups start at 2 and 3.
		firstAttributes.push_back( it.GetAttributeIndex() );
	}
	EXPECT_EQ( ( std::vector<uint32_t>{ 1, 2 } ), instanced );
	EXPECT_EQ( ( std::vector<uint32_t>{ 2, 3 } ), firstAttributes );

	// Limited to the first group, so one step ends the walk although two more groups follow.
	FormatExtensionList::Iterator first( list.get(), FormatExtensionList::Iterator::kFirstGroup,
		FormatExtensionList::Iterator::kPerGroup );
	ASSERT_FALSE( first.IsDone() );
	first.Advance();
	EXPECT_TRUE( first.IsDone() );

	// A null list gives an iterator that is already done, so callers can loop without testing for
	// null.
	EXPECT_TRUE( FormatExtensionList::Iterator::AllGroups( nullptr ).IsDone() );
	ListPtr perVertexOnly = Build( { Attr( "v", 1, 2 ) } );
	EXPECT_TRUE( FormatExtensionList::Iterator::InstancedGroups( perVertexOnly.get() ).IsDone() );
}

TEST( FormatExtensionListTest, FindCorrespondingInstanceGroup )
{
	// Groups and first attributes: "v" 0 at 0, "i" 1 at 1, "w" 2 at 2, "x" 3 at 4. Both windows
	// have divisor 1 and count 2, so the group alone cannot tell them apart.
	ListPtr geometry = Build( { Attr( "v", 1, 2 ), Attr( "i", 1, 2, 2 ), Attr( "w", 1, 1, 0, 2 ), Attr( "x", 1, 1, 0, 2 ) } );
	ListPtr shader = Build( { Attr( "x", 1, 1, 0, 2 ), Attr( "i", 1, 2, 2 ) } );
	ASSERT_TRUE( geometry && shader );

	uint32_t attribute = 99;
	// shader group 0 is the window "x" (divisor 1): the geometry's second window group matches by name.
	EXPECT_EQ( 3, geometry->FindCorrespondingInstanceGroup( &shader->GetGroups()[0], &shader->GetAttributes()[0], &attribute ) );
	// The output is the index of the matching group's first attribute in the geometry: "w1" and
	// "w2" take 2 and 3, so "x1" is 4.
	EXPECT_EQ( 4u, attribute );
	// The shader's window takes its attributes 0 and 1, so its group 1 starts at attribute 2.
	EXPECT_EQ( 1, geometry->FindCorrespondingInstanceGroup( &shader->GetGroups()[1], &shader->GetAttributes()[2], &attribute ) );
	EXPECT_EQ( 1u, attribute );

	const FormatExtensionList::Group unknown = { 7, 1, 4 };
	// No geometry group has divisor 7, so there is no match even though no attributes are given.
	EXPECT_EQ( -1, geometry->FindCorrespondingInstanceGroup( &unknown, nullptr, &attribute ) );
}

TEST( FormatExtensionListTest, Compatibility )
{
	ListPtr geometry = Build( { Attr( "a", 1, 2 ), Attr( "b", 1, 3 ), Attr( "c", 0, 2, 0, 0, true ) } );
	ListPtr instancedGeometry = Build( { Attr( "a", 1, 2 ), Attr( "i", 1, 2, 1 ) } );
	// Same attribute as plainShader, so the instance-id request is the sole difference when the
	// two are compared.
	ListPtr geometryByID = Build( { Attr( "a", 1, 2 ) }, true );
	ListPtr windowGeometry = Build( { Attr( "w", 1, 1, 0, 3 ) } );

	// Declared in the opposite order to the geometry: attributes are matched by name, not by
	// position.
	ListPtr subset = Build( { Attr( "b", 1, 3 ), Attr( "a", 1, 2 ) } );
	ListPtr wrongType = Build( { Attr( "a", 0, 2 ) } );
	ListPtr missing = Build( { Attr( "z", 1, 2 ) } );
	ListPtr instancedShader = Build( { Attr( "a", 1, 2 ), Attr( "i", 1, 2, 1 ) } );
	// "i" exists in the instanced geometry with the same type and size but is per vertex here, so
	// just the divisor differs.
	ListPtr perVertexShader = Build( { Attr( "i", 1, 2, 0 ) } );
	ListPtr shaderByID = Build( { Attr( "a", 1, 2 ) }, true );
	ListPtr plainShader = Build( { Attr( "a", 1, 2 ) } );
	ListPtr smallerWindow = Build( { Attr( "w", 1, 1, 0, 2 ) } );
	ListPtr sameWindow = Build( { Attr( "w", 1, 1, 0, 3 ) } );
	// Repeats every geometry attribute and adds "d", so the count alone is already too large.
	ListPtr tooMany = Build( { Attr( "a", 1, 2 ), Attr( "b", 1, 3 ), Attr( "c", 0, 2, 0, 0, true ), Attr( "d", 1, 1 ) } );

	const struct
	{
		const char* name;
		// Plain pointers into the lists above, which must stay alive while the table is used.
		const FormatExtensionList* shader;
		const FormatExtensionList* geometry;
		bool compatible;
		bool warns;
	}
	// The null cases are not symmetric: a missing shader list asks for nothing and fits any
	// geometry, while a shader list needs a geometry list to feed it.
	cases[] =
	{
		{ "no shader list", nullptr, geometry.get(), true, false },
		{ "no lists", nullptr, nullptr, true, false },
		{ "shader list without geometry list", subset.get(), nullptr, false, false },
		{ "fewer matching attributes", subset.get(), geometry.get(), true, false },
		{ "more attributes than the geometry", tooMany.get(), geometry.get(), false, false },
		{ "type differs", wrongType.get(), geometry.get(), false, false },
		{ "name missing", missing.get(), geometry.get(), false, false },
		{ "instanced both", instancedShader.get(), instancedGeometry.get(), true, false },
		{ "divisor differs", perVertexShader.get(), instancedGeometry.get(), false, false },
		{ "per-vertex attributes of an instanced geometry", plainShader.get(), instancedGeometry.get(), true, false },
		{ "geometry by instance id, shader too", shaderByID.get(), geometryByID.get(), true, false },
		{ "geometry by instance id, shader not", plainShader.get(), geometryByID.get(), false, true },
		{ "window sizes differ", smallerWindow.get(), windowGeometry.get(), false, false },
		{ "window sizes equal", sameWindow.get(), windowGeometry.get(), true, false },
	};
	for ( const auto& c : cases )
	{
		// A fresh capture for each case keeps the one expected warning from counting in a later
		// case.
		RenderTest::LogCapture log;
		EXPECT_EQ( c.compatible, FormatExtensionList::Compatible( c.shader, c.geometry ) ) << c.name;
		EXPECT_EQ( c.warns, log.Contains( "WARNING: geometry list instantiated, but not shader list." ) ) << c.name;
	}
}

TEST( FormatExtensionListTest, Match )
{
	ListPtr a = Build( { Attr( "a", 1, 2 ), Attr( "i", 1, 2, 1 ) } );
	ListPtr same = Build( { Attr( "a", 1, 2 ), Attr( "i", 1, 2, 1 ) } );
	// Differs from the first list in the divisor of "i" alone.
	ListPtr otherDivisor = Build( { Attr( "a", 1, 2 ), Attr( "i", 1, 2, 2 ) } );
	ListPtr fewer = Build( { Attr( "a", 1, 2 ) } );
	EXPECT_TRUE( FormatExtensionList::Match( nullptr, nullptr ) );
	EXPECT_FALSE( FormatExtensionList::Match( a.get(), nullptr ) );
	EXPECT_FALSE( FormatExtensionList::Match( nullptr, a.get() ) );
	EXPECT_TRUE( FormatExtensionList::Match( a.get(), same.get() ) );
	EXPECT_FALSE( FormatExtensionList::Match( a.get(), otherDivisor.get() ) );
	// Match asks for equal lists, unlike Compatible, which accepts this same pair when the shorter
	// one is the shader's.
	EXPECT_FALSE( FormatExtensionList::Match( a.get(), fewer.get() ) );
}

TEST( FormatExtensionListTest, ReconcileWritesTheShadersAttributesWithTheGeometrysLayout )
{
	// Vertex record: "a" at 0 and "b" at 8, 20 bytes in all. Instance record: "i" at 0 and "j" at
	// 4, 12 bytes in all.
	ListPtr geometry = Build( { Attr( "a", 1, 2 ), Attr( "b", 1, 3 ), Attr( "i", 1, 1, 2 ), Attr( "j", 1, 2, 2 ) } );
	// Alone in their groups, "j" and "b" both have offset 0 in the shader's own list, so the
	// offsets 8 and 4 read below can come from the geometry alone.
	ListPtr shader = Build( { Attr( "j", 1, 2, 2 ), Attr( "b", 1, 3 ) } );
	// Compatibility is settled before reconciling, which takes each shader attribute's place from
	// its counterpart in the geometry.
	ASSERT_TRUE( FormatExtensionList::Compatible( shader.get(), geometry.get() ) );

	GLCommandBuffer buffer( nullptr );
	FormatExtensionList::ReconcileFormats( nullptr, &buffer, shader.get(), geometry.get(), 17 );
	ASSERT_EQ( 1u, buffer.GetNumCommands() );

	StreamReader in( buffer.GetBaseAddress() );
	EXPECT_EQ( uint32_t( GLCommandBuffer::kBindVertexFormat ), in.Next<uint32_t>() );
	EXPECT_EQ( 4, in.Next<uint16_t>() ) << "the geometry's attribute count";
	EXPECT_EQ( 88, in.Next<uint16_t>() ) << "stride: 44 + one extension slot";
	EXPECT_EQ( 17u, in.Next<uint32_t>() );
	// The shader's list keeps its per-vertex group first: b, then j.
	ASSERT_EQ( 2, in.Next<uint16_t>() );
	const auto b = in.Next<FormatExtensionList::Attribute>();
	const auto j = in.Next<FormatExtensionList::Attribute>();
	EXPECT_EQ( String::Hash( "b" ), b.nameHash );
	EXPECT_EQ( 8, b.GetOffset() ) << "b's offset in the geometry's vertex record";
	EXPECT_EQ( String::Hash( "j" ), j.nameHash );
	EXPECT_EQ( 4, j.GetOffset() ) << "j's offset in the geometry's instance record";
	// Fatal like the attribute count above: with a wrong number of records, the reads that follow
	// would land on other fields.
	ASSERT_EQ( 2, in.Next<uint16_t>() );
	const auto g0 = in.Next<FormatExtensionList::Group>();
	const auto g1 = in.Next<FormatExtensionList::Group>();
	EXPECT_EQ( 0u, g0.divisor );
	// The count is the shader's, one attribute, while the size stays the geometry's 20 bytes, the
	// distance from one record to the next.
	EXPECT_EQ( 1, g0.count );
	EXPECT_EQ( 20, g0.size ) << "the geometry group's record size";
	EXPECT_EQ( 2u, g1.divisor );
	EXPECT_EQ( 1, g1.count );
	EXPECT_EQ( 12, g1.size );
	// 48 bytes: command, attribute count, stride, the number passed in, then two counted arrays of
	// two 8-byte records. An equal total shows that nothing follows the last group.
	EXPECT_EQ( buffer.GetBytesUsed(), uint32_t( 4 + 2 + 2 + 4 + 2 + 16 + 2 + 16 ) );
}

TEST( FormatExtensionListTest, ReconcileWithoutListsWritesAnEmptyFormat )
{
	GLCommandBuffer buffer( nullptr );
	// The command is written even when both lists are null, with the plain 44-byte stride.
	FormatExtensionList::ReconcileFormats( nullptr, &buffer, nullptr, nullptr, 3 );
	StreamReader in( buffer.GetBaseAddress() );
	EXPECT_EQ( uint32_t( GLCommandBuffer::kBindVertexFormat ), in.Next<uint32_t>() );
	EXPECT_EQ( 0, in.Next<uint16_t>() );
	EXPECT_EQ( 44, in.Next<uint16_t>() );
	EXPECT_EQ( 3u, in.Next<uint32_t>() );
	// Both array counts are still present as zeros, so the command keeps its layout and just has
	// no records.
	EXPECT_EQ( 0, in.Next<uint16_t>() );
	EXPECT_EQ( 0, in.Next<uint16_t>() );
}
