/*
 * Starts the running executable again as a helper and lets the new process find out that it is
 * one. Spawn hands over a mark in the environment and descriptors at agreed numbers; Asked takes
 * the mark out again, so that later children do not inherit it. SetProgram must come before any
 * Spawn that needs its command line.
 */
#include "platform/host/process/Rtt_HostSelfSpawn.h"
#include "platform/host/process/Rtt_HostEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace Rtt
{

namespace
{

const char kSelfPath[] = "/proc/self/exe";
std::vector< std::string > sProgram = { "lumora" };

} // namespace

void
HostSelfSpawn::SetProgram( const std::vector< std::string >& command )
{
	// An empty command keeps the old one, so there is always an argv[0].
	if ( ! command.empty() ) { sProgram = command; }
}

pid_t
HostSelfSpawn::Spawn( const char* mark, const std::string& value, const std::vector< std::pair< int, int > >& placed,
	const sigset_t& blocked, const std::vector< std::string >* environment )
{
	// Each descriptor goes to its place from a number above every place (a descriptor may
	// hold another's place itself).
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	std::vector< int > moved;
	int error = 0;
	for ( const auto& p : placed )
	{
		// Places must be below 10. With 5 to 3 and 3 to 4, direct dup2 calls would overwrite 3
		// before it was copied to 4.
		int fd = fcntl( p.first, F_DUPFD_CLOEXEC, 10 );
		if ( fd < 0 )
		{
			error = errno;
			break;
		}
		moved.push_back( fd );
		posix_spawn_file_actions_adddup2( &actions, fd, p.second );
	}
	posix_spawnattr_t attributes;
	posix_spawnattr_init( &attributes );
	posix_spawnattr_setsigmask( &attributes, &blocked );
	posix_spawnattr_setflags( &attributes, POSIX_SPAWN_SETSIGMASK );
	std::string entry = std::string( mark ) + "=" + value;
	std::vector< std::string > given = environment ? *environment : std::vector< std::string >();
	std::vector< char* > variables;
	if ( environment ) { for ( std::string& variable : given ) { variables.push_back( &variable[0] ); } }
	else { for ( char** at = environ; *at; at++ ) { variables.push_back( *at ); } }
	variables.push_back( &entry[0] );
	variables.push_back( nullptr );
	std::vector< std::string > program = sProgram;
	std::vector< char* > arguments;
	for ( std::string& word : program ) { arguments.push_back( &word[0] ); }
	arguments.push_back( nullptr );
	pid_t pid = -1;
	// posix_spawn returns its error instead of setting errno; errno is set after the clean-up,
	// whose close calls could change it.
	if ( 0 == error ) { error = posix_spawn( &pid, kSelfPath, &actions, &attributes, arguments.data(), variables.data() ); }
	posix_spawnattr_destroy( &attributes );
	posix_spawn_file_actions_destroy( &actions );
	for ( int fd : moved ) { close( fd ); }
	if ( 0 != error )
	{
		errno = error;
		return -1;
	}
	return pid;
}

bool
HostSelfSpawn::Asked( const char* mark, std::string& outValue )
{
	const char* value = getenv( mark );
	if ( ! value ) { return false; }
	const char* started = HostEnvironment::StartedAs();
	const bool ours = started && 0 == strcmp( started, kSelfPath );
	// Copied before unsetenv, as value points into the environment.
	outValue = ours ? value : "";
	unsetenv( mark );
	return ours;
}

} // namespace Rtt
