// The engine view's runtime context for plug-ins (what LumoraLuaGetContext answers): its
// owner is the view controller whose view runs the game; it keeps the record of the views
// plug-ins present.
#ifndef _Rtt_LumoraViewPluginContext_H__
#define _Rtt_LumoraViewPluginContext_H__

#include "plugins/shared/LumoraRuntime.h"

#include <string>
#include <vector>

namespace Rtt
{

class LumoraViewController;

// The host's record of what is presented on the root view controller.
class LumoraPresentedViews : public LumoraAppViewController
{
	public:
		const char* presentedViewController() const override;
		bool presentViewController( const char* name ) override;
		bool dismissViewController( const char* name ) override;
		int presentedCount() const override { return (int)fPresented.size(); }

	private:
		std::vector< std::string > fPresented;
};

class LumoraViewPluginContext : public LumoraRuntime
{
	public:
		// initWithOwner: the owner is not owned.
		explicit LumoraViewPluginContext( LumoraViewController& owner ) : fOwner( owner ), fPresented() {}

	public:
		lua_State* L() const override;
		LumoraAppViewController* appViewController() const override { return &fPresented; }
		void* appWindow() const override;
		LumoraPoint lumoraPointToUIKitPoint( LumoraPoint contentPoint ) const override;
		void suspend() override;
		void resume() override;

		LumoraViewController& GetOwner() const { return fOwner; }

	private:
		LumoraViewController& fOwner;
		mutable LumoraPresentedViews fPresented;
};

} // namespace Rtt

#endif // _Rtt_LumoraViewPluginContext_H__
