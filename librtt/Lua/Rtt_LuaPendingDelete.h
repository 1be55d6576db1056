// Keeps a heap object owned by the Lua stack while code that may raise a Lua error runs (an
// error unwinds the C stack without running destructors): the object is deleted when Lua
// collects the userdata the guard pushed, unless Release handed it back first.
//
//     Path* path = new Path;
//     LuaPendingDelete pending( L, path ); // pushes one value
//     ReadOptions( L, *path );              // may raise: the path goes with the stack
//     pending.Release();                    // the caller's again
#ifndef _Rtt_LuaPendingDelete_H__
#define _Rtt_LuaPendingDelete_H__

struct lua_State;

namespace Rtt
{

class LuaPendingDelete
{
	public:
		using Deleter = void ( * )( void* object );

		template < typename T >
		LuaPendingDelete( lua_State* L, T* object )
		:	LuaPendingDelete( L, object, []( void* p ) { delete static_cast< T* >( p ); } )
		{
		}
		LuaPendingDelete( lua_State* L, void* object, Deleter deleter );

		LuaPendingDelete( const LuaPendingDelete& ) = delete;
		LuaPendingDelete& operator=( const LuaPendingDelete& ) = delete;

		// The object is the caller's again; the (now empty) userdata stays on the stack.
		void Release();

	private:
		struct Box
		{
			void* object;
			Deleter deleter;
		};
		static int Collect( lua_State* L );

		Box* fBox;
};

} // namespace Rtt

#endif // _Rtt_LuaPendingDelete_H__
