// The document functions: each checks its parameters, hands the file work to the service
// layer's background queue and returns; the outcome comes back on the main thread as an
// "iCloudDocEvent" to the call's onComplete listener.
#include "ICloudInternal.h"

#include <cstring>

namespace Lumora
{
namespace ICloud
{

namespace
{

const char kDocEvent[] = "iCloudDocEvent";

struct Params
{
	std::string containerId;
	std::string filename;
	std::string contents;
	std::string conflict;
	bool hasContents = false;
	std::shared_ptr< Listener > listener;
};

// What a document operation answers beside its outcome.
struct Result
{
	Outcome outcome;
	bool hasContents = false;
	std::string contents;
	bool hasFiles = false;
	std::vector< std::string > files;
	Json conflicts;
};

std::string
StringField( lua_State* L, int index, const char* key, bool* present = nullptr )
{
	lua_getfield( L, index, key );
	std::string value;
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		size_t length = 0;
		const char* text = lua_tolstring( L, -1, &length );
		value.assign( text, length );
		if ( present ) { *present = true; }
	}
	lua_pop( L, 1 );
	return value;
}

// Reads argument 1: a table of parameters, or a plain string that is the file name.
Params
ReadParams( lua_State* L, bool takesFilename )
{
	Params p;
	if ( lua_istable( L, 1 ) )
	{
		p.containerId = StringField( L, 1, "containerId" );
		lua_getfield( L, 1, "onComplete" );
		p.listener = Library::NewListener( L, -1, kDocEvent );
		lua_pop( L, 1 );
		if ( takesFilename ) { p.filename = StringField( L, 1, "filename" ); }
		p.conflict = StringField( L, 1, "conflict" );
		p.contents = StringField( L, 1, "contents", &p.hasContents );
	}
	else if ( takesFilename && LUA_TSTRING == lua_type( L, 1 ) )
	{
		size_t length = 0;
		const char* text = lua_tolstring( L, 1, &length );
		p.filename.assign( text, length );
	}
	return p;
}

// The file-name check every function with a file name makes; a name that would leave the
// container's folder is refused here too (the operation then finds no location).
bool
CheckFilename( lua_State* L, const char* function, const Params& p )
{
	if ( p.filename.empty() )
	{
		Library::Warn( L, "iCloud.%s() - filename parameter is missing or empty", function );
		return false;
	}
	if ( ! CloudSimulation::IsSafeName( p.filename ) )
	{
		Library::Warn( L, "iCloud.%s() - filename must name a file inside the container's Documents folder", function );
	}
	return true;
}

bool
CheckListener( lua_State* L, const char* function, const Params& p, const char* wording )
{
	if ( p.listener ) { return true; }
	Library::Warn( L, "iCloud.%s() - onComplete parameter is missing or %s", function, wording );
	return false;
}

Result
From( const Outcome& outcome )
{
	Result r;
	r.outcome = outcome;
	return r;
}

// Runs work on the background queue; the result goes to the listener as an event of type.
void
Run( lua_State* L, const char* type, const Params& p, std::function< Result( CloudSimulation& ) > work )
{
	Library* library = Library::FromUpvalue( L );
	CloudService* service = &library->Service();
	// Made here, on the main thread, before the work runs on a worker.
	CloudSimulation* simulation = &service->Simulation();
	std::weak_ptr< bool > alive = library->fAlive;
	std::shared_ptr< Listener > listener = p.listener;
	std::string eventType = type;
	service->Services().Background( [service, simulation, alive, listener, eventType, work]() -> Rtt::HostServices::Operation
	{
		std::shared_ptr< Result > result;
		try
		{
			result = std::make_shared< Result >( work( *simulation ) );
		}
		catch ( const std::exception& e )
		{
			// A worker thread must not end the process: the failure is the operation's.
			result = std::make_shared< Result >( From( Outcome::Error( 256, e.what() ) ) );
		}
		if ( ! listener ) { return Rtt::HostServices::Operation(); }
		return [service, alive, listener, eventType, result]()
		{
			SendEvent( *service, alive, listener, [eventType, result]( lua_State* L )
			{
				PushEventHeader( L, kDocEvent, eventType.c_str(), result->outcome );
				if ( result->hasContents )
				{
					lua_pushlstring( L, result->contents.data(), result->contents.size() );
					lua_setfield( L, -2, "contents" );
				}
				if ( result->hasFiles )
				{
					lua_createtable( L, (int)result->files.size(), 0 );
					for ( size_t i = 0; i < result->files.size(); i++ )
					{
						lua_pushlstring( L, result->files[i].data(), result->files[i].size() );
						lua_rawseti( L, -2, (int)i + 1 );
					}
					lua_setfield( L, -2, "files" );
				}
				if ( result->conflicts.is_array() && ! result->conflicts.empty() )
				{
					lua_createtable( L, (int)result->conflicts.size(), 0 );
					int n = 0;
					for ( const Json& v : result->conflicts )
					{
						lua_createtable( L, 0, 3 );
						const std::string origin = v.value( "origin", "" ), handle = v.value( "handle", "" );
						lua_pushlstring( L, origin.data(), origin.size() );
						lua_setfield( L, -2, "origin" );
						lua_pushnumber( L, v.value( "time", 0.0 ) );
						lua_setfield( L, -2, "time" );
						lua_pushlstring( L, handle.data(), handle.size() );
						lua_setfield( L, -2, "dataHandle" );
						lua_rawseti( L, -2, ++n );
					}
					lua_setfield( L, -2, "conflicts" );
				}
			} );
		};
	} );
}

// An operation on one file whose listener is optional and whose answer is an outcome.
int
FileOperation( lua_State* L, const char* type, Outcome ( CloudSimulation::*op )( const std::string&, const std::string& ) )
{
	Params p = ReadParams( L, true );
	if ( ! CheckFilename( L, type, p ) ) { return 0; }
	Run( L, type, p, [p, op]( CloudSimulation& sim ) { return From( ( sim.*op )( p.containerId, p.filename ) ); } );
	return 0;
}

int
DocInit( lua_State* L )
{
	Params p = ReadParams( L, false );
	if ( ! CheckListener( L, "docInit", p, "invalid" ) ) { return 0; }
	const std::string id = p.containerId;
	Run( L, "docInit", p, [id]( CloudSimulation& sim )
	{
		std::string path;
		return From( sim.GetContainerPath( id, path ) ? Outcome::Ok() : Outcome::Failed() );
	} );
	return 0;
}

int
DocList( lua_State* L )
{
	Params p = ReadParams( L, false );
	if ( ! CheckListener( L, "docList", p, "invalid" ) ) { return 0; }
	// Without a container (no account, unknown id) the query never starts and nothing is
	// reported.
	std::string path;
	if ( ! Library::FromUpvalue( L )->Sim().GetContainerPath( p.containerId, path ) ) { return 0; }
	const std::string id = p.containerId;
	Run( L, "docList", p, [id]( CloudSimulation& sim )
	{
		Result r;
		r.hasFiles = true;
		sim.DocList( id, r.files );
		r.outcome = Outcome::Ok();
		return r;
	} );
	return 0;
}

int
DocWrite( lua_State* L )
{
	Params p = ReadParams( L, true );
	bool ok = CheckFilename( L, "docWrite", p );
	if ( ! p.hasContents )
	{
		Library::Warn( L, "iCloud.docWrite() - contents parameter is missing" );
		ok = false;
	}
	if ( ! ok ) { return 0; }
	Run( L, "docWrite", p, [p]( CloudSimulation& sim ) { return From( sim.DocWrite( p.containerId, p.filename, p.contents ) ); } );
	return 0;
}

int
DocRead( lua_State* L )
{
	Params p = ReadParams( L, true );
	if ( ! CheckFilename( L, "docRead", p ) || ! CheckListener( L, "docRead", p, "invalid" ) ) { return 0; }
	Run( L, "docRead", p, [p]( CloudSimulation& sim )
	{
		Result r;
		r.outcome = sim.DocRead( p.containerId, p.filename, r.contents );
		r.hasContents = r.outcome.success;
		return r;
	} );
	return 0;
}

int
DocDelete( lua_State* L )
{
	return FileOperation( L, "docDelete", &CloudSimulation::DocDelete );
}

int
DocCheck( lua_State* L )
{
	Params p = ReadParams( L, true );
	if ( ! CheckFilename( L, "docCheck", p ) || ! CheckListener( L, "docCheck", p, "empty" ) ) { return 0; }
	Run( L, "docCheck", p, [p]( CloudSimulation& sim )
	{
		return From( sim.DocIsUbiquitous( p.containerId, p.filename ) ? Outcome::Ok() : Outcome::Failed() );
	} );
	return 0;
}

int
DocDownload( lua_State* L )
{
	return FileOperation( L, "docDownload", &CloudSimulation::DocDownload );
}

int
DocEvict( lua_State* L )
{
	return FileOperation( L, "docEvict", &CloudSimulation::DocEvict );
}

int
DocConflicts( lua_State* L )
{
	Params p = ReadParams( L, true );
	if ( ! CheckFilename( L, "docConflicts", p ) || ! CheckListener( L, "docConflicts", p, "empty" ) ) { return 0; }
	Run( L, "docConflicts", p, [p]( CloudSimulation& sim )
	{
		Result r;
		r.outcome = sim.DocConflicts( p.containerId, p.filename, r.conflicts );
		return r;
	} );
	return 0;
}

int
DocConflictData( lua_State* L )
{
	Params p = ReadParams( L, false );
	if ( p.conflict.empty() )
	{
		Library::Warn( L, "iCloud.docConflictData() - conflict parameter is missing or empty" );
		return 0;
	}
	if ( ! p.listener ) { Library::Warn( L, "iCloud.docConflictData() - onComplete parameter is missing or empty" ); }
	// Only the handles that docConflicts gave out in this run are read: any other text could
	// name any file.
	if ( ! Library::FromUpvalue( L )->Sim().IsIssuedHandle( p.conflict ) )
	{
		Library::Warn( L, "iCloud.docConflictData() - invalid parameter. This function only accepts a 'dataHandle' field from iCloud.conflictsForFile()" );
		return 0;
	}
	Run( L, "docConflictData", p, [p]( CloudSimulation& sim )
	{
		Result r;
		r.outcome = sim.DocConflictData( p.conflict, r.contents );
		r.hasContents = r.outcome.success;
		return r;
	} );
	return 0;
}

int
DocResolve( lua_State* L )
{
	return FileOperation( L, "docResolve", &CloudSimulation::DocResolve );
}

} // namespace

void
AddDocumentFunctions( std::vector< luaL_Reg >& functions )
{
	const luaL_Reg list[] = {
		{ "docInit", DocInit },
		{ "docList", DocList },
		{ "docWrite", DocWrite },
		{ "docRead", DocRead },
		{ "docDelete", DocDelete },
		{ "docCheck", DocCheck },
		{ "docDownload", DocDownload },
		{ "docEvict", DocEvict },
		{ "docConflicts", DocConflicts },
		{ "docConflictData", DocConflictData },
		{ "docResolve", DocResolve },
	};
	functions.insert( functions.end(), std::begin( list ), std::end( list ) );
}

} // namespace ICloud
} // namespace Lumora
