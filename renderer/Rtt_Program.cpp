/*
 * Owns heap copies of a program's vertex, fragment and header text, so callers may free theirs
 * after setting them. The three setters share one replacing helper, and the destructor frees the
 * texts through Deallocate.
 */
#include "renderer/Rtt_Program.h"

#include "renderer/Rtt_ProgramHeader.h"

#include <cstring>

namespace Rtt
{

namespace
{

void Replace( char*& slot, const char* source )
{
	if ( ! source )
	{
		return;
	}
	const size_t length = strlen( source );
	char* copy = new char[length + 1];
	memcpy( copy, source, length + 1 );
	// The old text goes only after the copy is made, so source may point into the stored text
	// itself.
	delete[] slot;
	slot = copy;
}

} // anonymous namespace

uint32_t Program::CountLines( const char* text )
{
	uint32_t lines = 0;
	if ( text )
	{
		for ( const char* p = text; *p; ++p )
		{
			// Counts newlines, not lines: "a\nb" gives 1.
			lines += ( '\n' == *p ) ? 1 : 0;
		}
	}
	return lines;
}

const char* Program::HeaderForLanguage( Language language, const ProgramHeader& header )
{
	// Each call overwrites the text returned by the one before, whatever its language.
	static char sBuffer[256];
	header.CopyHeaderSource( language, sBuffer, sizeof( sBuffer ) );
	return sBuffer;
}

Program::Program( Rtt_Allocator* allocator )
:	Super( allocator ),
	fVertexSource( nullptr ),
	fFragmentSource( nullptr ),
	fHeaderSource( nullptr ),
	fVertexShellNumLines( 0 ),
	fFragmentShellNumLines( 0 ),
	fEffect( nullptr ),
	fFallback( nullptr ),
	fOpaqueWhiteVariant( nullptr ),
	fCompilerVerbose( 0 )
{
}

Program::~Program()
{
	Deallocate();
}

void Program::Deallocate()
{
	delete[] fVertexSource;
	// Clearing the pointers lets Deallocate run again, as it does from the destructor.
	fVertexSource = nullptr;
	delete[] fFragmentSource;
	fFragmentSource = nullptr;
	delete[] fHeaderSource;
	fHeaderSource = nullptr;
}

void Program::SetVertexShaderSource( const char* source )
{
	Replace( fVertexSource, source );
}

void Program::SetFragmentShaderSource( const char* source )
{
	Replace( fFragmentSource, source );
}

void Program::SetHeaderSource( const char* source )
{
	Replace( fHeaderSource, source );
}

} // namespace Rtt
