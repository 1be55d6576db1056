// What the parts of the iCloud module share: the cloud service on the host's service
// layer, the library object behind every function, listener references and events.
#ifndef _ICloudInternal_H__
#define _ICloudInternal_H__

#include "CloudSimulation.h"

#include "platform/host/services/Rtt_HostServices.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lumora
{
namespace ICloud
{

// The "cloud" service: the simulation over the layer's configuration, state and folder.
class CloudService : public Rtt::HostServiceSimulation
{
	public:
		static constexpr const char* kName = "cloud";

		explicit CloudService( Rtt::HostServices& services );

	public:
		// The simulation over the loaded state: the first call waits for what the loader has
		// not read yet. Main thread.
		CloudSimulation& Simulation();
		// Whether the configuration gives records (known without the state).
		bool HasCloudKit() const { return FlagOf( Config(), "cloudKit", true ); }

		bool OnEvent( const Json& line, std::string& error ) override;
		Json Recorded() override;
		Json Snapshot() override;
		void ReadSaved( const std::function< void( const Json& ) >& read ) override;
		static bool CheckSettings( const Json& section, std::string& problem );
		void OnReset() override;

	protected:
		// Leaves out the entries of the wrong type on the loader thread.
		bool TypeState( Json& state ) override;

	private:
		std::unique_ptr< CloudSimulation > fSimulation;
		bool fTypedOnLoad; // set by the loader, read after it is joined
};

// A listener reference that an operation owns until its event is sent; keep: the
// reference stays for further events.
struct Listener
{
	LumoraLuaRef ref = nullptr;
	bool keep = false;

	~Listener();
};

// The kind of the library userdata (the module functions' upvalue).
extern const char kLibraryMetatable[];

class Library
{
	public:
		explicit Library( lua_State* L );

	public:
		// The library of the running module function; a Lua error once it was finalized.
		static Library* FromUpvalue( lua_State* L );
		static int Finalizer( lua_State* L );
		static void Warn( lua_State* L, const char* format, ... );
		// A reference to the listener at index, or null when it is no listener for eventName.
		static std::shared_ptr< Listener > NewListener( lua_State* L, int index, const char* eventName );

	public:
		CloudService& Service() { return *fService; }
		CloudSimulation& Sim();
		// Sends an event made by push to the listener at a later main-queue turn.
		void Send( const std::shared_ptr< Listener >& listener, std::function< void( lua_State* L ) > push );
		// The directories of the game: readable (resources and sandbox) and writable ones.
		bool IsReadablePath( const std::string& path ) const;
		bool IsWritablePath( const std::string& path ) const;

	public:
		LumoraLuaRef fKvsListener;
		bool fObserving;
		std::shared_ptr< bool > fAlive; // false once the library is collected

	private:
		void CollectDirectories( lua_State* L );

	private:
		CloudService* fService;
		std::vector< std::string > fReadable;
		std::vector< std::string > fWritable;
};

// Sends an event made by push to the listener at a later main-queue turn, while alive.
void SendEvent( CloudService& service, std::weak_ptr< bool > alive, const std::shared_ptr< Listener >& listener,
	std::function< void( lua_State* L ) > push );

// Starts an event table {name, type, isError, errorCode, error} on the stack.
void PushEventHeader( lua_State* L, const char* name, const char* type, const Outcome& outcome );

// The document and record functions, in the module's order; the record object's metatable.
void AddDocumentFunctions( std::vector< luaL_Reg >& functions );
void AddRecordFunctions( std::vector< luaL_Reg >& functions );
void RegisterRecordMetatable( lua_State* L );
// Keeps the library userdata on top of the stack for the record objects' methods.
void SetRecordLibrary( lua_State* L );

int Open( lua_State* L );

} // namespace ICloud
} // namespace Lumora

#endif // _ICloudInternal_H__
