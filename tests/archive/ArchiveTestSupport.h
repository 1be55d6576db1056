// Helpers shared by the archive and file-utility tests: scratch directories, whole-file
// reads and writes, a byte builder for hand-made archives, and running the lar tool.
#ifndef ArchiveTestSupport_H
#define ArchiveTestSupport_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace archive_test
{

typedef std::vector<unsigned char> Bytes;

// A fresh directory under the build folder, removed with its contents at the end of the test.
class ScratchDir
{
	public:
		ScratchDir()
		{
			char pattern[] = LUMORA_SCRATCH_DIR "/archive-test.XXXXXX";
			fPath = mkdtemp( pattern ) ? pattern : "";
		}
		~ScratchDir()
		{
			if ( ! fPath.empty() ) { std::system( ( "chmod -R u+rwx '" + fPath + "' && rm -rf '" + fPath + "'" ).c_str() ); }
		}
		const std::string& Path() const { return fPath; }
		std::string operator/( const std::string& name ) const { return fPath + "/" + name; }

	private:
		std::string fPath;
};

inline Bytes ReadBytes( const std::string& path )
{
	std::ifstream in( path, std::ios::binary );
	return Bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
}

inline std::string ReadText( const std::string& path )
{
	Bytes b = ReadBytes( path );
	return std::string( b.begin(), b.end() );
}

inline void WriteBytes( const std::string& path, const void* data, size_t size )
{
	std::ofstream out( path, std::ios::binary | std::ios::trunc );
	out.write( static_cast<const char*>( data ), (std::streamsize)size );
}

inline void WriteBytes( const std::string& path, const Bytes& b ) { WriteBytes( path, b.data(), b.size() ); }
inline void WriteText( const std::string& path, const std::string& s ) { WriteBytes( path, s.data(), s.size() ); }

// Builds archive bytes field by field, little-endian.
class ArchiveBytes
{
	public:
		ArchiveBytes& U32( uint32_t v )
		{
			for ( int i = 0; i < 4; i++ ) { fBytes.push_back( (unsigned char)( v >> ( 8 * i ) ) ); }
			return *this;
		}
		ArchiveBytes& Raw( const std::string& s )
		{
			fBytes.insert( fBytes.end(), s.begin(), s.end() );
			return *this;
		}
		ArchiveBytes& Magic() { return Raw( std::string( "ral\x01", 4 ) ); }
		// Name length, then the name with its NUL and zero padding to (L & ~3) + 4 bytes.
		ArchiveBytes& Name( const std::string& name )
		{
			U32( (uint32_t)name.size() );
			Raw( name );
			size_t pad = ( name.size() & ~(size_t)3 ) + 4 - name.size();
			fBytes.insert( fBytes.end(), pad, 0 );
			return *this;
		}
		// A data record: tag 2, length, size, bytes, zero padding.
		ArchiveBytes& Data( const std::string& content )
		{
			uint32_t padded = (uint32_t)( ( content.size() + 3 ) & ~(size_t)3 );
			U32( 2 ).U32( padded + 4 ).U32( (uint32_t)content.size() ).Raw( content );
			fBytes.insert( fBytes.end(), padded - content.size(), 0 );
			return *this;
		}
		ArchiveBytes& End() { return U32( 0xFFFFFFFF ).U32( 0 ); }
		size_t Size() const { return fBytes.size(); }
		const Bytes& Get() const { return fBytes; }

	private:
		Bytes fBytes;
};

// Quotes a word for /bin/sh.
inline std::string Quote( const std::string& s )
{
	std::string q = "'";
	for ( char c : s ) { q += ( '\'' == c ) ? std::string( "'\\''" ) : std::string( 1, c ); }
	return q + "'";
}

inline std::string LarPath()
{
	const char* bin = getenv( "LUMORA_BIN" );
	return std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/lar";
}

struct RunResult
{
	int status = -1; // exit status
	std::string out;
	std::string err;
};

// Runs lar with the words given, capturing its output streams.
inline RunResult RunLar( const std::vector<std::string>& args )
{
	char pattern[] = LUMORA_SCRATCH_DIR "/lar-run.XXXXXX";
	std::string dir = mkdtemp( pattern ) ? pattern : "/tmp";
	std::string cmd = Quote( LarPath() );
	for ( const std::string& a : args ) { cmd += " " + Quote( a ); }
	cmd += " >" + Quote( dir + "/out" ) + " 2>" + Quote( dir + "/err" ) + " </dev/null";
	RunResult r;
	int raw = std::system( cmd.c_str() );
	r.status = ( raw != -1 && WIFEXITED( raw ) ) ? WEXITSTATUS( raw ) : -1;
	r.out = ReadText( dir + "/out" );
	r.err = ReadText( dir + "/err" );
	std::system( ( "rm -rf " + Quote( dir ) ).c_str() );
	return r;
}

} // namespace archive_test

#endif // ArchiveTestSupport_H
