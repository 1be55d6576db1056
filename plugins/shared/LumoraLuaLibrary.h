// The helper class of plug-in libraries written in C++: a subclass names its functions (and
// optionally a factory that makes the library table, and extra keys through ValueForKey);
// Open builds the Lua library from them with the exported library framework, and
// OpenWrapper is the luaopen_* entry that keeps the object alive until the state closes.
#ifndef _LumoraLuaLibrary_H__
#define _LumoraLuaLibrary_H__

#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"

namespace Lumora
{

// A library's name, publisher id (owned copies; null stays null), version and revision.
class LuaLibraryMetadata
{
	public:
		LuaLibraryMetadata( const char* name, const char* publisherId, int version, int revision );
		~LuaLibraryMetadata();

		LuaLibraryMetadata( const LuaLibraryMetadata& ) = delete;
		LuaLibraryMetadata& operator=( const LuaLibraryMetadata& ) = delete;

	public:
		const char* GetName() const { return fName; }
		const char* GetPublisherId() const { return fPublisherId; }
		int GetVersion() const { return fVersion; }
		int GetRevision() const { return fRevision; }

	private:
		char* fName;
		char* fPublisherId;
		int fVersion;
		int fRevision;
};

class LuaLibrary
{
	public:
		typedef LuaLibrary Self;

		// The metatable of the userdata that keeps a library object alive.
		static const char kMetatableName[];

	public:
		LuaLibrary();
		virtual ~LuaLibrary();

		LuaLibrary( const LuaLibrary& ) = delete;
		LuaLibrary& operator=( const LuaLibrary& ) = delete;

	public:
		// Called by OpenWrapper before Open; false stops the opening.
		virtual bool Initialize( lua_State* L, void* context );
		// Without metadata: null, the engine's default publisher id, 0 and 0.
		virtual const char* GetName() const;
		virtual const char* GetPublisherId() const;
		virtual int GetVersion() const;
		virtual int GetRevision() const;
		// Extra keys of the library: (library, key) are at stack indices 1 and 2; pushes the
		// value and answers 1, or answers 0 for keys it does not know.
		virtual int ValueForKey( lua_State* L );
		// A function that pushes a ready library (e.g. one written in Lua), or null.
		virtual lua_CFunction GetFactory() const;
		// The library's functions; each gets this object as its upvalue (see GetLibrary).
		virtual const luaL_Reg* GetFunctions() const;
		// Builds the library and leaves it on the stack; answers the number of values pushed
		// (0 when it could not be made).
		virtual int Open( lua_State* L );

	public:
		// The luaopen_* entry of a library class T.
		template < typename T >
		static int OpenWrapper( lua_State* L )
		{
			return OpenObject( L, new T );
		}

		// Registers the metatable whose __gc deletes the kept object.
		static void InitializeMetatable( lua_State* L );
		// The object behind the running library function (its first upvalue); null once
		// the object was finalized (a finalizer at the close of the state can still call).
		static LuaLibrary* GetLibrary( lua_State* L );
		// The same, or a Lua error when it is no longer available.
		static LuaLibrary* CheckLibrary( lua_State* L );

	protected:
		// Pushes the userdata that keeps this object (from Open on): the upvalue of a
		// closure that needs the object, read back with GetLibrary.
		void PushSelf( lua_State* L ) const;
		static int Finalizer( lua_State* L );
		static int OpenObject( lua_State* L, LuaLibrary* library );
		const LuaLibraryMetadata* GetMetadata() const { return fMetadata; }

	private:
		static int Extension( lua_State* L );

	private:
		LuaLibraryMetadata* fMetadata;
};

namespace Lua
{

// A luaopen_* entry for a module written in Lua: loader pushes the module's chunk.
template < lua_CFunction loader >
int Open( lua_State* L )
{
	return LumoraLuaOpenModule( L, loader );
}

} // namespace Lua

} // namespace Lumora

#endif // _LumoraLuaLibrary_H__
