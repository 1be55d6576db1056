// lumorac: compiles one Lua source file into a precompiled chunk in the engine's format.
//   lumorac [-o OUT] [-g] FILE.lua
// -o names the output (default: FILE with ".lu" in place of ".lua"); -g keeps debug information.
#include "Lua/Rtt_LuaChunk.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static int Usage()
{
	fprintf( stderr, "usage: lumorac [-o OUT] [-g] FILE.lua\n" );
	return 2;
}

int main( int argc, char* argv[] )
{
	std::string input, output;
	bool strip = true;
	for ( int i = 1; i < argc; i++ )
	{
		if ( 0 == strcmp( argv[i], "-o" ) )
		{
			if ( ++i >= argc ) { return Usage(); }
			output = argv[i];
		}
		else if ( 0 == strcmp( argv[i], "-g" ) )
		{
			strip = false;
		}
		else if ( argv[i][0] == '-' && argv[i][1] != '\0' )
		{
			return Usage();
		}
		else if ( input.empty() )
		{
			input = argv[i];
		}
		else
		{
			return Usage();
		}
	}
	if ( input.empty() ) { return Usage(); }
	if ( output.empty() )
	{
		output = input;
		size_t dot = output.rfind( ".lua" );
		if ( dot != std::string::npos && dot + 4 == output.size() ) { output.erase( dot ); }
		output += ".lu";
	}

	std::ifstream in( input, std::ios::binary );
	if ( ! in )
	{
		fprintf( stderr, "lumorac: cannot open %s\n", input.c_str() );
		return 1;
	}
	std::string source( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );

	// Chunk names follow Lua's convention: "@file" so messages show the file name.
	std::string chunkName = "@" + input;
	std::vector<unsigned char> chunk;
	Rtt::LuaChunk::Result r = Rtt::LuaChunk::Compile( source.data(), source.size(), chunkName.c_str(), strip, chunk );
	if ( ! r.ok )
	{
		fprintf( stderr, "lumorac: %s\n", r.message.c_str() );
		return 1;
	}

	std::ofstream out( output, std::ios::binary | std::ios::trunc );
	out.write( reinterpret_cast<const char*>( chunk.data() ), (std::streamsize)chunk.size() );
	out.close();
	if ( ! out )
	{
		fprintf( stderr, "lumorac: cannot write %s\n", output.c_str() );
		return 1;
	}
	return 0;
}
