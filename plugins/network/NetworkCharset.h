// Character sets of request and response bodies: the charset a Content-Type names, the
// charset a document declares in its first bytes, and conversions to and from UTF-8.
#ifndef _NetworkCharset_H__
#define _NetworkCharset_H__

#include <cstddef>
#include <string>

namespace Lumora
{
namespace Network
{

// s without leading and trailing white space and line breaks.
std::string Trim( const std::string& s );
// The value after "charset=" of the last part naming one (case kept); "" when none.
std::string ContentTypeCharset( const std::string& contentType );
bool IsKnownCharset( const std::string& charset );
bool IsContentTypeXML( const std::string& type );
bool IsContentTypeHTML( const std::string& type );
bool IsContentTypeText( const std::string& type );
// The charset an XML declaration or an HTML meta tag in text declares; "" when none.
std::string EncodingFromContent( const std::string& type, const std::string& text );
// UTF-8 text in charset; false when the charset is unknown or cannot hold the text.
bool EncodeText( const std::string& utf8, const std::string& charset, std::string& out );

struct DecodedBody
{
	std::string bytes; // UTF-8 text, or the raw body
	bool isText = false;
	std::string charset; // "" when the body was not decoded
	std::string charsetSource; // "protocol", "content" or "implicit"
};

// Checks bytes for well-formed UTF-8 as they arrive, piece by piece (a character may span
// two pieces), so that a large text body needs no second pass once it is complete.
class Utf8Check
{
	public:
		void Reset() { fValid = true; fNeed = 0; fLow = 0x80; fHigh = 0xBF; }
		void Feed( const char* data, size_t n );
		bool IsValid() const { return fValid && 0 == fNeed; }

	private:
		bool fValid = true;
		int fNeed = 0; // continuation bytes still expected
		unsigned char fLow = 0x80, fHigh = 0xBF; // the range of the next continuation byte
};

// A response body decoded by the charset of its Content-Type, else (for textual types) the
// one its first 1000 bytes declare, else UTF-8. Non-textual and undecodable bodies stay raw.
// The body is taken: bytes that need no conversion (raw, or UTF-8 that isUtf8 vouches for)
// are moved, not copied.
DecodedBody DecodeBody( const std::string* contentType, std::string&& body, bool isUtf8 );

} // namespace Network
} // namespace Lumora

#endif // _NetworkCharset_H__
