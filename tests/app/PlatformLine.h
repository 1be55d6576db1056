// The line the engine prints when a game starts, describing the machine it runs on
// ("Platform: " and the model, architecture, system version, GPU, build and locale). It
// differs from machine to machine, so the tests that compare a game's whole output take it
// out first; a test of the line itself checks it by pattern.
#ifndef _PlatformLine_H__
#define _PlatformLine_H__

#include <string>

namespace PlatformLine
{

inline bool
IsPlatformLine( const std::string& line )
{
	return 0 == line.compare( 0, 10, "Platform: " );
}

// Removes the first platform line (with its newline) from output; answers it without the
// newline, or "" when output has none.
inline std::string
Take( std::string& output )
{
	for ( size_t start = 0; start < output.size(); )
	{
		size_t end = output.find( '\n', start );
		size_t next = std::string::npos == end ? output.size() : end + 1;
		std::string line = output.substr( start, ( std::string::npos == end ? output.size() : end ) - start );
		if ( IsPlatformLine( line ) )
		{
			output.erase( start, next - start );
			return line;
		}
		start = next;
	}
	return std::string();
}

} // namespace PlatformLine

#endif // _PlatformLine_H__
