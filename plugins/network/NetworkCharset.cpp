/*
 * Works out which character set a body is in and turns it into UTF-8, or turns UTF-8 text into
 * another set, with iconv doing the conversions. DecodeBody joins the parts: it settles on a
 * charset, then either moves the bytes out untouched or converts them. Utf8Check works on the
 * pieces of a body as they arrive, and a verdict like its own is what DecodeBody takes as isUtf8
 * to spare a conversion. The type tests compare prefixes with case, so DecodeBody lowers and trims
 * the type first.
 */
#include "NetworkCharset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <regex>
#include <cstring>
#include <utility>

namespace Lumora
{
namespace Network
{

namespace
{

std::string
Lower( std::string s )
{
	// The parameter is unsigned because tolower is undefined for negative values, which bytes
	// above 0x7F become in a signed char.
	std::transform( s.begin(), s.end(), s.begin(), []( unsigned char c ) { return (char)tolower( c ); } );
	return s;
}

} // namespace

std::string
Trim( const std::string& s )
{
	size_t b = s.find_first_not_of( " \t\r\n" );
	if ( b == std::string::npos ) { return std::string(); }
	size_t e = s.find_last_not_of( " \t\r\n" );
	// Both positions are inclusive, hence the + 1: " ab " has b = 1 and e = 2, which gives length
	// 2.
	return s.substr( b, e - b + 1 );
}

namespace
{

bool
StartsWith( const std::string& s, const char* prefix )
{
	return 0 == s.compare( 0, strlen( prefix ), prefix );
}

bool
EndsWith( const std::string& s, const char* suffix )
{
	size_t n = strlen( suffix );
	// The size test comes first: with a shorter s the subtraction would wrap around.
	return s.size() >= n && 0 == s.compare( s.size() - n, n, suffix );
}

// Converts in one go; false when the conversion is unknown or the input does not convert.
bool
Convert( const std::string& input, const char* from, const char* to, std::string& out )
{
	// iconv_open takes the target first, the reverse of this function's parameters.
	iconv_t cd = iconv_open( to, from );
	if ( cd == (iconv_t)-1 ) { return false; }
	out.clear();
	char* in = const_cast< char* >( input.data() );
	size_t inLeft = input.size();
	char buffer[4096];
	bool ok = true;
	while ( inLeft > 0 )
	{
		char* o = buffer;
		size_t oLeft = sizeof( buffer );
		// iconv moves in and inLeft forward, so each turn resumes where the last one stopped.
		// E2BIG only means that the 4096-byte buffer is full.
		size_t r = iconv( cd, &in, &inLeft, &o, &oLeft );
		out.append( buffer, sizeof( buffer ) - oLeft );
		// An invalid sequence, or one cut off at the end of the input, fails the whole conversion.
		// out then holds the part before it.
		if ( r == (size_t)-1 && errno != E2BIG ) { ok = false; break; }
	}
	iconv_close( cd );
	return ok;
}

} // namespace

std::string
ContentTypeCharset( const std::string& contentType )
{
	std::string found;
	size_t start = 0;
	while ( start <= contentType.size() )
	{
		size_t end = contentType.find( ';', start );
		std::string part = Trim( contentType.substr( start, end == std::string::npos ? std::string::npos : end - start ) );
		// Matched on a lower-case copy but cut from the original, 8 being the length of
		// "charset=": "Charset=Latin1" gives "Latin1".
		if ( StartsWith( Lower( part ), "charset=" ) ) { found = part.substr( 8 ); }
		if ( end == std::string::npos ) { break; }
		start = end + 1;
	}
	return found;
}

bool
IsKnownCharset( const std::string& charset )
{
	if ( charset.empty() ) { return false; }
	iconv_t cd = iconv_open( "UTF-8", charset.c_str() );
	if ( cd == (iconv_t)-1 ) { return false; }
	iconv_close( cd );
	return true;
}

bool
IsContentTypeXML( const std::string& type )
{
	// The suffix test admits types such as "application/rss+xml".
	return StartsWith( type, "text/xml" ) || StartsWith( type, "application/xml" ) || StartsWith( type, "application/xhtml" )
		|| ( StartsWith( type, "application/" ) && EndsWith( type, "+xml" ) );
}

bool
IsContentTypeHTML( const std::string& type )
{
	return StartsWith( type, "text/html" ) || StartsWith( type, "application/xhtml" );
}

bool
IsContentTypeText( const std::string& type )
{
	static const char* kPrefixes[] = { "text/html", "application/xhtml", "text/", "application/json", "application/javascript",
		"application/x-javascript", "application/ecmascript", "application/x-www-form-urlencoded" };
	if ( IsContentTypeXML( type ) ) { return true; }
	for ( const char* p : kPrefixes ) { if ( StartsWith( type, p ) ) { return true; } }
	return false;
}

std::string
EncodingFromContent( const std::string& type, const std::string& text )
{
	using std::regex;
	const auto flags = regex::ECMAScript | regex::icase;
	std::smatch m;
	if ( IsContentTypeXML( type ) )
	{
		static const regex kXml( "<\\?xml\\b[^>]*\\bencoding=['\"]([a-zA-Z0-9_\\-]+)['\"][^>]*>", flags );
		if ( std::regex_search( text, m, kXml ) ) { return m[1].str(); }
	}
	if ( StartsWith( type, "text/html" ) || StartsWith( type, "application/xhtml" ) )
	{
		static const regex kMeta( "<meta\\b[^>]*\\bcharset=['\"]([a-zA-Z0-9_\\-]+)['\"][^>]*>", flags );
		if ( std::regex_search( text, m, kMeta ) ) { return m[1].str(); }
		static const regex kEquiv( "<meta\\b[^>]*\\bhttp-equiv=['\"](?:Content-Type)['\"][^>]*>", flags );
		static const regex kCharset( "\\bcharset=([a-zA-Z0-9_\\-]+)\\b", flags );
		// The charset is searched for inside the matched tag only, so a "charset=" elsewhere in
		// the text does not count.
		if ( std::regex_search( text, m, kEquiv ) )
		{
			std::string tag = m[0].str();
			std::smatch c;
			if ( std::regex_search( tag, c, kCharset ) ) { return c[1].str(); }
		}
	}
	return std::string();
}

bool
EncodeText( const std::string& utf8, const std::string& charset, std::string& out )
{
	return Convert( utf8, "UTF-8", charset.c_str(), out );
}

void
Utf8Check::Feed( const char* data, size_t n )
{
	for ( size_t i = 0; i < n && fValid; i++ )
	{
		// Runs of ASCII go eight bytes at a time.
		while ( 0 == fNeed && i + 8 <= n )
		{
			uint64_t word;
			memcpy( &word, data + i, sizeof( word ) );
			// The mask picks the top bit of each byte: zero means eight ASCII bytes. Inside a
			// character (fNeed above 0) this shortcut is barred, since ASCII there is an error.
			if ( 0 != ( word & 0x8080808080808080ull ) ) { break; }
			i += 8;
		}
		if ( i >= n ) { break; }
		unsigned char c = (unsigned char)data[i];
		if ( fNeed > 0 )
		{
			// Only the first continuation byte can have a narrowed range; it is widened again
			// below. After 0xE0 the byte 0x80 fails, being under 0xA0.
			if ( c < fLow || c > fHigh ) { fValid = false; break; }
			fNeed--;
			fLow = 0x80;
			fHigh = 0xBF;
			continue;
		}
		if ( c < 0x80 ) { continue; }
		// The first continuation byte's range leaves out overlong forms, surrogates and
		// code points above U+10FFFF.
		if ( c >= 0xC2 && c <= 0xDF ) { fNeed = 1; }
		else if ( c == 0xE0 ) { fNeed = 2; fLow = 0xA0; }
		else if ( c == 0xED ) { fNeed = 2; fHigh = 0x9F; }
		else if ( c >= 0xE1 && c <= 0xEF ) { fNeed = 2; }
		else if ( c == 0xF0 ) { fNeed = 3; fLow = 0x90; }
		else if ( c >= 0xF1 && c <= 0xF3 ) { fNeed = 3; }
		else if ( c == 0xF4 ) { fNeed = 3; fHigh = 0x8F; }
		else { fValid = false; }
	}
}

DecodedBody
DecodeBody( const std::string* contentType, std::string&& body, bool isUtf8 )
{
	DecodedBody d;
	std::string header = contentType ? *contentType : std::string();
	std::string type = Lower( Trim( header.substr( 0, header.find( ';' ) ) ) );
	std::string charset = ContentTypeCharset( header );
	if ( ! charset.empty() )
	{
		d.charsetSource = "protocol";
	}
	else if ( ! IsContentTypeText( type ) )
	{
		d.bytes = std::move( body );
		return d;
	}
	else
	{
		std::string head = body.substr( 0, std::min< size_t >( 1000, body.size() ) );
		bool ascii = std::all_of( head.begin(), head.end(), []( char c ) { return (unsigned char)c < 0x80; } );
		// Only a head of pure ASCII is searched for a declaration; one byte of 0x80 or more and
		// the charset falls to UTF-8.
		if ( ascii ) { charset = EncodingFromContent( type, head ); }
		d.charsetSource = charset.empty() ? "implicit" : "content";
		if ( charset.empty() ) { charset = "UTF-8"; }
	}
	d.charset = charset;
	// An unknown charset is read as UTF-8, while d.charset goes on reporting the name that was
	// given.
	std::string from = IsKnownCharset( charset ) ? charset : std::string( "UTF-8" );
	std::string name = Lower( from );
	if ( isUtf8 && ( name == "utf-8" || name == "utf8" ) )
	{
		d.bytes = std::move( body );
		d.isText = true;
		return d;
	}
	std::string text;
	if ( Convert( body, from.c_str(), "UTF-8", text ) )
	{
		d.bytes.swap( text );
		d.isText = true;
	}
	else
	{
		// isText stays false, which tells the caller that these are raw bytes.
		d.bytes = std::move( body );
	}
	return d;
}

} // namespace Network
} // namespace Lumora
