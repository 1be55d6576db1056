/*
 * Parses a small query language into a list of clauses and tests records against them. Parse cuts
 * the format into tokens, reads them three at a time with a joining word between, and takes the
 * next argument for each placeholder. Matches then needs every clause to hold, so an empty list,
 * which is what TRUEPREDICATE leaves, accepts any record. A failed Parse can leave the clauses
 * read so far, so its answer must be checked before Matches is used.
 */
#include "CloudPredicate.h"

#include <cctype>
#include <strings.h>

namespace Lumora
{
namespace ICloud
{

using Json = nlohmann::json;

namespace
{

// The format's tokens: names, "%@", operators; anything else is a token of its own.
std::vector< std::string >
Tokens( const std::string& format )
{
	std::vector< std::string > tokens;
	size_t i = 0;
	while ( i < format.size() )
	{
		unsigned char c = (unsigned char)format[i];
		if ( isspace( c ) ) { ++i; continue; }
		size_t start = i;
		if ( isalpha( c ) || c == '_' )
		{
			while ( i < format.size() && ( isalnum( (unsigned char)format[i] ) || format[i] == '_' ) ) { ++i; }
		}
		else if ( format.compare( i, 2, "%@" ) == 0 || format.compare( i, 2, "==" ) == 0 || format.compare( i, 2, "!=" ) == 0
			|| format.compare( i, 2, "<>" ) == 0 || format.compare( i, 2, "<=" ) == 0 || format.compare( i, 2, ">=" ) == 0
			|| format.compare( i, 2, "&&" ) == 0 )
		{
			// Pairs are tried before the single-character case, so "<=" is not cut into "<" and
			// "=". At the end of the text the comparison sees only the one character left, so a
			// last "<" becomes a token of its own.
			i += 2;
		}
		else
		{
			++i;
		}
		tokens.push_back( format.substr( start, i - start ) );
	}
	return tokens;
}

bool
Is( const std::string& token, const char* word )
{
	return 0 == strcasecmp( token.c_str(), word );
}

bool
IsName( const std::string& token )
{
	// Keywords in any case are no names, so a field called "in" cannot be queried.
	return ! token.empty() && ( isalpha( (unsigned char)token[0] ) || token[0] == '_' ) && ! Is( token, "AND" )
		&& ! Is( token, "IN" ) && ! Is( token, "BEGINSWITH" ) && ! Is( token, "TRUEPREDICATE" );
}

// Orders two typed values of one comparable kind: -1, 0, 1; false when they do not compare.
bool
Order( const Json& a, const Json& b, int& order )
{
	const std::string type = a.value( "type", "" );
	if ( type != b.value( "type", "" ) ) { return false; }
	// The payload's field depends on the type, and a date keeps its value under "time". Other
	// types give null here and have no order.
	const char* field = type == "number" ? "number" : type == "string" ? "string" : type == "date" ? "time" : nullptr;
	if ( ! field || ! a.contains( field ) || ! b.contains( field ) ) { return false; }
	const Json& x = a[field];
	const Json& y = b[field];
	order = x < y ? -1 : ( y < x ? 1 : 0 );
	return true;
}

bool
Same( const Json& a, const Json& b )
{
	int order = 0;
	// Kinds without an order, such as arrays, fall back to comparing the whole JSON values, so all
	// their members must agree.
	if ( Order( a, b, order ) ) { return 0 == order; }
	return a == b;
}

} // namespace

bool
Predicate::Parse( const std::string& format, const Json& arguments, std::string& why )
{
	fClauses.clear();
	std::vector< std::string > t = Tokens( format );
	if ( t.size() == 1 && Is( t[0], "TRUEPREDICATE" ) ) { return true; }
	size_t next = 0, i = 0;
	// Arguments are used up from left to right in the order of the clauses. Too few is an error,
	// while extra ones are ignored.
	auto argument = [&]( Json& out ) -> bool
	{
		if ( ! arguments.is_array() || next >= arguments.size() ) { why = "it needs more arguments"; return false; }
		out = arguments[next++];
		return true;
	};
	// Each round reads one clause of three tokens and then a joining word. "score > %@ AND %@ IN
	// tags" has seven tokens: the first clause starts at 0, AND stands at 3, the second clause
	// starts at 4, and i reaches 7, the end. An empty format or a trailing AND finds no three
	// tokens and is refused.
	while ( true )
	{
		Clause clause;
		if ( i + 2 < t.size() && t[i] == "%@" && Is( t[i + 1], "IN" ) && IsName( t[i + 2] ) )
		{
			clause.key = t[i + 2];
			clause.op = kContains;
			if ( ! argument( clause.argument ) ) { return false; }
		}
		else if ( i + 2 < t.size() && IsName( t[i] ) && t[i + 2] == "%@" )
		{
			clause.key = t[i];
			const std::string& op = t[i + 1];
			if ( op == "==" || op == "=" ) { clause.op = kEqual; }
			else if ( op == "!=" || op == "<>" ) { clause.op = kNotEqual; }
			else if ( op == "<" ) { clause.op = kLess; }
			else if ( op == "<=" ) { clause.op = kLessEqual; }
			else if ( op == ">" ) { clause.op = kGreater; }
			else if ( op == ">=" ) { clause.op = kGreaterEqual; }
			else if ( Is( op, "BEGINSWITH" ) ) { clause.op = kBeginsWith; }
			else if ( Is( op, "IN" ) ) { clause.op = kIn; }
			else { why = "the operator " + op + " is not supported"; return false; }
			if ( ! argument( clause.argument ) ) { return false; }
		}
		else
		{
			why = "only comparisons of a field with %@ joined by AND are supported";
			return false;
		}
		fClauses.push_back( clause );
		i += 3;
		if ( i == t.size() ) { break; }
		if ( ! Is( t[i], "AND" ) && t[i] != "&&" ) { why = "only AND joins clauses"; return false; }
		++i;
	}
	return true;
}

bool
Predicate::Matches( const Json& fields ) const
{
	for ( const Clause& c : fClauses )
	{
		// A record without the field fails the clause whatever its operator, != included.
		if ( ! fields.is_object() || ! fields.contains( c.key ) ) { return false; }
		const Json& value = fields[c.key];
		int order = 0;
		bool match = false;
		switch ( c.op )
		{
			case kEqual: match = Same( value, c.argument ); break;
			// Values of different types are not the same, so a string field satisfies != with a
			// number argument.
			case kNotEqual: match = ! Same( value, c.argument ); break;
			case kLess: match = Order( value, c.argument, order ) && order < 0; break;
			case kLessEqual: match = Order( value, c.argument, order ) && order <= 0; break;
			case kGreater: match = Order( value, c.argument, order ) && order > 0; break;
			case kGreaterEqual: match = Order( value, c.argument, order ) && order >= 0; break;
			case kBeginsWith:
				if ( value.value( "type", "" ) == "string" && c.argument.value( "type", "" ) == "string" )
				{
					const std::string s = value.value( "string", "" ), prefix = c.argument.value( "string", "" );
					// At most prefix.size() characters of the value are compared, so the shorter
					// "ab" does not match the prefix "abc", and an empty prefix matches any
					// string.
					match = 0 == s.compare( 0, prefix.size(), prefix );
				}
				break;
			case kIn:
				if ( c.argument.value( "type", "" ) == "array" && c.argument.contains( "array" ) )
				{
					for ( const Json& e : c.argument["array"] ) { if ( Same( value, e ) ) { match = true; break; } }
				}
				break;
			case kContains:
				if ( value.value( "type", "" ) == "array" && value.contains( "array" ) )
				{
					for ( const Json& e : value["array"] ) { if ( Same( e, c.argument ) ) { match = true; break; } }
				}
				break;
		}
		if ( ! match ) { return false; }
	}
	return true;
}

} // namespace ICloud
} // namespace Lumora
