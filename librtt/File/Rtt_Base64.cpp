/*
 * Converts between bytes and Base64 text in two layers. The lower functions measure an upper
 * bound, allocate once with malloc and fill the buffer; the wrappers copy that into a standard
 * container and free it. Decoding uses a reverse table derived from the encoding alphabet.
 */
#include "File/Rtt_Base64.h"

#include <cstdlib>
#include <cstring>

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, or kSkip.
const unsigned char kSkip = 65;

struct DecodeTable
{
	unsigned char value[256];
	DecodeTable()
	{
		// Filling bytewise works because kSkip fits one byte, and it lies above 63, the highest
		// real value.
		memset( value, kSkip, sizeof( value ) );
		for ( int i = 0; i < 64; i++ ) { value[(unsigned char)kAlphabet[i]] = (unsigned char)i; }
	}
};

const DecodeTable& Table()
{
	// Built on first use, once even with several threads, as C++ guarantees for local statics.
	static const DecodeTable table;
	return table;
}

// Bytes of input per encoded line when line breaks are on (64 characters).
const size_t kBytesPerLine = 48;

} // namespace

void* Rtt_NewBase64Decode( const char* text, size_t length, size_t* outLength )
{
	if ( kRtt_Base64MeasureLength == length ) { length = text ? strlen( text ) : 0; }
	if ( ! text ) { length = 0; }

	// Never allocate 0 bytes: malloc may answer null for it, which would read as a failure.
	size_t capacity = 3 * ( length / 4 + ( length % 4 ? 1 : 0 ) );
	// Three bytes per started group of four is an upper bound, since skipped characters only
	// reduce the output.
	unsigned char* out = (unsigned char*)malloc( capacity ? capacity : 1 );
	if ( ! out ) { return nullptr; }

	const DecodeTable& table = Table();
	size_t n = 0;
	unsigned char group[4];
	size_t filled = 0;
	for ( size_t i = 0; i < length; i++ )
	{
		unsigned char v = table.value[(unsigned char)text[i]];
		if ( kSkip == v ) { continue; }
		group[filled++] = v;
		if ( 4 == filled )
		{
			// The casts drop bits already written to the previous byte. "TWFu" has the values 19,
			// 22, 5, 46 and gives 77, 97, 110, which is "Man".
			out[n++] = (unsigned char)( group[0] << 2 | group[1] >> 4 );
			out[n++] = (unsigned char)( group[1] << 4 | group[2] >> 2 );
			out[n++] = (unsigned char)( group[2] << 6 | group[3] );
			filled = 0;
		}
	}
	// Padding was skipped, so "TQ==" ends with filled at 2 and yields the single byte 77.
	if ( filled >= 2 ) { out[n++] = (unsigned char)( group[0] << 2 | group[1] >> 4 ); }
	if ( filled >= 3 ) { out[n++] = (unsigned char)( group[1] << 4 | group[2] >> 2 ); }

	if ( outLength ) { *outLength = n; }
	return out;
}

char* Rtt_NewBase64Encode( const void* bytes, size_t length, bool lineBreaks, size_t* outLength )
{
	const unsigned char* in = (const unsigned char*)bytes;
	if ( ! in ) { length = 0; }

	size_t groups = length / 3 + ( length % 3 ? 1 : 0 );
	// Keeps the size arithmetic below from wrapping. Breaks cost two characters per sixteen
	// groups, so five per group plus the NUL covers the allocation.
	if ( groups > ( (size_t)-1 - 1 ) / 5 ) { return nullptr; }
	// Rounds up: 100 bytes make 3 lines and 2 breaks, so 136 + 4 + 1 = 141 characters are
	// allocated.
	size_t lines = ( length + kBytesPerLine - 1 ) / kBytesPerLine;
	size_t breaks = ( lineBreaks && lines > 1 ) ? lines - 1 : 0;
	char* out = (char*)malloc( 4 * groups + 2 * breaks + 1 );
	if ( ! out ) { return nullptr; }

	size_t lineLength = lineBreaks ? kBytesPerLine : length;
	size_t n = 0;
	size_t i = 0;
	while ( length - i >= 3 )
	{
		// Comparing what remains makes an exactly full last line end at length, so 96 bytes get
		// one break, not two.
		size_t lineEnd = ( length - i > lineLength ) ? i + lineLength : length;
		for ( ; i + 3 <= lineEnd; i += 3 )
		{
			unsigned x = in[i], y = in[i + 1], z = in[i + 2];
			out[n++] = kAlphabet[x >> 2];
			out[n++] = kAlphabet[( x & 3 ) << 4 | y >> 4];
			out[n++] = kAlphabet[( y & 15 ) << 2 | z >> 6];
			out[n++] = kAlphabet[z & 63];
		}
		if ( lineEnd == length ) { break; }
		// A full line with more input after it (lines hold whole groups, so i == lineEnd).
		out[n++] = '\r';
		out[n++] = '\n';
	}
	// Only the last line can end in a partial group.
	size_t rest = length - i;
	// Two bytes fill three characters, the last padded with zero bits: "Ma" becomes "TWE=". One
	// byte fills two: "M" becomes "TQ==".
	if ( 2 == rest )
	{
		unsigned x = in[i], y = in[i + 1];
		out[n++] = kAlphabet[x >> 2];
		out[n++] = kAlphabet[( x & 3 ) << 4 | y >> 4];
		out[n++] = kAlphabet[( y & 15 ) << 2];
		out[n++] = '=';
	}
	else if ( 1 == rest )
	{
		unsigned x = in[i];
		out[n++] = kAlphabet[x >> 2];
		out[n++] = kAlphabet[( x & 3 ) << 4];
		out[n++] = '=';
		out[n++] = '=';
	}
	out[n] = '\0';
	if ( outLength ) { *outLength = n; }
	return out;
}

std::vector<unsigned char> Rtt_DataFromBase64String( const std::string& text )
{
	size_t n = 0;
	unsigned char* p = (unsigned char*)Rtt_NewBase64Decode( text.data(), text.size(), &n );
	std::vector<unsigned char> result;
	// A failed allocation gives an empty vector, the same answer as for text that decodes to
	// nothing.
	if ( p ) { result.assign( p, p + n ); }
	free( p );
	return result;
}

std::string Rtt_Base64EncodedString( const void* bytes, size_t length, bool lineBreaks )
{
	size_t n = 0;
	char* p = Rtt_NewBase64Encode( bytes, length, lineBreaks, &n );
	std::string result;
	if ( p ) { result.assign( p, n ); }
	free( p );
	return result;
}
