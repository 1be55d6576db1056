// Static operations on a lua_State used throughout the engine: protected calls with the
// traceback handler, events as Lua tables, listener references, metatables, module
// loaders, logging with the Lua source position, copying between states, and the error
// path that reports script errors to the log, to the game's unhandledError listeners and
// to the user. The exported LumoraLua* functions forward to these.
#ifndef _Rtt_Lua_H__
#define _Rtt_Lua_H__

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Rtt
{

class MPlatform;
class String;
struct LuaStateSlots;
class WarmBlock;

class Lua
{
	public:
		typedef Lua Self;

		// Registry keys (fixed, process-unique suffixes).
		static const char kLumoraThreadKey[];
		static const char kCriticalSectionKey[];
		static const char kGlobalContextKey[];
		static const char kUserdataWrapperKey[];

	public:
		// The allocator function of engine states: nsize 0 frees (a large block on the
		// memory worker, where unmapping it holds no frame); a request not larger than the
		// block returns it unchanged; a larger one reallocates. A new block is the one that
		// PushLargeString offers when that fits the request.
		static void* Alloc( void* ud, void* ptr, size_t osize, size_t nsize );

		// Pushes s[0..n) as a string whose memory, where the state's allocator is Alloc, is
		// the block (once ready) when the string fits it and takes more than half of it: its
		// pages were faulted in off the main thread, so only the copy of the bytes is left
		// here. A block not used is freed on the memory worker. Otherwise as lua_pushlstring.
		static void PushLargeString( lua_State* L, const char* s, size_t n, WarmBlock* block );
		// The size of the block that PushLargeString can use for a string of n bytes (the
		// bytes, and room for the string's header and terminator).
		static size_t LargeStringBlockSize( size_t n ) { return n + 256; }

		// The panic function: reports the message ("PANIC: fatal Lua error: %s\n"), flushes
		// the logs and ends the run with status 1 (Teardown::End); it never returns.
		static int Panic( lua_State* L );

		static lua_State* GetLumoraThread( lua_State* L );
		static lua_State* New( int flags );
		static void Delete( lua_State* L );
		static int Normalize( lua_State* L, int index );

		static void InitializeContext( lua_State* L, void* context, const char* metatableName );
		static void* GetContext( lua_State* L );

		static LumoraLuaRef NewRef( lua_State* L, int index );
		static void DeleteRef( lua_State* L, LumoraLuaRef ref );
		static bool EqualRef( lua_State* L, LumoraLuaRef ref, int index );

		// Pushes {name = eventName}. Without a name it logs and pushes an empty table, so
		// that the caller's following field sets and pops stay balanced; without a state it
		// only logs.
		static void NewEvent( lua_State* L, const char* eventName );
		static void DispatchEvent( lua_State* L, LumoraLuaRef listener, int nresults );
		static void DispatchRuntimeEvent( lua_State* L, int nresults );
		static bool IsListener( lua_State* L, int index, const char* eventName );
		// Pushes the field name of the listener table at index. A table with a metatable is
		// read inside a protected call: when its __index raises, the error is reported as a
		// listener's runtime error, nothing is pushed and the answer is false.
		static bool PushListenerMethod( lua_State* L, int index, const char* name );
		// Reports the message on the stack top (popped) as a listener's runtime error: the
		// error path a raising listener takes, from a caller that may not be protected.
		static void ReportListenerError( lua_State* L );
		static void PushRuntime( lua_State* L );
		static void RuntimeDispatchEvent( lua_State* L, int index );

		// Makes the C function __gc of the metatable at index run at most once per userdata
		// (a game can call it by hand before the collector does) and, given a kind, only
		// for userdata of that kind. The metatable helpers below apply it (NewGCMetatable
		// with the metatable's name as the kind); code that sets __gc itself calls it after.
		// A __gc already guarded is left as it is. The guarded finalizer catches C++
		// exceptions as PushCatchingFunction's wrapping does.
		static void GuardFinalizer( lua_State* L, int index, const char* kind = nullptr );
		// No C++ exception may unwind through the Lua interpreter. PushCatchingFunction
		// pushes the C function at index wrapped so that a std::exception it throws becomes
		// a Lua error naming it (other values, and functions of more than 4 upvalues, are
		// pushed as they are); CatchExceptions replaces every C function field of the table
		// at index with its wrapping, named prefix.field. NewMetatable and NewGCMetatable
		// (and the Initialize forms) wrap the functions they set.
		static void PushCatchingFunction( lua_State* L, int index, const char* name );
		static void CatchExceptions( lua_State* L, int index, const char* prefix );
		// Pushes the opener of a module wrapped likewise; the module table it answers, that
		// table's metatable and every metatable the opener made get CatchExceptions. The
		// plug-in loader hands these to require.
		static void PushCatchingOpener( lua_State* L, lua_CFunction opener, const char* moduleName );
		static void NewGCMetatable( lua_State* L, const char* name, lua_CFunction gc );
		static void NewMetatable( lua_State* L, const char* name, const luaL_Reg* list );
		static void InitializeGCMetatable( lua_State* L, const char* name, lua_CFunction gc );
		static void InitializeMetatable( lua_State* L, const char* name, const luaL_Reg* list );

		// Engine userdata carry their kind in their own memory, where Lua cannot reach it: a
		// metatable is only a way to find methods, and a game may give any userdata any
		// metatable (debug.setmetatable, the registry through debug.getregistry). Every
		// method finds its self with ToKind or CheckKind, never by the metatable alone.
		// NewUserdata makes a userdata of the kind with size bytes for the caller and sets
		// the kind's metatable (the registry's table of that name) when there is one.
		// Pushes the registry's table under the light userdata key, made (weak as mode says:
		// "k", "v" or "kv") when there is none.
		static void PushWeakTable( lua_State* L, const void* key, const char* mode );
		static void* NewUserdata( lua_State* L, size_t size, const char* kind );
		// The userdata's bytes when it is of the kind, else null.
		static void* ToKind( lua_State* L, int index, const char* kind );
		// The same, or a type error naming the kind.
		static void* CheckKind( lua_State* L, int index, const char* kind );
		// A finalizer's argument 1 when it is of the kind. Another kind's userdata (given the
		// kind's metatable) answers null, so that collecting it raises nothing; a value
		// other than a userdata, passed by hand, is a type error.
		static void* FinalizedKind( lua_State* L, const char* kind );

		// A userdata of the kind holding the pointer p.
		static void PushUserdata( lua_State* L, void* p, const char* metatableName );
		// The pointer a userdata holds; only for one whose kind was checked.
		static void* ToUserdata( lua_State* L, int index );
		// The pointer held by a userdata of the kind, or a type error.
		static void* CheckUserdata( lua_State* L, int index, const char* metatableName );
		// The pointer held by a userdata of the kind, else null.
		static void* ToUserdata( lua_State* L, int index, const char* metatableName );

		static void RegisterModuleLoader( lua_State* L, const char* name, lua_CFunction loader, int nupvalues = 0 );
		static void RegisterModuleLoaders( lua_State* L, const luaL_Reg* list, int nupvalues = 0 );
		static int OpenModule( lua_State* L, lua_CFunction opener );
		static void InsertPackageLoader( lua_State* L, lua_CFunction loader, int index );

		static lua_CFunction GetErrorHandler();
		static void SetErrorHandler( lua_CFunction handler );

		static int DoCall( lua_State* L, int narg, int nresults );
		// DoCall makes SIGINT interrupt the call (it raises "interrupted!" in it) unless a
		// host that ends its run on SIGINT itself (after saving) takes the signal: while
		// SetHostTakesInterrupt( true ) holds, DoCall leaves SIGINT's action alone.
		static void SetHostTakesInterrupt( bool takes );
		static int DoBuffer( lua_State* L, lua_CFunction loader, lua_CFunction pusher );
		static int DoFile( lua_State* L, const char* path, int narg, bool clear );
		static bool PushModule( lua_State* L, const char* name );

		// Compile Lua source as luaL_loadbuffer and luaL_loadfile do, but refuse precompiled
		// (binary) chunks with LUA_ERRSYNTAX and a message: Lua's bytecode is not checked
		// when loaded, and crafted bytecode reads and writes memory at will. Code the game
		// provides is loaded through these; the engine's archive of precompiled chunks is not.
		static int LoadSource( lua_State* L, const char* text, size_t size, const char* chunkName );
		static int LoadSourceFile( lua_State* L, const char* path );
		// Replaces loadstring, load, loadfile, dofile and require's search of package.path
		// with ones that load source only.
		static void RefuseBinaryChunks( lua_State* L );

		static void LogPrefixV( lua_State* L, const char* prefix, const char* format, va_list args );
		static void Log( lua_State* L, const char* format, ... );
		static void Warning( lua_State* L, const char* format, ... );
		static void Error( lua_State* L, const char* format, ... );

		// Writes one JSON member for the value at index into buffer at offset; answers the
		// characters written. Never writes past size (the text is cut at the buffer's end).
		static int PropertyToJSON( lua_State* L, int index, const char* key, char* buffer, size_t size, int offset );

		// The body of the userdata proxies' __index, with the userdata at offset + 1 and the
		// key at offset + 2; answers the number of values pushed (0 for a userdata that is not
		// a proxy). The display library installs it when it registers the proxies; until then
		// PropertyToJSON describes no userdata.
		typedef int ( *UserdataIndexBody )( lua_State* L, int offset );
		static void SetUserdataIndexBody( UserdataIndexBody body );

	public:
		// The error function inserted by LuaContext::DoCall and LumoraLuaDoCall.
		static int TracebackErrorFunction( lua_State* L );
		static lua_CFunction GetTracebackErrorFunction() { return &TracebackErrorFunction; }

		// Reports the error value on the stack top (see the .cpp); answers 1.
		static int TracebackHandler( lua_State* L, const char* errorType, bool notify );

		// Offers the error to the Runtime's unhandledError listeners; answers true while the
		// error is still to be reported (no listener returned true).
		static bool DispatchUnhandledError( lua_State* L, const char* message, const char* stackTrace );
		// The same for texts that may hold NUL bytes (kept whole).
		static bool DispatchUnhandledError( lua_State* L, const std::string& message, const std::string& stackTrace );

		// Whether the stack holds a function below narg arguments. A call without one is
		// refused by RefuseCall: the arguments are dropped, an error message is pushed and
		// LUA_ERRRUN answered (a protected call would otherwise read below the frame).
		static bool HasCallFrame( lua_State* L, int narg );
		static int RefuseCall( lua_State* L, int narg );

		// The name of a Lua status for error reports.
		static const char* StatusName( int status );

		// Calls the function (or the method of the table) on the stack top with arguments
		// described by signature ("sd>b": a string and an integer in, one result out).
		// Negative stack indices among the arguments count from the caller's top: by
		// default the caller pushed the function (or table) itself; callerTop > 0 names the
		// top the caller saw before the callee was pushed for it.
		static int VCall( lua_State* L, const char* signature, va_list args, const char* methodName, int callerTop = 0 );

		static void CopyTable( lua_State* to, lua_State* from, int index );
		static void CopyValue( lua_State* to, lua_State* from, int index );

		static void AddViewEventListener( lua_State* L, lua_CFunction listener, void* context );
		static void PushCachedCFunction( lua_State* L, lua_CFunction f );
		static void RawSetNumberField( lua_State* L, const char* key, float value );

	public:
		// Library constants: a light userdata at base + index.
		static void* ConstantHandle( const void* base, int index );
		static bool IsConstantHandle( const void* base, const void* p, int count );
		static int ConstantHandleToIndex( const void* base, const void* p, int count, int defaultIndex );

		// Resolves a file name argument at index with an optional directory constant after
		// it (offsets from directoryBase). Answers the index after what it read.
		static int PathForFileFromLuaArguments( lua_State* L, MPlatform& platform, const void* directoryBase,
			int index, String& result );

		// A media pick's result, added to the "completion" event on the stack top: url
		// when given, duration and fileSize when at least 1, completed = url given.
		struct MediaResult
		{
			const char* url;
			U32 duration;
			U64 fileSize;
		};
		static void PushMediaResult( lua_State* L, const MediaResult& result );

		// Marks a physics joint whose Lua userdata was collected.
		static const void* ReleasedJointMarker();
};

// The error path's C-style entry (the traceback handler).
int LuaTracebackHandler( lua_State* L, const char* errorType, bool notify );

// ----------------------------------------------------------------------------

// Checks that a block of code leaves the Lua stack as it found it.
class LuaStackGuard
{
	public:
		LuaStackGuard( lua_State* L, const char* label = nullptr, int offset = 0 );

		// Logs "ERROR: %s Unbalanced Lua stack..." when the top differs; answers whether balanced.
		bool Check() const;
		int GetExpectedTop() const { return fExpectedTop; }

	private:
		lua_State* fL;
		int fExpectedTop;
		const char* fLabel;
};

// ----------------------------------------------------------------------------

// Names L (the main thread or a coroutine) as the thread of the engine call in progress, for
// code below the binding that is handed no state: its warnings then name L's line, not the
// line where the main thread resumed L. The name before comes back when the scope ends
// (errors unwind it too). Nothing happens for a state not made by LuaContext.
class CallingThreadScope
{
	public:
		explicit CallingThreadScope( lua_State* L );
		~CallingThreadScope();

		CallingThreadScope( const CallingThreadScope& ) = delete;
		CallingThreadScope& operator=( const CallingThreadScope& ) = delete;

	public:
		// The thread named by the innermost scope of L's state; L itself when none is.
		static lua_State* Get( lua_State* L );

	private:
		LuaStateSlots* fSlots;
		lua_State* fPrevious;
};

// ----------------------------------------------------------------------------

// A native object reachable from Lua through a cached 8-byte userdata (its address). The
// cache is in the registry, which every thread of the state shares; the userdata always
// goes onto the stack of the thread that asks for it, so that a C function called from a
// coroutine answers on the coroutine's own stack.
class UserdataWrapper
{
	public:
		// Makes the userdata on L (the calling thread: the handle's state or one of its
		// coroutines), caches it and leaves it on L's stack.
		UserdataWrapper( lua_State* L, const LuaStateHandle& handle, void* object, const char* metatableName );
		~UserdataWrapper();

		UserdataWrapper( const UserdataWrapper& ) = delete;
		UserdataWrapper& operator=( const UserdataWrapper& ) = delete;

	public:
		// Pushes the cached userdata (nil once collected) onto L, the calling thread, and
		// answers true; false, pushing nothing, when the handle's state is gone.
		bool Push( lua_State* L ) const;
		void* GetObject() const { return fObject; }
		// Null once the native object is gone.
		void SetObject( void* object ) { fObject = object; }

	private:
		LuaStateHandle fHandle;
		void* fObject;
};

} // namespace Rtt

#endif // _Rtt_Lua_H__
