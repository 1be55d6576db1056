// The record queries of the simulated store: which formats it takes and which records
// they match, and the document names that stay inside their folder.
#include "CloudPredicate.h"
#include "CloudSimulation.h"

#include <gtest/gtest.h>

namespace
{

using Lumora::ICloud::CloudSimulation;
using Lumora::ICloud::Json;
using Lumora::ICloud::Predicate;

// A value carries its type beside its payload, whose key goes with the type: Date( 99 ) is
// {"type":"date","time":99}, so it stays distinct from Number( 99 ).
Json Number( double n ) { return Json{ { "type", "number" }, { "number", n } }; }
Json Text( const char* s ) { return Json{ { "type", "string" }, { "string", s } }; }
Json Date( double t ) { return Json{ { "type", "date" }, { "time", t } }; }
Json Array( Json elements ) { return Json{ { "type", "array" }, { "array", elements } }; }

TEST( CloudPredicate, SupportedFormatsMatchByTypeAndValue )
{
	const Json fields = { { "points", Number( 20 ) }, { "name", Text( "Bob" ) }, { "when", Date( 100 ) },
		{ "tags", Array( { Text( "a" ), Text( "b" ) } ) } };
	struct Case { const char* format; Json arguments; bool matches; };
	// Arguments fill the %@ places from left to right. A valid format can still fail to match: a
	// field the record lacks, or an operand of another type, gives false and not a parse error.
	const Case cases[] = {
		{ "TRUEPREDICATE", Json::array(), true },
		{ "points > %@", { Number( 10 ) }, true },
		{ "points>%@", { Number( 20 ) }, false },
		{ "points >= %@", { Number( 20 ) }, true },
		{ "points < %@", { Number( 20 ) }, false },
		{ "points <= %@", { Number( 20 ) }, true },
		{ "points == %@", { Number( 20 ) }, true },
		{ "points = %@", { Number( 21 ) }, false },
		{ "points != %@", { Number( 21 ) }, true },
		{ "points > %@", { Text( "10" ) }, false }, // a string does not compare with a number
		{ "name < %@", { Text( "Carl" ) }, true },
		{ "name BEGINSWITH %@", { Text( "Bo" ) }, true },
		{ "name beginswith %@", { Text( "ob" ) }, false },
		{ "when > %@", { Date( 99 ) }, true },
		{ "when > %@", { Number( 99 ) }, false },
		{ "name IN %@", { Array( { Text( "Ann" ), Text( "Bob" ) } ) }, true },
		{ "name IN %@", { Array( { Text( "Ann" ) } ) }, false },
		{ "%@ IN tags", { Text( "b" ) }, true },
		{ "%@ IN tags", { Text( "c" ) }, false },
		{ "points > %@ AND name == %@", { Number( 1 ), Text( "Bob" ) }, true },
		{ "points > %@ && name == %@", { Number( 1 ), Text( "Ann" ) }, false },
		{ "missing == %@", { Number( 1 ) }, false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.format );
		Predicate p;
		std::string why;
		// The format has to parse even where no match is expected; otherwise the assertion ends
		// the test before Matches() runs on an unparsed predicate.
		ASSERT_TRUE( p.Parse( c.format, c.arguments, why ) ) << why;
		EXPECT_EQ( c.matches, p.Matches( fields ) );
	}
}

TEST( CloudPredicate, OtherFormatsAreRefusedWithAReason )
{
	// Near relatives of the accepted formats: a literal instead of %@, OR, NOT, parentheses, a
	// dangling AND. "%@ > points" is refused although "%@ IN tags" parses.
	const char* formats[] = { "", "points > 3", "points > %@ OR name == %@", "NOT points > %@", "points BETWEEN %@",
		"points > %@ AND", "(points > %@)", "name CONTAINS %@", "points > %@ %@", "%@ > points" };
	for ( const char* format : formats )
	{
		SCOPED_TRACE( format );
		Predicate p;
		std::string why;
		// Two arguments are enough for each of these formats, so a refusal can't come from a
		// missing argument.
		EXPECT_FALSE( p.Parse( format, { Number( 1 ), Number( 2 ) }, why ) );
		EXPECT_FALSE( why.empty() );
	}
	Predicate p;
	std::string why;
	// With both arguments this format parses (see the test above), so the count alone causes the
	// refusal.
	EXPECT_FALSE( p.Parse( "points > %@ AND name == %@", { Number( 1 ) }, why ) );
	EXPECT_EQ( "it needs more arguments", why );
}

TEST( CloudSimulation, DocumentNamesStayInTheirFolder )
{
	for ( const char* name : { "a.txt", ".hidden", "..a", "a b" } ) { EXPECT_TRUE( CloudSimulation::IsSafeName( name ) ) << name; }
	for ( const char* name : { "", ".", "..", "../x", "/etc/passwd", "a/b", "a\\b" } )
	{
		EXPECT_FALSE( CloudSimulation::IsSafeName( name ) ) << name;
	}
	// The length is passed because a plain C string would end at the NUL and test "a" instead.
	EXPECT_FALSE( CloudSimulation::IsSafeName( std::string( "a\0b", 3 ) ) );
}

} // namespace
