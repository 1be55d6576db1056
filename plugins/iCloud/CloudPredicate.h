// The record queries the simulated store understands: TRUEPREDICATE, or clauses joined by
// AND, each "key OP %@" (==, =, !=, <>, <, <=, >, >= on numbers, strings and dates, == and
// != also on other values), "key BEGINSWITH %@" (strings), "key IN %@" (the argument is an
// array) or "%@ IN key" (the field is an array). Each %@ takes the next argument, a typed
// value ({"type": ..., ...}). Keywords are case-insensitive.
#ifndef _CloudPredicate_H__
#define _CloudPredicate_H__

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Lumora
{
namespace ICloud
{

class Predicate
{
	public:
		// Answers false with a reason for a format it does not support.
		bool Parse( const std::string& format, const nlohmann::json& arguments, std::string& why );
		// Whether a record's fields (key: typed value) satisfy every clause.
		bool Matches( const nlohmann::json& fields ) const;

	private:
		enum Op { kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual, kBeginsWith, kIn, kContains };
		struct Clause
		{
			std::string key;
			Op op;
			nlohmann::json argument;
		};
		std::vector< Clause > fClauses;
};

} // namespace ICloud
} // namespace Lumora

#endif // _CloudPredicate_H__
