// The Lua userdata of an engine object that is not a display object (paints, shape paths,
// textures). The userdata holds one pointer to a proxy; the proxy holds the object and the
// adapter of its kind, and a registry reference that keeps the userdata alive for as long
// as the object may hand it out again.
//
// Life: the object makes its proxy the first time it is pushed and keeps a pointer to it.
// When the object goes away it detaches the proxy (object and adapter cleared, the object
// told to forget it) and hands it to the scene, which drops the registry reference later;
// Lua then collects the userdata and its finalizer deletes the proxy. A detached proxy
// reads nil for every key and ignores writes.
#ifndef _Rtt_LuaUserdataProxy_H__
#define _Rtt_LuaUserdataProxy_H__

#include "Core/Rtt_Types.h"

struct lua_State;

namespace Rtt
{

class MUserdataAdapter;

class LuaUserdataProxy
{
	public:
		static const char kMetatableName[];

		// Makes a proxy for object, pushes its userdata and takes a registry reference to
		// it (the stack is unchanged afterwards). The caller sets the adapter at once.
		static LuaUserdataProxy* New( lua_State* L, void* object );

		// The proxy of the userdata at index; null for any other value.
		static LuaUserdataProxy* ToProxy( lua_State* L, int index );

		// The self of a method of one kind: the proxy at index when its adapter is a Kind;
		// null for a detached proxy (its object is gone and the method does nothing). Any
		// other value, a proxy of another kind among them, raises Lua's argument error
		// "(<expected> expected, got <type>)": a method never runs on another kind's object.
		template < typename Kind >
		static LuaUserdataProxy* CheckSelf( lua_State* L, int index, const char* expected )
		{
			LuaUserdataProxy* proxy = ToProxy( L, index );
			if ( proxy && ( ! proxy->fAdapter || dynamic_cast< const Kind* >( proxy->fAdapter ) ) )
			{
				return proxy->IsAttached() ? proxy : nullptr;
			}
			RaiseKindError( L, index, expected );
			return nullptr;
		}

		// Raises "bad argument #index to '<function>' (<expected> expected, got <type>)".
		static void RaiseKindError( lua_State* L, int index, const char* expected );

		// Registers the userdata metatable (__index, __newindex, __gc).
		static void Initialize( lua_State* L );

		// The body of __index with the userdata at offset + 1 and the key at offset + 2.
		static int PushValue( lua_State* L, int offset );

		// Pushes object's userdata, making the proxy with adapter on first use. Nil when
		// there is no adapter for the object's kind.
		template < typename T >
		static void PushFor( lua_State* L, T& object, const MUserdataAdapter* adapter )
		{
			LuaUserdataProxy* proxy = object.GetProxy();
			if ( ! proxy )
			{
				if ( ! adapter ) { PushNil( L ); return; }
				proxy = New( L, &object );
				proxy->SetAdapter( adapter );
				object.SetProxy( proxy );
			}
			proxy->Push( L );
		}

	public:
		virtual ~LuaUserdataProxy();

		LuaUserdataProxy( const LuaUserdataProxy& ) = delete;
		LuaUserdataProxy& operator=( const LuaUserdataProxy& ) = delete;

	public:
		void Push( lua_State* L ) const;

		// When attached, the adapter's WillFinalize; then object and adapter are cleared.
		// The registry reference is kept.
		void Detach();

		// Detach, then the registry reference is freed.
		void ReleaseRef( lua_State* L );

		void* GetObject() const { return fObject; }
		const MUserdataAdapter* GetAdapter() const { return fAdapter; }
		void SetAdapter( const MUserdataAdapter* adapter ) { fAdapter = adapter; }
		bool IsAttached() const { return fObject && fAdapter; }

		// The registry reference of the userdata; -2 once released.
		S32 GetRef() const { return fRef; }

	private:
		explicit LuaUserdataProxy( void* object );

		static void PushNil( lua_State* L );
		static int Index( lua_State* L );
		static int NewIndex( lua_State* L );
		static int Finalize( lua_State* L );
		// The "_properties" description; answers 1 when a text was pushed.
		static int PushDescription( lua_State* L, LuaUserdataProxy& proxy );

	private:
		void* fObject;
		const MUserdataAdapter* fAdapter;
		S32 fRef;
};

} // namespace Rtt

#endif // _Rtt_LuaUserdataProxy_H__
