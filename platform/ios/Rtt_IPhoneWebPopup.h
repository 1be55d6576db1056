// The platform's web pop-up: one page over the engine view in the host's web view. The
// listener decides each navigation away from the page opened (refusing one closes the
// pop-up) and hears load failures (closing the pop-up unless it answers true).
#ifndef _Rtt_IPhoneWebPopup_H__
#define _Rtt_IPhoneWebPopup_H__

#include "Platform/Rtt_WebPopup.h"
#include "platform/host/native/Rtt_HostWebView.h"

#include <string>

namespace Rtt
{

class MContentMapping;
class MPlatform;

class IPhoneWebPopup : public WebPopup, public HostWebView::Delegate
{
	public:
		IPhoneWebPopup( const MPlatform& platform, const MContentMapping& display );
		~IPhoneWebPopup() override;

	public:
		// WebPopup
		int GetNativeProperty( lua_State* L, const char* key ) const override;
		bool SetNativeProperty( lua_State* L, const char* key, int valueIndex ) override;
		void Show( const char* url ) override;
		bool Close() override;

		// HostWebView::Delegate
		bool ShouldLoad( const std::string& url ) override;
		bool DidFail( const std::string& url, const std::string& message, int code ) override;

		// The absolute URL of url against the base (directory or text), or url itself.
		std::string ResolveUrl( const std::string& url ) const;

	private:
		const MPlatform& fPlatform;
		const MContentMapping& fDisplay;
		HostWebView fView;
		std::string fBaseUrl;
		int fBaseDirectory; // -1: none
};

} // namespace Rtt

#endif // _Rtt_IPhoneWebPopup_H__
