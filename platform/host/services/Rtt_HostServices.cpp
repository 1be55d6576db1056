#include "Rtt_HostServices.h"

#include "Core/Rtt_NumberConversion.h"

#include "platform/host/Rtt_HostBundle.h"
#include "platform/host/Rtt_HostDigest.h"
#include "platform/host/process/Rtt_HostSandbox.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

using Json = nlohmann::json;

double
SteadyMs()
{
	using namespace std::chrono;
	return duration< double, std::milli >( steady_clock::now().time_since_epoch() ).count();
}

double
RealNow()
{
	using namespace std::chrono;
	return duration< double >( system_clock::now().time_since_epoch() ).count();
}

// The line of text holding the byte at offset (counted from 1, as the parser reports it).
size_t
LineOfOffset( const std::string& text, size_t offset )
{
	size_t end = std::min( text.size(), offset > 0 ? offset - 1 : 0 );
	return 1 + (size_t)std::count( text.begin(), text.begin() + end, '\n' );
}

// Nesting deeper than this is refused: copying or walking such a value recurses once a
// level, and no file a simulation writes comes near it.
const int kMaxJsonDepth = 256;

// The dates a date text can hold: 0001-01-01 00:00:00 to 9999-12-31 23:59:59 (UTC).
const double kFirstDate = -62135596800.0;
const double kLastDate = 253402300799.0;

// The deepest nesting of arrays and objects in JSON text, counted in one pass (brackets
// inside strings left out). The library's parser with a callback would check it as it
// goes, but its callback parser rescans a parent at each object's end: quadratic on big
// files.
int
NestingDepth( const std::string& text )
{
	int depth = 0, deepest = 0;
	bool inString = false;
	for ( size_t i = 0, n = text.size(); i < n; i++ )
	{
		char c = text[i];
		if ( inString )
		{
			if ( '\\' == c ) { ++i; }
			else if ( '"' == c ) { inString = false; }
		}
		else if ( '"' == c ) { inString = true; }
		else if ( '[' == c || '{' == c ) { deepest = std::max( deepest, ++depth ); }
		else if ( ']' == c || '}' == c ) { --depth; }
	}
	return deepest;
}

// Parses JSON text; false with the problem.
bool
ParseJson( const std::string& text, Json& root, std::string& problem )
{
	if ( NestingDepth( text ) > kMaxJsonDepth )
	{
		problem = "nested more than " + std::to_string( kMaxJsonDepth ) + " levels deep";
		return false;
	}
	try
	{
		root = Json::parse( text );
		return true;
	}
	catch ( const Json::parse_error& e )
	{
		problem = "not valid JSON (line " + std::to_string( LineOfOffset( text, e.byte ) ) + ")";
	}
	catch ( const Json::out_of_range& )
	{
		problem = "holds a number too large to read";
	}
	catch ( const Json::exception& )
	{
		problem = "not valid JSON";
	}
	return false;
}

bool
ReadFile( const std::string& path, std::string& content )
{
	struct stat info;
	if ( 0 != stat( path.c_str(), &info ) || ! S_ISREG( info.st_mode ) ) { return false; }
	std::ifstream in( path, std::ios::binary );
	if ( ! in.is_open() ) { return false; }
	std::stringstream text;
	text << in.rdbuf();
	content = text.str();
	return ! in.bad();
}

// Objects merge key by key (recursively); any other value replaces what was there.
void
MergeInto( Json& target, const Json& source )
{
	for ( const auto& item : source.items() )
	{
		auto it = target.find( item.key() );
		if ( it != target.end() && it->is_object() && item.value().is_object() )
		{
			MergeInto( *it, item.value() );
		}
		else
		{
			target[item.key()] = item.value();
		}
	}
}

// "17", "17.0", "13.4.1".
bool
IsVersion( const std::string& text )
{
	if ( text.empty() || '.' == text.back() || '.' == text.front() ) { return false; }
	for ( size_t i = 0; i < text.size(); i++ )
	{
		char c = text[i];
		if ( '.' == c ) { if ( '.' == text[i + 1] ) { return false; } }
		else if ( c < '0' || c > '9' ) { return false; }
	}
	return text.size() < 16;
}

const Json&
EmptyObject()
{
	static const Json sEmpty = Json::object();
	return sEmpty;
}

// Ending signals the frame loop takes (see DeferSignal).
std::atomic< bool > sDefersSignals( false );
std::atomic< int > sDeferredSignal( 0 );

// The trampoline of Deliver's protected call: upvalue-free, the operation as light userdata.
int
RunLuaOperation( lua_State* L )
{
	HostServices::LuaOperation* op = static_cast< HostServices::LuaOperation* >( lua_touserdata( L, 1 ) );
	lua_settop( L, 0 );
	( *op )( L );
	return 0;
}

} // namespace

// ----------------------------------------------------------------------------
// HostServiceSimulation
// ----------------------------------------------------------------------------

HostServiceSimulation::HostServiceSimulation( HostServices& services, const char* name )
:	fServices( services ),
	fName( name ? name : "" ),
	fState( Json::object() ),
	fStateLoaded( false ),
	fLoader(),
	fLoading(),
	fLoadDone( false ),
	fLoadedText(),
	fWriterCopyFromFile( true ),
	fWriterHasCopy( false ),
	fRefusal()
{
}

HostServiceSimulation::~HostServiceSimulation()
{
	StopLoading();
	fServices.Forget( this );
}

const HostServiceSimulation::Json&
HostServiceSimulation::Config() const
{
	return fServices.Section( fName );
}

std::string
HostServiceSimulation::Folder() const
{
	if ( fServices.GetStateRoot().empty() ) { return std::string(); }
	std::string folder = fServices.GetStateRoot() + "/" + fName;
	int fd = HostSandboxFiles::OpenPath( folder, true );
	if ( fd < 0 ) { return std::string(); }
	close( fd );
	return folder;
}

bool
HostServiceSimulation::StateWriteFailed( bool forGood ) const
{
	return ! StatePath().empty() && fServices.StateWriteFailed( StatePath(), forGood );
}

std::string
HostServiceSimulation::StatePath() const
{
	return fServices.GetStateRoot().empty() ? std::string() : fServices.GetStateRoot() + "/" + fName + "/state.json";
}

const size_t HostServiceSimulation::kMaxStateBytes = HostStateFile::Bound();

void
HostServiceSimulation::LoadState( Loaded& loaded )
{
	const bool mayWrite = ReadState( loaded );
	if ( StatePath().empty() ) { return; }
	// What the simulation must have on disk before the game uses the state is written
	// here, off the main thread: nothing else writes the file before the load ends.
	PrepareState( loaded.state, [this, mayWrite, &loaded]( const Json& state )
	{
		std::string text = StateText( state );
		// errno says why not (a simulation tells a full disk from a write that cannot be made).
		if ( ! mayWrite || text.size() > kMaxStateBytes )
		{
			errno = mayWrite ? EFBIG : EPERM;
			return false;
		}
		if ( Folder().empty() || ! HostServices::WriteFileAtomically( StatePath(), text ) ) { return false; }
		loaded.text = std::move( text );
		loaded.fromFile = true;
		return true;
	} );
}

std::string
HostServiceSimulation::StateText( const Json& state )
{
	// Text that is not UTF-8 has its faulty bytes replaced: the file stays readable.
	return state.dump( 1, '\t', false, Json::error_handler_t::replace ) + "\n";
}

bool
HostServiceSimulation::ReadState( Loaded& loaded )
{
	const std::string path = StatePath();
	if ( path.empty() ) { return false; }
	const std::string folder = path.substr( 0, path.rfind( '/' ) );
	// Opened beneath the sandbox, following no link a game left on the way.
	int dir = HostSandboxFiles::OpenPath( folder, false );
	if ( dir < 0 ) { return true; } // a first run
	std::string content, problem;
	struct stat info;
	unsigned long long zeroTail = 0;
	const HostStateFile::Outcome outcome = HostStateFile::Read( dir, "state.json", kMaxStateBytes, SalvagesState(), content, info,
		zeroTail, problem );
	if ( HostStateFile::kMissing == outcome )
	{
		close( dir );
		return true;
	}
	if ( HostStateFile::kRefused == outcome )
	{
		// Not read, so never replaced: the service's changes are not saved.
		close( dir );
		loaded.refusal = "it could not be read (" + problem + ") and is left as it is";
		loaded.warnings.push_back( path + ": " + problem + "; the simulated " + fName +
			" service starts afresh and leaves the file as it is: its changes are not saved" );
		return false;
	}
	if ( HostStateFile::kRead == outcome )
	{
		if ( zeroTail > 0 )
		{
			loaded.warnings.push_back( path + ": ends in " + std::to_string( zeroTail ) + " zero bytes, which are left out" );
			loaded.fromFile = false;
		}
		if ( ! ParseJson( content, loaded.state, problem ) || ! loaded.state.is_object() )
		{
			if ( problem.empty() ) { problem = "not a JSON object"; }
		}
	}
	if ( ! problem.empty() )
	{
		// Never replaced before it is kept aside; it stays in its place until what
		// replaces it is written, so that a run ending before finds it again.
		loaded.state = Json::object();
		std::string kept;
		const bool salvaged = Salvage( content, loaded.state, kept );
		content.clear();
		content.shrink_to_fit();
		const std::string aside = HostStateFile::KeepAside( dir, "state.json", info );
		const std::string rest = salvaged ? "keeps " + kept + " it could read from it" : std::string( "starts afresh" );
		if ( aside.empty() )
		{
			loaded.refusal = "it is damaged and could not be kept aside (" + std::string( strerror( errno ) ) + "), so it is left as it is";
			loaded.warnings.push_back( path + ": " + problem + "; it could not be kept aside (" + strerror( errno ) +
				") and the simulated " + fName + " service " + rest + " and leaves the file as it is: its changes are not saved" );
		}
		else
		{
			loaded.warnings.push_back( path + ": " + problem + "; it is kept as '" + folder + "/" + aside + "' and the simulated " +
				fName + " service " + rest );
			HostStateFile::PruneDamagedCopies( dir, "state.json", folder, aside, loaded.warnings );
		}
		loaded.fromFile = false;
		loaded.salvaged = salvaged;
		loaded.damaged = true;
	}
	close( dir );
	if ( loaded.damaged && ! loaded.salvaged ) { return loaded.refusal.empty(); }
	if ( TypeState( loaded.state ) )
	{
		loaded.warnings.push_back( path + ": entries of the wrong type are left out" );
		loaded.fromFile = false;
	}
	if ( loaded.fromFile ) { loaded.text = std::move( content ); }
	return loaded.refusal.empty();
}

void
HostServiceSimulation::StartLoading()
{
	if ( fStateLoaded || fLoader.joinable() || StatePath().empty() ) { return; }
	fLoading.reset( new Loaded() );
	fLoading->state = Json::object();
	fLoader = std::thread( [this]()
	{
		LoadState( *fLoading );
		fLoadDone = true;
	} );
}

void
HostServiceSimulation::StopLoading()
{
	if ( ! fLoader.joinable() ) { return; }
	fLoader.join();
	// What a file that was moved aside held is told, used or not.
	for ( const std::string& warning : fLoading->warnings ) { fprintf( stderr, "lumora: warning: %s\n", warning.c_str() ); }
	fLoading.reset();
}

HostServiceSimulation::Json&
HostServiceSimulation::State()
{
	if ( fStateLoaded ) { return fState; }
	fStateLoaded = true;
	Loaded loaded;
	loaded.state = Json::object();
	if ( fLoader.joinable() )
	{
		fLoader.join();
		loaded = std::move( *fLoading );
		fLoading.reset();
	}
	else
	{
		LoadState( loaded );
	}
	for ( const std::string& warning : loaded.warnings ) { fprintf( stderr, "lumora: warning: %s\n", warning.c_str() ); }
	fState = std::move( loaded.state );
	fWriterCopyFromFile = loaded.fromFile;
	fLoadedText = std::move( loaded.text );
	fRefusal = std::move( loaded.refusal );
	// A damaged file kept aside is replaced at the turn's end by what was read back of it.
	if ( loaded.damaged && fRefusal.empty() ) { SaveState(); }
	return fState;
}

std::string
HostServiceSimulation::TextOf( const Json& object, const char* key, const std::string& fallback )
{
	if ( ! object.is_object() ) { return fallback; }
	auto it = object.find( key );
	return ( it != object.end() && it->is_string() ) ? it->get< std::string >() : fallback;
}

int
HostServiceSimulation::IntegerOf( const Json& object, const char* key, int fallback )
{
	if ( ! object.is_object() ) { return fallback; }
	auto it = object.find( key );
	return ( it != object.end() && it->is_number() ) ? Rtt_ToInt32( it->get< double >() ) : fallback;
}

bool
HostServiceSimulation::FlagOf( const Json& object, const char* key, bool fallback )
{
	if ( ! object.is_object() ) { return fallback; }
	auto it = object.find( key );
	return ( it != object.end() && it->is_boolean() ) ? it->get< bool >() : fallback;
}

bool
HostServiceSimulation::CheckTypes( const Json& section, const SettingType* types, size_t count, std::string& problem )
{
	static const char* const kNeeds[] = { "a string", "true or false", "a number", "a JSON object", "a list",
		"a string or a JSON object" };
	for ( size_t i = 0; i < count; i++ )
	{
		auto it = section.find( types[i].key );
		if ( it == section.end() ) { continue; }
		if ( ! IsOfKind( *it, types[i].kind ) )
		{
			problem = "\"" + std::string( types[i].key ) + "\" must be " + kNeeds[types[i].kind];
			return false;
		}
	}
	return true;
}

bool
HostServiceSimulation::IsOfKind( const Json& value, SettingKind kind )
{
	switch ( kind )
	{
		case kText: return value.is_string();
		case kFlag: return value.is_boolean();
		case kNumber: return value.is_number();
		case kObject: return value.is_object();
		case kList: return value.is_array();
		case kTextOrObject: return value.is_string() || value.is_object();
	}
	return false;
}

bool
HostServiceSimulation::KeepTyped( Json& object, const SettingType* types, size_t count )
{
	if ( ! object.is_object() ) { return false; }
	bool dropped = false;
	for ( size_t i = 0; i < count; i++ )
	{
		auto it = object.find( types[i].key );
		if ( it != object.end() && ! IsOfKind( *it, types[i].kind ) )
		{
			object.erase( it );
			dropped = true;
		}
	}
	return dropped;
}

bool
HostServiceSimulation::KeepTypedObjects( Json& container, const SettingType* types, size_t count )
{
	if ( ! container.is_object() && ! container.is_array() ) { return false; }
	bool dropped = false;
	for ( auto it = container.begin(); it != container.end(); )
	{
		if ( it->is_object() )
		{
			dropped = KeepTyped( *it, types, count ) || dropped;
			++it;
		}
		else
		{
			it = container.erase( it );
			dropped = true;
		}
	}
	return dropped;
}

void
HostServiceSimulation::SaveState()
{
	if ( fServices.GetStateRoot().empty() ) { return; }
	std::lock_guard< std::mutex > lock( fServices.fChangedMutex );
	fServices.MarksOf( this ).whole = true;
}

void
HostServiceSimulation::WhenSaved( std::function< void( bool ) > answer )
{
	if ( ! answer ) { return; }
	if ( fServices.GetStateRoot().empty() )
	{
		fServices.Main( [answer]() { answer( true ); } );
		return;
	}
	std::lock_guard< std::mutex > lock( fServices.fChangedMutex );
	fServices.MarksOf( this ).answers.push_back( std::move( answer ) );
}

void
HostServiceSimulation::SaveEntry( Path path )
{
	if ( fServices.GetStateRoot().empty() ) { return; }
	std::lock_guard< std::mutex > lock( fServices.fChangedMutex );
	fServices.MarksOf( this ).entries.insert( std::move( path ) );
}

void
HostServiceSimulation::SaveAppended( Path path )
{
	if ( fServices.GetStateRoot().empty() ) { return; }
	std::lock_guard< std::mutex > lock( fServices.fChangedMutex );
	++fServices.MarksOf( this ).appended[std::move( path )];
}

void
HostServiceSimulation::SaveLine( const std::string& file, std::string line )
{
	if ( fServices.GetStateRoot().empty() ) { return; }
	std::lock_guard< std::mutex > lock( fServices.fChangedMutex );
	HostServices::Marks& marks = fServices.MarksOf( this );
	if ( ! marks.lines.empty() && marks.lines.back().first == file ) { marks.lines.back().second += line; }
	else { marks.lines.emplace_back( file, std::move( line ) ); }
}

bool
HostServiceSimulation::WriteStateNow()
{
	if ( fServices.GetStateRoot().empty() ) { return true; }
	{
		// Marked, so that a write that failed before is made again with this one.
		std::lock_guard< std::mutex > lock( fServices.fChangedMutex );
		fServices.MarksOf( this );
	}
	fServices.Flush();
	std::lock_guard< std::mutex > lock( fServices.fWriteMutex );
	auto copy = fServices.fCopies.find( StatePath() );
	return copy == fServices.fCopies.end() || ! copy->second.failed;
}

void
HostServiceSimulation::ResetState()
{
	StopLoading();
	fState = Json::object();
	fStateLoaded = true;
	// A write of the old state must not land after the file is gone; the writer's copy
	// starts again from nothing.
	fServices.Forget( this );
	fServices.WaitForWrites();
	std::string path = StatePath();
	{
		std::lock_guard< std::mutex > lock( fServices.fWriteMutex );
		fServices.fCopies.erase( path );
		auto& retries = fServices.fRetries;
		retries.erase( std::remove( retries.begin(), retries.end(), fName ), retries.end() );
	}
	fLoadedText.clear();
	fWriterCopyFromFile = true;
	fWriterHasCopy = false;
	// A file the run did not read stays as it is (and its changes unsaved).
	if ( ! path.empty() && fRefusal.empty() ) { unlink( path.c_str() ); }
	OnReset();
}

void
HostServiceSimulation::Log( const char* format, ... ) const
{
	char message[1024];
	va_list args;
	va_start( args, format );
	vsnprintf( message, sizeof( message ), format, args );
	va_end( args );
	Rtt_Log( "%s (simulated): %s\n", fName.c_str(), message );
}

bool
HostServiceSimulation::OnEvent( const Json&, std::string& error )
{
	error = "the simulated " + fName + " service takes no events";
	return false;
}

// ----------------------------------------------------------------------------
// HostServices
// ----------------------------------------------------------------------------

const char HostServices::kFileName[] = "services.json";
const char HostServices::kDefaultOSVersion[] = "17.0";

HostServices&
HostServices::Shared()
{
	static HostServices sShared( HostMainQueue::Main() );
	return sShared;
}

HostServices::HostServices( HostMainQueue& mainQueue )
:	fMainQueue( mainQueue ),
	fConfig( Json::object() ),
	fOSVersion( kDefaultOSVersion ),
	fSeed(),
	fGenerated( 0 ),
	fHasNow( false ),
	fStartDate( RealNow() ),
	fStateRoot(),
	fEngineMs(),
	fSteadyStart( SteadyMs() ),
	fMainState(),
	fDelayed(),
	fDelayedOrder( 0 ),
	fNextWork( 0 ),
	fNextResult( 0 ),
	fOutstanding( 0 ),
	fStopping( false ),
	fWaitsForBackground( false ),
	fStopSignal( -1 ),
	fChanged(),
	fWrites(),
	fCopies(),
	fRetries(),
	fWantWhole(),
	fAnswered(),
	fWriting( false ),
	fWritingAnswers( false ),
	fWriterStopping( false ),
	fLostChanges( false )
{
}

HostServices::~HostServices()
{
	FinishWrites();
	// The simulations go before the factories and queues they may refer to.
	fSimulations.clear();
	if ( fStopSignal >= 0 ) { close( fStopSignal ); }
}

void
HostServices::EndRun()
{
	for ( auto& simulation : fSimulations ) { simulation.second->OnRunEnd(); }
}

void
HostServices::FinishRun()
{
	EndRun();
	Flush();
	for ( auto& simulation : fSimulations ) { simulation.second->OnRunWritten(); }
	ReportUnwritten();
}

void
HostServices::Configure( const std::string& resourceDir, const std::string& sandboxRoot )
{
	fStartDate = RealNow();
	fSteadyStart = SteadyMs();
	fLostChanges = false;
	HostSandbox sandbox( sandboxRoot.c_str() );
	std::string documents = sandbox.DocumentsDirectory();
	fStateRoot = sandbox.IsSet() ? sandbox.GetRoot() + "/Library/Services" : std::string();
	if ( sandbox.IsSet() ) { HostStateFile::RemoveUnfinishedWrites( sandbox.GetRoot() ); }

	// The game's folder is usually run from a private copy, whose path would tell the user
	// nothing: its file is named by where it lies in the game. The sandbox's file is read
	// without following a link (one the game left there).
	std::string bundled = HostBundle( resourceDir.c_str() ).PathForResource( kFileName );
	struct stat info;
	if ( ! bundled.empty() && 0 == stat( bundled.c_str(), &info ) )
	{
		std::string problem;
		if ( ! ReadConfiguration( bundled, problem ) )
		{
			fprintf( stderr, "lumora: warning: the game's %s: %s; its service settings are not used\n", kFileName, problem.c_str() );
		}
	}
	std::string content, problem;
	int error = documents.empty() ? ENOENT
		: sandbox.ReadFile( std::string( "Documents/" ) + kFileName, content, HostSandboxFiles::kMaxParsedFile );
	if ( ENOENT == error || ELOOP == error ) { return; }
	if ( 0 != error ) { problem = HostSandboxFiles::ReadProblem( error ); }
	if ( 0 != error || ! MergeConfiguration( content, problem ) )
	{
		fprintf( stderr, "lumora: warning: %s/%s: %s; its service settings are not used\n", documents.c_str(), kFileName, problem.c_str() );
	}
}

bool
HostServices::ReadConfiguration( const std::string& path, std::string& problem )
{
	std::string content;
	if ( ! ReadFile( path, content ) )
	{
		problem = "cannot be read";
		return false;
	}
	return MergeConfiguration( content, problem );
}

bool
HostServices::MergeConfiguration( const std::string& text, std::string& problem )
{
	Json root;
	return ParseJson( text, root, problem ) && MergeRoot( root, problem );
}

bool
HostServices::MergeRoot( const Json& root, std::string& problem )
{
	// Every key is checked before any is taken.
	if ( ! root.is_object() )
	{
		problem = "the settings must be a JSON object";
		return false;
	}
	double now = fStartDate;
	for ( const auto& item : root.items() )
	{
		const std::string& key = item.key();
		const Json& value = item.value();
		if ( "now" == key )
		{
			bool ok = value.is_number() ? IsDateInRange( now = value.get< double >() )
				: ( value.is_string() && ParseDate( value.get< std::string >(), now ) );
			if ( ! ok )
			{
				problem = "\"now\" must be a date from the year 1 to 9999 such as \"2026-01-01 12:00:00 +0000\""
					" or seconds since 1970";
				return false;
			}
		}
		else if ( "seed" == key )
		{
			if ( ! value.is_string() && ! value.is_number_integer() )
			{
				problem = "\"seed\" must be a string or a whole number";
				return false;
			}
		}
		else if ( "osVersion" == key )
		{
			if ( ! value.is_string() || ! IsVersion( value.get< std::string >() ) )
			{
				problem = "\"osVersion\" must be a version such as \"17.0\"";
				return false;
			}
		}
		else if ( ! value.is_object() )
		{
			problem = "the section \"" + key + "\" must be a JSON object";
			return false;
		}
		else
		{
			auto check = fChecks.find( key );
			if ( check != fChecks.end() && check->second && ! check->second( value, problem ) )
			{
				problem = "\"" + key + "\": " + problem;
				return false;
			}
		}
	}
	if ( root.contains( "now" ) )
	{
		fHasNow = true;
		fStartDate = now;
	}
	if ( root.contains( "osVersion" ) ) { fOSVersion = root["osVersion"].get< std::string >(); }
	if ( root.contains( "seed" ) ) { fSeed = root["seed"].dump(); }
	MergeInto( fConfig, root );
	return true;
}

void
HostServices::FinishWrites()
{
	// Background work may still change state: it ends before the last save.
	StopWorkers();
	FinishRun();
	StopWriter();
}

void
HostServices::Close()
{
	FinishWrites();
	fDelayed.clear();
	fResults.clear();
	fSimulations.clear();
	fConfig = Json::object();
	fOSVersion = kDefaultOSVersion;
	fSeed.clear();
	fGenerated = 0;
	fHasNow = false;
	fStartDate = RealNow();
	fStateRoot.clear();
	fEngineMs = nullptr;
	fWaitsForBackground = false;
	fMainState = LuaStateHandle();
}

const HostServices::Json&
HostServices::Section( const std::string& service ) const
{
	auto it = fConfig.find( service );
	return ( it != fConfig.end() && it->is_object() ) ? *it : EmptyObject();
}

bool
HostServices::OSVersionAtLeast( int major, int minor ) const
{
	int have[2] = { 0, 0 };
	sscanf( fOSVersion.c_str(), "%d.%d", &have[0], &have[1] );
	return have[0] != major ? have[0] > major : have[1] >= minor;
}

double
HostServices::EngineMs() const
{
	return fEngineMs ? fEngineMs() : SteadyMs() - fSteadyStart;
}

double
HostServices::Now() const
{
	return fStartDate + EngineMs() / 1000.0;
}

std::string
HostServices::GeneratedBytes( size_t count )
{
	std::string bytes;
	while ( bytes.size() < count )
	{
		// The clock is kept to the date range, so the text is short; a text cut to the
		// buffer still is the digest's input, never more than the buffer holds.
		char text[128];
		double now = Now();
		now = IsDateInRange( now ) ? now : 0.0;
		int length = snprintf( text, sizeof( text ), "%.3f %llu ", now, (unsigned long long)fGenerated++ );
		size_t used = length > 0 ? std::min( (size_t)length, sizeof( text ) - 1 ) : 0;
		std::string input = std::string( text, used ) + fSeed;
		uint8_t digest[32];
		if ( ! HostDigest::Digest( HostDigest::kSHA256, input.data(), input.size(), digest ) ) { memset( digest, 0, sizeof( digest ) ); }
		bytes.append( (const char*)digest, std::min( sizeof( digest ), count - bytes.size() ) );
	}
	return bytes;
}

std::string
HostServices::NotRegularProblem( const struct stat& info )
{
	return HostStateFile::NotRegularProblem( info );
}

bool
HostServices::WriteFileAtomically( const std::string& path, const std::string& bytes, std::string* refusal )
{
	return HostStateFile::WriteAtomically( path, bytes, refusal );
}

bool
HostServices::IsDateInRange( double secondsSince1970 )
{
	return std::isfinite( secondsSince1970 ) && secondsSince1970 >= kFirstDate && secondsSince1970 <= kLastDate;
}

std::string
HostServices::FormatDate( double secondsSince1970 )
{
	double clamped = std::isfinite( secondsSince1970 ) ? secondsSince1970 : 0.0;
	clamped = std::min( std::max( clamped, kFirstDate ), kLastDate );
	time_t seconds = (time_t)std::floor( clamped );
	struct tm parts;
	gmtime_r( &seconds, &parts );
	char text[64];
	strftime( text, sizeof( text ), "%Y-%m-%d %H:%M:%S +0000", &parts );
	return text;
}

bool
HostServices::ParseDate( const std::string& text, double& secondsSince1970 )
{
	struct tm parts;
	memset( &parts, 0, sizeof( parts ) );
	char rest[16] = { 0 };
	int n = sscanf( text.c_str(), "%4d-%2d-%2d%*1[ T]%2d:%2d:%2d%15s", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
		&parts.tm_hour, &parts.tm_min, &parts.tm_sec, rest );
	if ( 3 == n )
	{
		// A day alone: nothing may follow it.
		char tail = 0;
		int day[3];
		if ( 3 != sscanf( text.c_str(), "%4d-%2d-%2d%c", &day[0], &day[1], &day[2], &tail ) ) { return false; }
	}
	else if ( n < 6 ) { return false; }
	std::string zone( rest );
	if ( 7 == n && "Z" != zone )
	{
		// " +0000" is read by the space-skipping %15s.
		if ( "+0000" != zone ) { return false; }
	}
	if ( parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23
		|| parts.tm_min > 59 || parts.tm_sec > 60 )
	{
		return false;
	}
	parts.tm_year -= 1900;
	parts.tm_mon -= 1;
	secondsSince1970 = (double)timegm( &parts );
	return true;
}

void
HostServices::Main( Operation op )
{
	fMainQueue.Add( std::move( op ) );
}

void
HostServices::After( double ms, Operation op )
{
	if ( ! op ) { return; }
	double delay = std::isfinite( ms ) && ms > 0.0 ? ms : 0.0;
	fDelayed.push_back( Delayed{ EngineMs() + delay, fDelayedOrder++, std::move( op ) } );
}

void
HostServices::Background( Work work )
{
	if ( ! work ) { return; }
	StartWorkers();
	{
		std::lock_guard< std::mutex > lock( fMutex );
		fWork.emplace_back( fNextWork++, std::move( work ) );
		++fOutstanding;
	}
	fWorkReady.notify_one();
}

bool
HostServices::WaitReadable( int fd )
{
	pollfd fds[2] = { { fd, POLLIN, 0 }, { fStopSignal, POLLIN, 0 } };
	for ( ;; )
	{
		int n = poll( fds, fStopSignal >= 0 ? 2 : 1, -1 );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n < 0 ) { return false; }
		if ( fStopSignal >= 0 && 0 != fds[1].revents ) { return false; }
		if ( 0 != fds[0].revents ) { return true; }
	}
}

void
HostServices::Deliver( LuaOperation op )
{
	if ( ! op ) { return; }
	Main( [this, op]()
	{
		lua_State* L = GetLuaState();
		if ( ! L ) { return; } // the state closed: nothing reaches Lua
		LuaOperation call = op;
		int top = lua_gettop( L );
		// Inside the runtime's work section, as every entry into the game's Lua is.
		Runtime* runtime = LuaContext::GetRuntime( L );
		if ( runtime ) { runtime->Begin(); }
		lua_pushcfunction( L, &RunLuaOperation );
		lua_pushlightuserdata( L, &call );
		// A failure was reported by the traceback handler (as an unhandled error).
		LuaContext::DoCall( L, 1, 0 );
		lua_settop( L, top );
		if ( runtime ) { runtime->End(); }
	} );
}

void
HostServices::DeliverEvent( int listenerRef, const char* eventName, LuaOperation fill, bool keepListener )
{
	if ( LUA_NOREF == listenerRef || LUA_REFNIL == listenerRef || ! eventName ) { return; }
	std::string name( eventName );
	Deliver( [listenerRef, name, fill, keepListener]( lua_State* L )
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, listenerRef );
		if ( ! keepListener ) { luaL_unref( L, LUA_REGISTRYINDEX, listenerRef ); }
		int narg = 1;
		if ( lua_istable( L, -1 ) )
		{
			// A missing method is called as nil: the failure is reported as any listener's.
			lua_getfield( L, -1, name.c_str() );
			lua_insert( L, -2 );
			narg = 2;
		}
		else if ( ! lua_isfunction( L, -1 ) )
		{
			return;
		}
		lua_newtable( L );
		lua_pushstring( L, name.c_str() );
		lua_setfield( L, -2, "name" );
		if ( fill ) { fill( L ); }
		lua_call( L, narg, 0 );
	} );
}

int
HostServices::RefListener( lua_State* L, int index )
{
	if ( ! L || ( ! lua_isfunction( L, index ) && ! lua_istable( L, index ) ) ) { return LUA_NOREF; }
	lua_pushvalue( L, index );
	return luaL_ref( L, LUA_REGISTRYINDEX );
}

void
HostServices::Pump()
{
	// Delayed operations that are due, in the order of their times (then of their adding);
	// those they add wait for the next pump.
	if ( ! fDelayed.empty() )
	{
		double now = EngineMs();
		std::vector< Delayed > due;
		auto split = std::stable_partition( fDelayed.begin(), fDelayed.end(), [now]( const Delayed& d ) { return d.due > now; } );
		std::move( split, fDelayed.end(), std::back_inserter( due ) );
		fDelayed.erase( split, fDelayed.end() );
		std::sort( due.begin(), due.end(), []( const Delayed& a, const Delayed& b )
		{
			return a.due != b.due ? a.due < b.due : a.order < b.order;
		} );
		for ( Delayed& d : due ) { d.op(); }
	}

	std::vector< Operation > results;
	{
		std::unique_lock< std::mutex > lock( fMutex );
		if ( fWaitsForBackground )
		{
			fWorkDone.wait( lock, [this]() { return 0 == fOutstanding; } );
		}
		for ( auto it = fResults.find( fNextResult ); it != fResults.end(); it = fResults.find( fNextResult ) )
		{
			if ( it->second ) { results.push_back( std::move( it->second ) ); }
			fResults.erase( it );
			++fNextResult;
		}
	}
	for ( Operation& op : results ) { Main( std::move( op ) ); }
	TakeAnswers();
}

void
HostServices::StartWorkers()
{
	if ( ! fWorkers.empty() ) { return; }
	fStopping = false;
	// Made with the first workers, not with the shared services: descriptors open before
	// the game's process starts are closed there, and a number closed that way may come back
	// as another file.
	if ( fStopSignal < 0 ) { fStopSignal = eventfd( 0, EFD_CLOEXEC | EFD_NONBLOCK ); }
	for ( int i = 0; i < 2; i++ ) { fWorkers.emplace_back( [this]() { WorkerLoop(); } ); }
}

void
HostServices::StopWorkers()
{
	{
		std::lock_guard< std::mutex > lock( fMutex );
		fStopping = true;
	}
	fWorkReady.notify_all();
	// Work waiting in WaitReadable gives up.
	const uint64_t one = 1;
	if ( fStopSignal >= 0 && ! fWorkers.empty() )
	{
		ssize_t written = write( fStopSignal, &one, sizeof( one ) );
		(void)written; // a counter that cannot overflow here
	}
	for ( std::thread& worker : fWorkers ) { worker.join(); }
	fWorkers.clear();
	// Reset for the next run's workers (nothing to read when no stop was signalled).
	uint64_t count = 0;
	if ( fStopSignal >= 0 )
	{
		ssize_t got = read( fStopSignal, &count, sizeof( count ) );
		(void)got;
	}
	std::lock_guard< std::mutex > lock( fMutex );
	fWork.clear();
	fResults.clear();
	fNextWork = 0;
	fNextResult = 0;
	fOutstanding = 0;
	fStopping = false;
}

void
HostServices::WorkerLoop()
{
	std::unique_lock< std::mutex > lock( fMutex );
	for ( ;; )
	{
		fWorkReady.wait( lock, [this]() { return fStopping || ! fWork.empty(); } );
		// Work queued before the stop is still done: its results are dropped with the run.
		if ( fWork.empty() ) { return; }
		const unsigned long long place = fWork.front().first;
		Work work = std::move( fWork.front().second );
		fWork.erase( fWork.begin() );
		lock.unlock();
		Operation result = work();
		lock.lock();
		fResults[place] = std::move( result );
		--fOutstanding;
		fWorkDone.notify_all();
	}
}

HostServices::Marks&
HostServices::MarksOf( HostServiceSimulation* simulation )
{
	for ( auto& changed : fChanged )
	{
		if ( changed.first == simulation ) { return changed.second; }
	}
	fChanged.emplace_back( simulation, Marks() );
	return fChanged.back().second;
}

void
HostServices::Forget( HostServiceSimulation* simulation )
{
	std::lock_guard< std::mutex > lock( fChangedMutex );
	fChanged.erase( std::remove_if( fChanged.begin(), fChanged.end(),
		[simulation]( const std::pair< HostServiceSimulation*, Marks >& c ) { return c.first == simulation; } ), fChanged.end() );
}

namespace
{

// The value at path in state, or null.
const Json*
Lookup( const Json& state, const std::vector< std::string >& path )
{
	const Json* at = &state;
	for ( const std::string& key : path )
	{
		if ( ! at->is_object() ) { return nullptr; }
		auto it = at->find( key );
		if ( it == at->end() ) { return nullptr; }
		at = &*it;
	}
	return at;
}

} // namespace

size_t
HostServices::PathHash::operator()( const HostServiceSimulation::Path& path ) const
{
	size_t h = path.size();
	for ( const std::string& key : path ) { h = h * 1000003u ^ std::hash< std::string >()( key ); }
	return h;
}

void
HostServices::TakeWrite( HostServiceSimulation* simulation, Marks& marks, Write& write )
{
	write.service = simulation->Name();
	write.path = simulation->StatePath();
	write.folder = write.path.substr( 0, write.path.rfind( '/' ) ); // made by the writer
	write.lines = std::move( marks.lines );
	write.answers = std::move( marks.answers );
	// A list marked whole in the same turn (or inside an entry marked whole) holds its
	// appended elements already.
	auto& appended = marks.appended;
	for ( auto it = appended.begin(); it != appended.end(); )
	{
		HostServiceSimulation::Path prefix;
		bool led = marks.entries.count( prefix ) > 0;
		for ( size_t i = 0; ! led && i < it->first.size(); i++ )
		{
			prefix.push_back( it->first[i] );
			led = marks.entries.count( prefix ) > 0;
		}
		it = led ? appended.erase( it ) : std::next( it );
	}
	if ( ! marks.whole && ( ! marks.entries.empty() || ! appended.empty() ) )
	{
		// Only the marked entries are copied (the state read once, locked where the
		// simulation keeps it so).
		simulation->ReadSaved( [&]( const Json& state )
		{
			write.entries.reserve( marks.entries.size() + appended.size() );
			while ( ! marks.entries.empty() )
			{
				HostServiceSimulation::Path path = std::move( marks.entries.extract( marks.entries.begin() ).value() );
				const Json* value = Lookup( state, path );
				write.entries.push_back( Entry{ std::move( path ), false, value != nullptr, value ? *value : Json(), 0 } );
			}
			// Each list's appended elements together: the last ones of the list.
			for ( auto& list : appended )
			{
				const size_t count = list.second;
				const Json* at = Lookup( state, list.first );
				if ( ! at || ! at->is_array() || at->size() < count )
				{
					marks.whole = true; // a list that is not one: the state goes whole
					return;
				}
				// A list made in this turn goes whole (the writer's copy has none yet).
				const bool made = at->size() == count;
				Json added = made ? *at : Json( at->end() - (long)count, at->end() );
				write.entries.push_back( Entry{ list.first, ! made, true, std::move( added ), at->size() } );
			}
		} );
	}
	if ( ! simulation->fWriterHasCopy ) { simulation->ReadSaved( []( const Json& ) {} ); } // loaded first
	if ( ! simulation->fWriterHasCopy && ! marks.whole && simulation->fWriterCopyFromFile )
	{
		// The writer makes its copy from the text the state was read from (none: empty).
		write.fromFile = true;
		write.loadedText = std::move( simulation->fLoadedText );
	}
	else if ( ! simulation->fWriterHasCopy || marks.whole )
	{
		write.whole = true;
		write.entries.clear();
		write.snapshot = simulation->Snapshot();
	}
	// A copy made from the file's own text, with nothing changed, is what the file holds (or
	// an empty state and no file): only lines to add, the file is not written again.
	write.changesState = write.whole || ! write.entries.empty();
	write.refused = simulation->fRefusal;
	simulation->fWriterHasCopy = true;
	simulation->fLoadedText.clear();
	simulation->fLoadedText.shrink_to_fit();
}

void
HostServices::SaveChanges()
{
	std::vector< std::pair< HostServiceSimulation*, Marks > > changed;
	{
		std::lock_guard< std::mutex > lock( fChangedMutex );
		changed.swap( fChanged );
	}
	// Writes that failed are made again; copies that went wrong start afresh.
	std::vector< std::string > retries, wantWhole;
	{
		std::lock_guard< std::mutex > lock( fWriteMutex );
		retries.swap( fRetries );
		wantWhole.swap( fWantWhole );
	}
	auto marksOf = [&changed]( HostServiceSimulation* simulation ) -> Marks&
	{
		for ( auto& c : changed )
		{
			if ( c.first == simulation ) { return c.second; }
		}
		changed.emplace_back( simulation, Marks() );
		return changed.back().second;
	};
	for ( const std::string& name : retries )
	{
		auto it = fSimulations.find( name );
		if ( it != fSimulations.end() ) { marksOf( it->second.get() ); }
	}
	for ( const std::string& name : wantWhole )
	{
		auto it = fSimulations.find( name );
		if ( it != fSimulations.end() ) { marksOf( it->second.get() ).whole = true; }
	}
	if ( changed.empty() ) { return; }
	std::vector< Write > writes;
	for ( auto& c : changed )
	{
		writes.emplace_back();
		TakeWrite( c.first, c.second, writes.back() );
	}
	{
		std::lock_guard< std::mutex > lock( fWriteMutex );
		for ( Write& write : writes )
		{
			// Changes for a file whose write has not started join it.
			auto same = std::find_if( fWrites.begin(), fWrites.end(), [&write]( const Write& w ) { return w.path == write.path; } );
			if ( same == fWrites.end() )
			{
				fWrites.push_back( std::move( write ) );
				continue;
			}
			if ( write.whole )
			{
				same->whole = true;
				same->snapshot = std::move( write.snapshot );
				same->entries.clear();
			}
			else
			{
				for ( Entry& entry : write.entries ) { same->entries.push_back( std::move( entry ) ); }
			}
			same->changesState = same->changesState || write.changesState;
			for ( auto& line : write.lines ) { same->lines.push_back( std::move( line ) ); }
			for ( auto& answer : write.answers ) { same->answers.push_back( std::move( answer ) ); }
		}
		if ( ! fWriter.joinable() )
		{
			fWriterStopping = false;
			fWriter = std::thread( [this]() { WriterLoop(); } );
		}
	}
	fWriteReady.notify_one();
}

void
HostServices::WaitForWrites()
{
	std::unique_lock< std::mutex > lock( fWriteMutex );
	fWriteDone.wait( lock, [this]() { return fWrites.empty() && ! fWriting; } );
}

bool
HostServices::WaitForWrites( double ms )
{
	std::unique_lock< std::mutex > lock( fWriteMutex );
	auto idle = [this]() { return fWrites.empty() && ! fWriting; };
	if ( fWriteDone.wait_for( lock, std::chrono::duration< double, std::milli >( std::max( 0.0, ms ) ), idle ) ) { return true; }
	fWriteDone.wait( lock, [this]()
	{
		return ! fWritingAnswers
			&& std::none_of( fWrites.begin(), fWrites.end(), []( const Write& w ) { return ! w.answers.empty(); } );
	} );
	return idle();
}

void
HostServices::Flush()
{
	SaveChanges();
	WaitForWrites();
	TakeAnswers();
}

bool
HostServices::ReportUnwritten()
{
	std::vector< std::string > names;
	std::string files;
	auto add = [&names, &files]( const std::string& service, const std::string& file )
	{
		if ( std::find( names.begin(), names.end(), service ) == names.end() ) { names.push_back( service ); }
		files += ( files.empty() ? "" : "; " ) + file;
	};
	{
		std::lock_guard< std::mutex > lock( fWriteMutex );
		for ( auto& c : fCopies )
		{
			Copy& copy = c.second;
			if ( copy.failed && ! copy.reported )
			{
				copy.reported = true;
				// What the file holds is what was last written, if anything was.
				struct stat info;
				const bool kept = 0 == lstat( c.first.c_str(), &info );
				add( copy.service, "'" + c.first + "': " + ( copy.problem.empty() ? strerror( copy.error ) : copy.problem ) +
					( copy.leftAlone ? "" : kept ? ", it keeps what was written before" : ", nothing of it was written before" ) );
			}
			if ( copy.linesFailed && ! copy.linesReported )
			{
				copy.linesReported = true;
				add( copy.service, "'" + copy.linesPath + "': " + ( copy.linesProblem.empty() ? strerror( copy.linesError )
					: copy.linesProblem ) + ", the lines to add are lost" );
			}
		}
		for ( auto& f : fUnwrittenFiles )
		{
			if ( f.second.reported ) { continue; }
			f.second.reported = true;
			add( f.second.service, "'" + f.first + "': " + f.second.problem + ", it is left as it is" );
		}
	}
	if ( names.empty() ) { return false; }
	std::string services;
	for ( const std::string& name : names ) { services += ( services.empty() ? "" : ", " ) + name; }
	fprintf( stderr, "lumora: error: the run ends with changes of the simulated %s service%s not written (%s)\n", services.c_str(),
		names.size() > 1 ? "s" : "", files.c_str() );
	fLostChanges = true;
	return true;
}

int
HostServices::ReadLines( const std::string& path, size_t limit, const std::function< void( std::string& line ) >& each,
	std::string& problem, std::vector< std::string >& warnings )
{
	return HostStateFile::ReadLines( path, limit, each, problem, warnings );
}

void
HostServices::NoteUnwritten( const std::string& service, const std::string& path, const std::string& problem )
{
	std::lock_guard< std::mutex > lock( fWriteMutex );
	Unwritten& file = fUnwrittenFiles[path];
	file.service = service;
	file.problem = problem;
	file.reported = false;
}

void
HostServices::NoteWritten( const std::string& path )
{
	std::lock_guard< std::mutex > lock( fWriteMutex );
	fUnwrittenFiles.erase( path );
}

bool
HostServices::StateWriteFailed( const std::string& path, bool forGood )
{
	std::lock_guard< std::mutex > lock( fWriteMutex );
	auto it = fCopies.find( path );
	if ( it == fCopies.end() || ! it->second.failed ) { return false; }
	return ! forGood || it->second.leftAlone || ! it->second.problem.empty() || ! IsRoomError( it->second.error );
}

int
HostServices::ReadRegularFile( const std::string& path, std::string& bytes, size_t limit, std::string& problem )
{
	return HostStateFile::ReadRegular( path, bytes, limit, problem );
}

void
HostServices::TakeAnswers()
{
	std::vector< std::pair< std::function< void( bool ) >, bool > > answered;
	{
		std::lock_guard< std::mutex > lock( fWriteMutex );
		answered.swap( fAnswered );
	}
	for ( auto& a : answered )
	{
		std::function< void( bool ) > answer = std::move( a.first );
		bool written = a.second;
		Main( [answer, written]() { answer( written ); } );
	}
}

void
HostServices::StopWriter()
{
	{
		std::lock_guard< std::mutex > lock( fWriteMutex );
		fWriterStopping = true;
	}
	fWriteReady.notify_all();
	if ( fWriter.joinable() ) { fWriter.join(); }
	std::lock_guard< std::mutex > lock( fWriteMutex );
	fCopies.clear();
	fUnwrittenFiles.clear();
	fRetries.clear();
	fWantWhole.clear();
	fAnswered.clear();
}

bool
HostServices::Apply( Write& write, Copy& copy )
{
	if ( write.whole )
	{
		copy.state = std::move( write.snapshot );
		copy.valid = true;
	}
	else if ( write.fromFile )
	{
		std::string problem;
		copy.state = Json::object();
		copy.valid = write.loadedText.empty() || ( ParseJson( write.loadedText, copy.state, problem ) && copy.state.is_object() );
		write.loadedText.clear();
		write.loadedText.shrink_to_fit();
	}
	if ( ! copy.valid ) { return false; }
	for ( Entry& entry : write.entries )
	{
		if ( entry.appended )
		{
			Json* list = const_cast< Json* >( Lookup( copy.state, entry.path ) );
			if ( ! list || ! list->is_array() || list->size() + entry.value.size() != entry.size )
			{
				copy.valid = false;
				return false;
			}
			for ( Json& element : entry.value ) { list->push_back( std::move( element ) ); }
			continue;
		}
		Json* at = &copy.state;
		for ( size_t i = 0; i + 1 < entry.path.size() && at; i++ )
		{
			if ( ! at->is_object() )
			{
				if ( ! entry.present ) { at = nullptr; break; }
				*at = Json::object();
			}
			if ( ! entry.present && ! at->contains( entry.path[i] ) ) { at = nullptr; break; }
			at = &( *at )[entry.path[i]];
		}
		if ( ! at ) { continue; } // gone, and its parent with it
		if ( entry.path.empty() )
		{
			*at = entry.present ? std::move( entry.value ) : Json::object();
		}
		else if ( entry.present )
		{
			if ( ! at->is_object() ) { *at = Json::object(); }
			( *at )[entry.path.back()] = std::move( entry.value );
		}
		else if ( at->is_object() )
		{
			at->erase( entry.path.back() );
		}
	}
	return true;
}

void
HostServices::WriteOut( const Write& write, Copy& copy, std::vector< std::string >& warnings )
{
	// The lines and the state are written each on its own: a fault of one (a pipe in the place
	// of the lines' file, a full disk) holds up neither the other nor another service's.
	int folder = HostSandboxFiles::OpenPath( write.folder, true );
	const int folderError = errno;
	if ( folder >= 0 ) { close( folder ); }
	if ( ! copy.unwrittenLines.empty() )
	{
		copy.linesFailed = false;
		for ( auto& line : copy.unwrittenLines )
		{
			std::string problem;
			if ( folder >= 0 && HostStateFile::AppendLines( write.folder + "/" + line.first, line.second, HostServiceSimulation::kMaxStateBytes, problem,
				warnings ) )
			{
				line.second.clear();
				continue;
			}
			if ( ! copy.linesFailed )
			{
				copy.linesFailed = true;
				copy.linesReported = false;
				copy.linesError = folder >= 0 ? errno : folderError;
				copy.linesProblem = problem;
				copy.linesPath = write.folder + "/" + line.first;
			}
			// A file refused for good (no regular file) loses them; else they wait for the next try.
			if ( ! problem.empty() ) { line.second.clear(); }
		}
		copy.unwrittenLines.erase( std::remove_if( copy.unwrittenLines.begin(), copy.unwrittenLines.end(),
			[]( const std::pair< std::string, std::string >& l ) { return l.second.empty(); } ), copy.unwrittenLines.end() );
	}

	// A state that was too large stays so while nothing changes.
	const bool tooLarge = copy.failed && ! copy.problem.empty() && ! copy.leftAlone;
	if ( ! write.changesState && ( ! copy.failed || tooLarge ) ) { return; }
	copy.failed = true;
	copy.reported = false;
	copy.problem.clear();
	copy.leftAlone = ! write.refused.empty();
	if ( copy.leftAlone )
	{
		// A file the loader did not read and accept is left as it is.
		copy.problem = write.refused;
		copy.error = EPERM;
		return;
	}
	if ( folder < 0 )
	{
		copy.error = folderError;
		return;
	}
	std::string text = HostServiceSimulation::StateText( copy.state );
	if ( text.size() > HostServiceSimulation::kMaxStateBytes )
	{
		// The next start would refuse it: the file keeps what it held.
		copy.problem = "the state would be larger than the " + std::to_string( HostServiceSimulation::kMaxStateBytes >> 20 ) +
			" MiB a state file may hold";
		copy.error = EFBIG;
		return;
	}
	std::string refusal;
	copy.failed = ! WriteFileAtomically( write.path, text, &refusal );
	copy.error = errno;
	if ( ! refusal.empty() )
	{
		// Something other than a file took its place during the run: it is left as it is.
		copy.problem = refusal;
		copy.leftAlone = true;
	}
}

void
HostServices::WriterLoop()
{
	std::unique_lock< std::mutex > lock( fWriteMutex );
	for ( ;; )
	{
		fWriteReady.wait( lock, [this]() { return fWriterStopping || ! fWrites.empty(); } );
		if ( fWrites.empty() ) { return; }
		Write write = std::move( fWrites.front() );
		fWrites.erase( fWrites.begin() );
		fWriting = true;
		Copy& copy = fCopies[write.path];
		// One text per file, however many turns added lines to it: a try appends to each file
		// once, so lines that wait (a full disk) cost a try the same as lines that do not.
		for ( auto& line : write.lines )
		{
			auto same = std::find_if( copy.unwrittenLines.begin(), copy.unwrittenLines.end(),
				[&line]( const std::pair< std::string, std::string >& l ) { return l.first == line.first; } );
			if ( same == copy.unwrittenLines.end() ) { copy.unwrittenLines.push_back( std::move( line ) ); }
			else { same->second += line.second; }
		}
		for ( auto& answer : write.answers ) { copy.waiting.push_back( std::move( answer ) ); }
		fWritingAnswers = ! copy.waiting.empty();
		const bool stateFailed = copy.failed, linesFailed = copy.linesFailed;
		lock.unlock();
		std::vector< std::string > warnings;
		bool applied = Apply( write, copy );
		if ( applied ) { WriteOut( write, copy, warnings ); }
		lock.lock();
		for ( const std::string& warning : warnings ) { fprintf( stderr, "lumora: warning: %s\n", warning.c_str() ); }
		copy.service = write.service;
		if ( ! applied )
		{
			// The copy lost track of the state: the next turn hands a whole one, and the
			// answers wait for that write.
			fWantWhole.push_back( write.service );
		}
		else
		{
			// One warning until it succeeds. A state too large or a file not to be replaced
			// waits for the next change; what the disk refused is tried again.
			if ( copy.failed && ! stateFailed )
			{
				fprintf( stderr, "lumora: warning: the simulated %s service cannot write '%s': %s; %s\n", write.service.c_str(),
					write.path.c_str(), copy.problem.empty() ? strerror( copy.error ) : copy.problem.c_str(),
					copy.problem.empty() ? "it tries again" : "its changes are not saved" );
			}
			if ( copy.linesFailed && ! linesFailed )
			{
				fprintf( stderr, "lumora: warning: the simulated %s service cannot write '%s': %s; %s\n", write.service.c_str(),
					copy.linesPath.c_str(), copy.linesProblem.empty() ? strerror( copy.linesError ) : copy.linesProblem.c_str(),
					copy.linesProblem.empty() ? "it tries again" : "what it adds there is not saved" );
			}
			if ( ( copy.failed && copy.problem.empty() ) || ! copy.unwrittenLines.empty() ) { fRetries.push_back( write.service ); }
			for ( auto& answer : copy.waiting ) { if ( answer ) { fAnswered.emplace_back( std::move( answer ), ! copy.failed ); } }
			copy.waiting.clear();
		}
		fWriting = false;
		fWritingAnswers = false;
		fWriteDone.notify_all();
	}
}

void
HostServices::SetDefersSignals( bool defers )
{
	sDefersSignals = defers;
	if ( defers ) { sDeferredSignal = 0; }
	// SIGINT too ends the run at a frame's edge, after saving: a protected Lua call does not
	// turn it into an error of the call (which would let the run go on).
	Lua::SetHostTakesInterrupt( defers );
}

bool
HostServices::DeferSignal( int signal )
{
	int none = 0;
	return sDefersSignals.load() && sDeferredSignal.compare_exchange_strong( none, signal );
}

bool
HostServices::HasDeferredSignal()
{
	return 0 != sDeferredSignal.load();
}

int
HostServices::TakeDeferredSignal()
{
	int signal = sDeferredSignal.load();
	// A later signal ends the process at once.
	if ( 0 != signal ) { sDefersSignals = false; }
	return signal;
}

void
HostServices::Define( const std::string& name, Factory factory, SettingsCheck check )
{
	if ( name.empty() || ! factory ) { return; }
	fFactories[name] = std::move( factory );
	fChecks[name] = check;
}

HostServiceSimulation*
HostServices::Find( const std::string& name )
{
	auto it = fSimulations.find( name );
	if ( it != fSimulations.end() ) { return it->second.get(); }
	auto factory = fFactories.find( name );
	if ( factory == fFactories.end() ) { return nullptr; }
	if ( std::find( fMaking.begin(), fMaking.end(), name ) != fMaking.end() ) { return nullptr; }
	fMaking.push_back( name );
	std::unique_ptr< HostServiceSimulation > made = factory->second( *this );
	fMaking.erase( std::find( fMaking.begin(), fMaking.end(), name ) );
	HostServiceSimulation* result = made.get();
	fSimulations[name] = std::move( made );
	result->StartLoading();
	return result;
}

bool
HostServices::Dispatch( const Json& line, std::string& error )
{
	auto service = line.find( "service" );
	auto event = line.find( "event" );
	if ( service == line.end() || ! service->is_string() || event == line.end() || ! event->is_string() )
	{
		error = "a service line needs \"service\" and \"event\" strings";
		return false;
	}
	HostServiceSimulation* simulation = Find( service->get< std::string >() );
	if ( ! simulation )
	{
		error = "no simulated service \"" + service->get< std::string >() + "\"";
		return false;
	}
	return simulation->OnEvent( line, error );
}

bool
HostServices::Reset( const std::string& name )
{
	HostServiceSimulation* simulation = Find( name );
	if ( simulation ) { simulation->ResetState(); }
	return simulation != nullptr;
}

} // namespace Rtt
