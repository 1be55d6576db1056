// The host's start-up and life-cycle hooks, called by the Runtime. Every operation has an
// empty default so a host overrides only what it needs.
#ifndef _Rtt_MRuntimeDelegate_H__
#define _Rtt_MRuntimeDelegate_H__

struct lua_State;

namespace Rtt
{

class Runtime;

class MRuntimeDelegate
{
	public:
		// After the Lua libraries were opened: the host registers its own module loaders.
		virtual void DidInitLuaLibraries( const Runtime& sender ) const {}
		// Whether the main chunk should be loaded.
		virtual bool ShouldLoadMain( const Runtime& sender ) const { return true; }
		virtual void WillLoadMain( const Runtime& sender ) const {}
		virtual void DidLoadMain( const Runtime& sender ) const {}
		virtual void DidLoadConfig( const Runtime& sender, lua_State* L ) const {}
		virtual void DidRunConfig( const Runtime& sender, lua_State* L ) const {}
		virtual void DidInitDisplay( const Runtime& sender, lua_State* L ) const {}
		virtual void WillSuspend( const Runtime& sender ) const {}
		virtual void DidSuspend( const Runtime& sender ) const {}
		virtual void WillResume( const Runtime& sender ) const {}
		virtual void DidResume( const Runtime& sender ) const {}
		virtual void WillDestroy( const Runtime& sender ) const {}

		virtual ~MRuntimeDelegate() {}
};

} // namespace Rtt

#endif // _Rtt_MRuntimeDelegate_H__
