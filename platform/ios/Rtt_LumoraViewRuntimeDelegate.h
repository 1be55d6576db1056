// The runtime delegate the engine view makes when its host gives none: plug-ins become
// loadable by require once the Lua libraries are open, the configuration's content size
// sizes the host's surface, and the application metadata (application.metadata.appId) is
// filled in after config.lua ran. Plug-ins get the view's runtime context
// (LumoraViewPluginContext), and the simulated services deliver to the main state.
#ifndef _Rtt_LumoraViewRuntimeDelegate_H__
#define _Rtt_LumoraViewRuntimeDelegate_H__

#include "Runtime/Rtt_MRuntimeDelegate.h"

namespace Rtt
{

class LumoraView;

class LumoraViewRuntimeDelegate : public MRuntimeDelegate
{
	public:
		explicit LumoraViewRuntimeDelegate( LumoraView& view ) : fView( view ) {}

	public:
		void DidInitLuaLibraries( const Runtime& sender ) const override;
		void DidLoadConfig( const Runtime& sender, lua_State* L ) const override;
		void DidRunConfig( const Runtime& sender, lua_State* L ) const override;

		// What plug-ins are handed as their runtime context: the view controller's
		// LumoraViewPluginContext, as a LumoraRuntime.
		virtual void* GetPluginContext() const;

	protected:
		LumoraView& GetView() const { return fView; }

	private:
		LumoraView& fView;
};

} // namespace Rtt

#endif // _Rtt_LumoraViewRuntimeDelegate_H__
