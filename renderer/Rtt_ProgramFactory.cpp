/*
 * Builds programs by putting a shared shell in front of each effect's kernel. The shells are set
 * once, directly or from files on the first creation that names them, and stay the same for the
 * factory's life.
 */
#include "renderer/Rtt_ProgramFactory.h"

#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_RenderLog.h"

#include <cstdio>

namespace Rtt
{

namespace
{

bool ReadFile( const char* path, std::string& out )
{
	if ( ! path )
	{
		return false;
	}
	FILE* file = fopen( path, "rb" );
	if ( ! file )
	{
		return false;
	}
	std::string text;
	char chunk[4096];
	size_t n;
	while ( ( n = fread( chunk, 1, sizeof( chunk ), file ) ) > 0 )
	{
		text.append( chunk, n );
	}
	const bool ok = ! ferror( file );
	fclose( file );
	// The caller's string changes only after a read without errors; a partial text is dropped.
	if ( ok )
	{
		out.swap( text );
	}
	return ok;
}

} // anonymous namespace

ProgramFactory::ProgramFactory()
:	fHasShells( false )
{
}

bool ProgramFactory::Initialize( const char* vertexShell, const char* fragmentShell )
{
	if ( fHasShells )
	{
		return false;
	}
	fVertexShell = vertexShell ? vertexShell : "";
	fFragmentShell = fragmentShell ? fragmentShell : "";
	fHasShells = true;
	return true;
}

Program* ProgramFactory::Create( const char* vertexKernel, const char* fragmentKernel ) const
{
	Program* program = new Program( nullptr );
	// The joined string is a temporary that ends with this statement, which is enough because the
	// program keeps its own copy.
	program->SetVertexShaderSource( ( fVertexShell + ( vertexKernel ? vertexKernel : "" ) ).c_str() );
	program->SetFragmentShaderSource( ( fFragmentShell + ( fragmentKernel ? fragmentKernel : "" ) ).c_str() );
	return program;
}

Program* ProgramFactory::Create( const char* vertexKernel, const char* vertexShellPath,
	const char* fragmentKernel, const char* fragmentShellPath )
{
	// Once the shells are set, the paths are ignored and no file is opened.
	if ( ! fHasShells )
	{
		std::string vertexShell, fragmentShell;
		// A failure leaves the factory without shells, so a later call tries the files again.
		if ( ! ReadFile( vertexShellPath, vertexShell ) || ! ReadFile( fragmentShellPath, fragmentShell ) )
		{
			RenderLogPrintf( "ERROR: could not read the shader shells '%s' and '%s'\n",
				vertexShellPath ? vertexShellPath : "", fragmentShellPath ? fragmentShellPath : "" );
			return nullptr;
		}
		Initialize( vertexShell.c_str(), fragmentShell.c_str() );
	}
	return Create( vertexKernel, fragmentKernel );
}

} // namespace Rtt
