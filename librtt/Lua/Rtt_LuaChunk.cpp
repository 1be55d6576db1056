#include "Lua/Rtt_LuaChunk.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace LuaChunk
{

const unsigned char kPortableHeader[12] = { 0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00, 0x01, 0x04, 0x04, 0x04, 0x08, 0x00 };

namespace
{

// Lua 5.1 constant tags as they appear in bytecode.
enum { kTagNil = 0, kTagBoolean = 1, kTagNumber = 3, kTagString = 4 };

// Reads a chunk whose size_t fields are `fromWidth` bytes and writes it with `toWidth`-byte
// size_t fields. Every other field has the same width in both formats.
class Converter
{
	public:
		Converter( const unsigned char* data, size_t size, size_t fromWidth, size_t toWidth, bool strip,
			std::vector<unsigned char>& out )
		:	fData( data ), fSize( size ), fPos( 0 ), fFrom( fromWidth ), fTo( toWidth ), fStrip( strip ),
			fOut( out ), fError( nullptr )
		{
		}

		Result Run( const unsigned char* header )
		{
			fOut.clear();
			fOut.reserve( fSize + fSize / 2 );
			fPos = kHeaderSize;
			fOut.insert( fOut.end(), header, header + kHeaderSize );
			Function( 0 );
			if ( ! fError && fPos != fSize )
			{
				Fail( "unexpected data after the end of the chunk" );
			}
			Result r;
			r.ok = ( fError == nullptr );
			if ( fError ) { r.message = fError; fOut.clear(); }
			return r;
		}

	private:
		bool Fail( const char* message )
		{
			if ( ! fError ) { fError = message; }
			return false;
		}

		bool Need( size_t n )
		{
			if ( fError ) { return false; }
			if ( n > fSize - fPos ) { return Fail( "truncated precompiled chunk" ); }
			return true;
		}

		// Copies n bytes through unchanged.
		bool Copy( size_t n )
		{
			if ( ! Need( n ) ) { return false; }
			fOut.insert( fOut.end(), fData + fPos, fData + fPos + n );
			fPos += n;
			return true;
		}

		bool Skip( size_t n )
		{
			if ( ! Need( n ) ) { return false; }
			fPos += n;
			return true;
		}

		bool ReadInt( int32_t& v )
		{
			if ( ! Need( 4 ) ) { return false; }
			memcpy( &v, fData + fPos, 4 );
			fPos += 4;
			return true;
		}

		void WriteInt( int32_t v )
		{
			const unsigned char* p = reinterpret_cast<const unsigned char*>( &v );
			fOut.insert( fOut.end(), p, p + 4 );
		}

		bool CopyInt( int32_t& v )
		{
			if ( ! ReadInt( v ) ) { return false; }
			WriteInt( v );
			return true;
		}

		// A count of elements each at least elemSize bytes long: refuses negative counts and
		// counts that the rest of the input cannot hold.
		bool ReadCount( int32_t& n, size_t elemSize, bool write )
		{
			if ( ! ReadInt( n ) ) { return false; }
			if ( n < 0 ) { return Fail( "bad count in precompiled chunk" ); }
			if ( (size_t)n > ( fSize - fPos ) / elemSize ) { return Fail( "truncated precompiled chunk" ); }
			if ( write ) { WriteInt( n ); }
			return true;
		}

		bool ReadSize( uint64_t& v )
		{
			if ( ! Need( fFrom ) ) { return false; }
			if ( fFrom == 4 )
			{
				uint32_t s;
				memcpy( &s, fData + fPos, 4 );
				v = s;
			}
			else
			{
				memcpy( &v, fData + fPos, 8 );
			}
			fPos += fFrom;
			return true;
		}

		bool WriteSize( uint64_t v )
		{
			if ( fTo == 4 )
			{
				if ( v > 0xFFFFFFFFull ) { return Fail( "string too large for a precompiled chunk" ); }
				uint32_t s = (uint32_t)v;
				const unsigned char* p = reinterpret_cast<const unsigned char*>( &s );
				fOut.insert( fOut.end(), p, p + 4 );
			}
			else
			{
				const unsigned char* p = reinterpret_cast<const unsigned char*>( &v );
				fOut.insert( fOut.end(), p, p + 8 );
			}
			return true;
		}

		// A string: size_t length (0 for none), then that many bytes ending with NUL.
		bool String( bool keep )
		{
			uint64_t len;
			if ( ! ReadSize( len ) ) { return false; }
			if ( len > fSize - fPos ) { return Fail( "truncated precompiled chunk" ); }
			if ( len > 0 && fData[fPos + len - 1] != 0 ) { return Fail( "bad string in precompiled chunk" ); }
			if ( ! keep ) { fPos += (size_t)len; return WriteSize( 0 ); }
			if ( ! WriteSize( len ) ) { return false; }
			return Copy( (size_t)len );
		}

		bool Function( int depth )
		{
			if ( depth > kMaxNesting ) { return Fail( "functions nested too deeply in precompiled chunk" ); }
			int32_t n;

			String( ! fStrip );          // source
			Copy( 4 + 4 + 4 );           // linedefined, lastlinedefined, nups/numparams/is_vararg/maxstacksize
			if ( ! ReadCount( n, 4, true ) ) { return false; } // code
			Copy( (size_t)n * 4 );

			if ( ! ReadCount( n, 1, true ) ) { return false; } // constants
			for ( int32_t i = 0; i < n && ! fError; i++ )
			{
				if ( ! Need( 1 ) ) { return false; }
				unsigned char tag = fData[fPos];
				Copy( 1 );
				switch ( tag )
				{
					case kTagNil: break;
					case kTagBoolean: Copy( 1 ); break;
					case kTagNumber: Copy( 8 ); break;
					case kTagString: String( true ); break;
					default: return Fail( "bad constant in precompiled chunk" );
				}
			}

			if ( ! ReadCount( n, 1, true ) ) { return false; } // nested prototypes
			for ( int32_t i = 0; i < n && ! fError; i++ )
			{
				Function( depth + 1 );
			}

			// Debug information: line info, local variables, upvalue names.
			if ( ! ReadCount( n, 4, ! fStrip ) ) { return false; }
			if ( fStrip ) { WriteInt( 0 ); Skip( (size_t)n * 4 ); } else { Copy( (size_t)n * 4 ); }

			if ( ! ReadCount( n, fFrom + 8, ! fStrip ) ) { return false; }
			if ( fStrip ) { WriteInt( 0 ); }
			for ( int32_t i = 0; i < n && ! fError; i++ )
			{
				if ( fStrip )
				{
					uint64_t len;
					if ( ! ReadSize( len ) ) { return false; }
					if ( len > fSize - fPos ) { return Fail( "truncated precompiled chunk" ); }
					fPos += (size_t)len;
					Skip( 8 );
				}
				else
				{
					String( true );
					Copy( 8 );
				}
			}

			if ( ! ReadCount( n, fFrom, ! fStrip ) ) { return false; }
			if ( fStrip ) { WriteInt( 0 ); }
			for ( int32_t i = 0; i < n && ! fError; i++ )
			{
				if ( fStrip )
				{
					uint64_t len;
					if ( ! ReadSize( len ) ) { return false; }
					if ( len > fSize - fPos ) { return Fail( "truncated precompiled chunk" ); }
					fPos += (size_t)len;
				}
				else
				{
					String( true );
				}
			}
			return fError == nullptr;
		}

	private:
		const unsigned char* fData;
		size_t fSize;
		size_t fPos;
		size_t fFrom;
		size_t fTo;
		bool fStrip;
		std::vector<unsigned char>& fOut;
		const char* fError;
};

// The host Lua's own header: the portable one with the host's size_t width.
void NativeHeader( unsigned char header[kHeaderSize] )
{
	memcpy( header, kPortableHeader, kHeaderSize );
	header[8] = (unsigned char)sizeof( size_t );
}

int Writer( lua_State*, const void* p, size_t sz, void* ud )
{
	auto* out = static_cast<std::vector<unsigned char>*>( ud );
	const unsigned char* b = static_cast<const unsigned char*>( p );
	out->insert( out->end(), b, b + sz );
	return 0;
}

} // anonymous namespace

bool HasPortableHeader( const void* data, size_t size )
{
	return data && size >= kHeaderSize && 0 == memcmp( data, kPortableHeader, kHeaderSize );
}

bool LooksLikeBytecode( const void* data, size_t size )
{
	return data && size >= 4 && 0 == memcmp( data, kPortableHeader, 4 );
}

Result ToNative( const void* data, size_t size, std::vector<unsigned char>& out )
{
	if ( ! HasPortableHeader( data, size ) )
	{
		Result r;
		r.message = "bad header in precompiled chunk";
		return r;
	}
	unsigned char header[kHeaderSize];
	NativeHeader( header );
	Converter c( static_cast<const unsigned char*>( data ), size, 4, sizeof( size_t ), false, out );
	return c.Run( header );
}

Result ToPortable( const void* data, size_t size, bool strip, std::vector<unsigned char>& out )
{
	unsigned char header[kHeaderSize];
	NativeHeader( header );
	if ( ! data || size < kHeaderSize || 0 != memcmp( data, header, kHeaderSize ) )
	{
		Result r;
		r.message = "bad header in native chunk";
		return r;
	}
	Converter c( static_cast<const unsigned char*>( data ), size, sizeof( size_t ), 4, strip, out );
	return c.Run( kPortableHeader );
}

int Load( lua_State* L, const void* data, size_t size, const char* chunkName )
{
	const char* name = chunkName ? chunkName : "?";
	std::vector<unsigned char> native;
	Result r = ToNative( data, size, native );
	if ( ! r.ok )
	{
		lua_pushfstring( L, "%s: %s", name, r.message.c_str() );
		return LUA_ERRSYNTAX;
	}
	return luaL_loadbuffer( L, reinterpret_cast<const char*>( native.data() ), native.size(), name );
}

namespace
{

// Hands the source to the parser one line at a time, so that the line last handed out is
// the one the lexer is on. A first line starting with '#' (a "#!" line) is left out but for
// its newline, so the numbering of the lines after it is unchanged.
struct LineReader
{
	const char* next;
	size_t left;
	int line; // of the text last handed out
};

const char* ReadLine( lua_State*, void* data, size_t* size )
{
	LineReader* r = static_cast<LineReader*>( data );
	if ( 0 == r->left ) { *size = 0; return nullptr; }
	const char* start = r->next;
	const void* newline = memchr( start, '\n', r->left );
	size_t n = newline ? (size_t)( static_cast<const char*>( newline ) - start ) + 1 : r->left;
	r->next += n;
	r->left -= n;
	++r->line;
	*size = n;
	return start;
}

} // anonymous namespace

Result Compile( const char* source, size_t size, const char* chunkName, bool strip,
	std::vector<unsigned char>& out )
{
	Result r;
	const char* name = chunkName ? chunkName : "?";
	if ( size > 0 && '#' == source[0] )
	{
		const void* newline = memchr( source, '\n', size );
		size_t skipped = newline ? (size_t)( static_cast<const char*>( newline ) - source ) : size;
		source += skipped;
		size -= skipped;
	}
	if ( LooksLikeBytecode( source, size ) )
	{
		r.message = std::string( name ) + ": input is already precompiled";
		return r;
	}

	lua_State* L = luaL_newstate();
	if ( ! L ) { r.message = "not enough memory"; return r; }

	LineReader reader = { source, size, 0 };
	int status = lua_load( L, &ReadLine, &reader, name );
	if ( 0 != status )
	{
		const char* msg = lua_tostring( L, -1 );
		r.message = msg ? msg : "unknown error";
		// The lexer's errors name the chunk and line; the others (a table of the compiler
		// outgrown, memory) name neither, so the line the parser had reached is added.
		if ( LUA_ERRSYNTAX != status )
		{
			std::string where = ( '@' == name[0] || '=' == name[0] ) ? name + 1 : name;
			r.message = where + ":" + std::to_string( reader.line > 0 ? reader.line : 1 ) + ": " + r.message;
		}
	}
	else
	{
		std::vector<unsigned char> native;
		lua_dump( L, Writer, &native );
		r = ToPortable( native.data(), native.size(), strip, out );
	}
	lua_close( L );
	return r;
}

} // namespace LuaChunk

} // namespace Rtt
