// The engine's Lua state: its creation with the engine allocator, the per-state record
// that lets any C function find its Runtime, platform and allocator, the module search
// paths, the standard, base and engine libraries, the preloads, the start-up chunk, and
// the protected calls that report errors through the traceback handler.
//
// Libraries and modules built on top of this one (engine libraries, embedded chunks,
// plug-in openers) are registered process-wide, before a Runtime is created, with the
// Register* functions below; Initialize installs them in a fixed order.
#ifndef _Rtt_LuaContext_H__
#define _Rtt_LuaContext_H__

#include "Core/Rtt_PackedRefCount.h"
#include "Core/Rtt_Types.h"

#include <lua.hpp>

struct Rtt_Allocator;

namespace Rtt
{

class LuaContext;
class MPlatform;
class Runtime;

// ----------------------------------------------------------------------------

// One per state: the user data of the state's allocator function (lua_getallocf).
struct LuaStateRecord
{
	Rtt_Allocator* allocator;
	MPlatform* platform;
	Runtime* runtime; // null for a state without runtime
	LuaContext* context; // set once
};

// A weak handle on a Lua state: valid while the context that made it has not closed the
// state. Copies are cheap; main thread only.
class LuaStateHandle
{
	public:
		LuaStateHandle() : fReference(), fState( nullptr ) {}
		LuaStateHandle( const WeakReference& reference, lua_State* L ) : fReference( reference ), fState( L ) {}

	public:
		bool IsValid() const { return fState && fReference.IsValid(); }
		// The state while valid, else null.
		lua_State* Dereference() const { return IsValid() ? fState : nullptr; }
		void Invalidate() { fReference.Invalidate(); }
		void Reset() { fReference.Reset(); fState = nullptr; }

	private:
		WeakReference fReference;
		lua_State* fState;
};

// ----------------------------------------------------------------------------

class LuaContext
{
	public:
		// Loads a chunk by name as a function onto the stack; answers a Lua load status
		// (the error message is then on the stack).
		typedef int ( *ChunkLoader )( lua_State* L, const char* chunkName );

		// Opens one engine library for a Runtime.
		typedef void ( *EngineLibraryOpener )( lua_State* L, Runtime& runtime );

		// Called after the base library, before the preloads (e.g. provider definitions).
		typedef void ( *BaseLibraryHook )( lua_State* L );

		// Engine libraries, opened in this order.
		enum EngineLibrary
		{
			kProxyLibrary = 0, // the "Proxy" and "ProxyConstant" metatables
			kUserdataProxyLibrary, // userdata-proxy metatables
			kLibraryFramework,
			kSystemLibrary,
			kDisplayLibrary,
			kMediaLibrary,
			kAudioLibrary, // audio and al
			kNativeLibrary,
			kGraphicsLibrary,
			kPlatformDataLibrary, // the "PlatformData" metatable

			kNumEngineLibraries
		};

	public:
		// Process-wide registration (main thread, before contexts initialise).

		// package.preload[moduleName] = opener. A later registration of the same name
		// replaces the earlier one.
		static void RegisterPreload( const char* moduleName, lua_CFunction opener );

		// package.preload[moduleName] loads chunkName with loader and runs it with the
		// arguments require passed; its one result becomes the module.
		static void RegisterChunkPreload( const char* moduleName, ChunkLoader loader, const char* chunkName );

		// Replaces the opener of an engine library slot (null clears it). The system slot
		// opens the system library by default.
		static void RegisterEngineLibrary( EngineLibrary slot, EngineLibraryOpener opener );

		static void RegisterBaseLibraryHook( BaseLibraryHook hook );

		// The engine's start-up chunk, run once by Initialize after the libraries.
		static void SetStartupChunk( ChunkLoader loader, const char* chunkName );

		// The loader of the chunks the executable carries, so that engine code outside the
		// chunk library (the library framework, the display) can load them by name.
		static void SetEmbeddedChunkLoader( ChunkLoader loader );
		// Loads an embedded chunk as a function onto the stack; answers a Lua load status
		// (LUA_ERRSYNTAX with a message when no loader is set or the chunk is unknown).
		static int LoadEmbeddedChunk( lua_State* L, const char* chunkName );

		// Restores the built-in registrations only (tests).
		static void ResetRegistrations();

	public:
		// A new state tied to the runtime (null runtime: a plain engine state); null when
		// the state cannot be made.
		static LuaContext* New( Rtt_Allocator* allocator, MPlatform& platform, Runtime* runtime );
		// Closes the state and invalidates every LuaStateHandle on it. Null is ignored.
		static void Delete( LuaContext* context );

		// Lookups through the state's record.
		static LuaStateRecord* GetRecord( lua_State* L );
		static Runtime* GetRuntime( lua_State* L );
		static Rtt_Allocator* GetAllocator( lua_State* L );
		static MPlatform* GetPlatform( lua_State* L );
		static LuaContext* GetContext( lua_State* L );

		// Protected call with the traceback handler: the function and narg arguments are
		// on the stack. On failure the error value stays on the stack.
		static int DoCall( lua_State* L, int narg, int nresults );

		// Replaces dofile, load and loadfile by functions that log that the parser is not
		// loaded and return nothing. loadstring stays.
		static void DisableParser( lua_State* L );

		// Sets package.path and package.cpath from the platform's directories (once the
		// package library is open).
		static void InitializeLuaPath( lua_State* L, const MPlatform& platform );

		// package.preload[moduleName] on this state: loads chunkName with loader and runs it
		// with the arguments require passed; its one result becomes the module.
		static void PreloadChunk( lua_State* L, const char* moduleName, ChunkLoader loader, const char* chunkName );

	private:
		LuaContext( lua_State* L, const WeakReference& reference );
		~LuaContext();

	public:
		// Panic function, search paths, standard, base and engine libraries, preloads,
		// the runtime delegate's hook, the start-up chunk and Runtime._stage.
		void Initialize( MPlatform& platform, Runtime* runtime );

		// The standard and base libraries and, with a runtime, the engine libraries, with
		// the collector stopped, without the later steps of Initialize.
		void OpenLibraries();

		// Runs loader (which pushes a chunk), then pusher (which pushes the chunk's
		// arguments and answers their count); calls the chunk. Load failures are returned
		// unreported with the message on the stack; other failures are reported once.
		int DoBuffer( lua_CFunction loader, lua_CFunction pusher );

		// Loads and runs a Lua file with the narg arguments already on the stack; with
		// clearResults the results are dropped, else they stay on the stack. A failure is
		// reported once (load and memory errors here, runtime errors by the traceback
		// handler) and leaves nothing on the stack: arguments and error value are gone.
		int DoFile( const char* path, int narg, bool clearResults );

		// Sets Runtime._stage to the display's current stage.
		void SetRuntimeStage();

		void CollectGarbage();

		void DisableParser() { DisableParser( fL ); }

		lua_State* L() const { return fL; }
		const LuaStateHandle& GetHandle() const { return fHandle; }
		const WeakReference& GetWeakReference() const { return fReference; }

	private:
		void OpenBaseLibraries();
		void OpenEngineLibraries( Runtime& runtime );
		void RunStartupChunk();

	private:
		lua_State* fL;
		WeakReference fReference;
		LuaStateHandle fHandle;
		S32 fReserved;
};

} // namespace Rtt

#endif // _Rtt_LuaContext_H__
