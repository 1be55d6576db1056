// The device side of the Apple platform: the plug-ins folder inside the bundle, URLs, the
// idle timer and the application's own system information.
#ifndef _Rtt_IPhonePlatformBase_H__
#define _Rtt_IPhonePlatformBase_H__

#include "Rtt_ApplePlatform.h"

#include "platform/host/process/Rtt_HostURLOpener.h"

namespace Rtt
{

class IPhonePlatformBase : public ApplePlatform
{
	public:
		// The folder of the bundle that holds plug-ins.
		static const char kPluginsFolderName[];

	public:
		IPhonePlatformBase( const char* bundleResourcePath, const char* sandboxRoot );
		~IPhonePlatformBase() override;

	public:
		// MPlatform
		bool OpenURL( const char* url ) const override;
		int CanOpenURL( const char* url ) const override;
		void SetIdleTimer( bool enabled ) const override;
		bool GetIdleTimer() const override;
		int PushSystemInfo( lua_State* L, const char* key ) const override;

		// ApplePlatform
		std::string PluginsDirectory( const char* filename ) const override;

	public:
		HostURLOpener& GetURLOpener() { return fURLOpener; }

	private:
		// Warns that the URL, one the opener would take, has no program to open it.
		void WarnOfNoProgram( const char* url, const char* function ) const;

	private:
		HostURLOpener fURLOpener;
		mutable bool fIdleTimerDisabled;
};

} // namespace Rtt

#endif // _Rtt_IPhonePlatformBase_H__
