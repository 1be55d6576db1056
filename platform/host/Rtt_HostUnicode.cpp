/*
 * Hands the whole text to utf8proc by its size, so zero bytes inside it do not end the mapping,
 * and copies the result into a string.
 */
#include "Rtt_HostUnicode.h"

#include <cstdlib>
#include <utf8proc.h>

namespace Rtt
{

std::string
HostUnicode::DecomposeCompatibility( const std::string& text )
{
	utf8proc_uint8_t* decomposed = nullptr;
	utf8proc_ssize_t length = utf8proc_map( reinterpret_cast< const utf8proc_uint8_t* >( text.data() ),
		(utf8proc_ssize_t)text.size(), &decomposed, (utf8proc_option_t)( UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT ) );
	if ( length < 0 || ! decomposed ) { return text; }
	std::string result( reinterpret_cast< const char* >( decomposed ), (size_t)length );
	// utf8proc allocates the mapped text with malloc and leaves it to the caller to free.
	free( decomposed );
	return result;
}

} // namespace Rtt
