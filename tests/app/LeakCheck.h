// The sanitizer settings of every lumora run that a test starts: LeakSanitizer on (sanitizer
// builds), with the suppressions of what system libraries keep until the process ends, so
// that a leak in engine code fails the test whose run hit it.
#ifndef _LeakCheck_H__
#define _LeakCheck_H__

#include <cstdlib>
#include <string>

namespace LeakCheck
{

// LSAN_OPTIONS: the system libraries' suppressions (each with its reason in the file).
inline const char kLeakOptions[] = "suppressions=" LUMORA_SOURCE_DIR "/tests/host/lsan.supp:print_suppressions=0";

// The sanitizer runtime of GCC up to 13 intercepts __tls_get_addr to learn the threads'
// dynamic storage blocks, and takes a block that starts 16 bytes past a page boundary for
// one with an older C library's header, whose bounds it then reads as garbage: the leak
// checker's scan of that "block" crashes ("Tracer caught signal 11 ... LeakSanitizer has
// encountered a fatal error", a run in a few). Without the interceptor it reads no such
// bounds; a leak is still reported (LeakCheckTest.cpp).
inline const char kTlsOption[] = "intercept_tls_get_addr=0";

// ASAN_OPTIONS: the test's own, then extra (colon-separated), then the storage option above
// and leak detection on or off (the last value of an option wins).
inline std::string
AsanOptions( const std::string& extra = "", bool checkLeaks = true )
{
	const char* own = getenv( "ASAN_OPTIONS" );
	std::string options = own ? own : "";
	for ( const std::string& part : { extra, std::string( kTlsOption ), std::string( checkLeaks ? "detect_leaks=1" : "detect_leaks=0" ) } )
	{
		if ( part.empty() ) { continue; }
		options += ( options.empty() ? "" : ":" ) + part;
	}
	return options;
}

// Both variables as shell words to put before a command ("ASAN_OPTIONS='...' LSAN_OPTIONS='...' ").
inline std::string
ShellWords( const std::string& extra = "", bool checkLeaks = true )
{
	return "ASAN_OPTIONS='" + AsanOptions( extra, checkLeaks ) + "' LSAN_OPTIONS='" + kLeakOptions + "' ";
}

// Both variables set in this process's environment (a child about to start lumora).
inline void
Apply( bool checkLeaks = true )
{
	setenv( "ASAN_OPTIONS", AsanOptions( "", checkLeaks ).c_str(), 1 );
	setenv( "LSAN_OPTIONS", kLeakOptions, 1 );
}

} // namespace LeakCheck

#endif // _LeakCheck_H__
