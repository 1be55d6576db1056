// Opens arbitrary bytes as a resource archive and looks up every entry it names, plus a
// name it does not hold; also walks its records as the archive tool does. Nothing may read
// outside the file. Half of the inputs get a valid magic so the index reader is reached.
#include "Archive/Rtt_Archive.h"
#include "Archive/Rtt_ArchiveReader.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t* data, size_t size )
{
	std::vector<unsigned char> input( data, data + size );
	if ( size > 0 && ( data[0] & 1 ) )
	{
		const unsigned char magic[4] = { 'r', 'a', 'l', 0x01 };
		input.insert( input.begin(), magic, magic + 4 );
	}

	// The walk over exactly the input's bytes.
	Rtt::ArchiveReader reader( input.data(), input.size() );
	std::vector<Rtt::ArchiveReader::Item> items;
	if ( Rtt::ArchiveReader::kValid == reader.Open() ) { reader.CollectItems( items ); }

	// The engine's archive goes through a real file mapping.
	static int fd = memfd_create( "archive-fuzz", 0 );
	if ( fd < 0 ) { return 0; }
	if ( 0 != ftruncate( fd, 0 ) || (ssize_t)input.size() != pwrite( fd, input.data(), input.size(), 0 ) ) { return 0; }
	std::string path = "/proc/self/fd/" + std::to_string( fd );

	Rtt::Archive archive( path.c_str() );
	lua_State* L = luaL_newstate();
	if ( ! L ) { return 0; }
	for ( size_t i = 0; i < archive.GetEntryCount(); i++ )
	{
		archive.LoadResource( L, archive.GetEntryName( i ) );
		lua_settop( L, 0 );
	}
	archive.LoadResource( L, "main.lu" );
	lua_close( L );
	return 0;
}
