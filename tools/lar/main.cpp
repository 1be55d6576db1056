// lar: writes, extracts and lists resource archives.
//   lar create ARCHIVE FILE...   add files (by base name), replacing entries of the same name
//   lar extract ARCHIVE DIR      write every entry into DIR (made when missing)
//   lar list ARCHIVE             print each entry's size and name
// Exit status: 0; 1 after an error; 2 for a usage error.
#include "Archive/Rtt_ArchiveTool.h"
#include "File/Rtt_FileSystem.h"

#include <cstdio>
#include <cstring>

static int Usage()
{
	fprintf( stderr, "lar: usage: lar create ARCHIVE FILE... | lar extract ARCHIVE DIR | lar list ARCHIVE\n" );
	return 2;
}

int main( int argc, char* argv[] )
{
	if ( argc < 3 ) { return Usage(); }
	const char* command = argv[1];
	const char* archive = argv[2];

	if ( 0 == strcmp( command, "create" ) )
	{
		if ( argc < 4 ) { return Usage(); }
		return Rtt::WriteResourceArchive( archive, argc - 3, argv + 3 ) ? 0 : 1;
	}
	if ( 0 == strcmp( command, "extract" ) )
	{
		if ( argc != 4 ) { return Usage(); }
		if ( ! Rtt_MakeDirectory( argv[3] ) )
		{
			fprintf( stderr, "lar: cannot make directory '%s'\n", argv[3] );
			return 1;
		}
		bool ok = true;
		Rtt::ExtractResourceArchive( archive, argv[3], &ok );
		return ok ? 0 : 1;
	}
	if ( 0 == strcmp( command, "list" ) )
	{
		if ( argc != 3 ) { return Usage(); }
		return Rtt::ListResourceArchive( archive ) ? 0 : 1;
	}
	fprintf( stderr, "lar: unknown command '%s'\n", command );
	return Usage();
}
