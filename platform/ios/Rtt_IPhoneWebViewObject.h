// The web view (native.newWebView): a native display object over the host's web view. Lua
// requests URLs (relative to a system directory when one is given) or shows HTML strings,
// goes back and forward, reloads and stops; every navigation is reported as a "urlRequest"
// event with its kind, the end of a load as type "loaded", and failures with their message
// and code. A request that only moves to another "#" place of the page shown changes no
// loading state.
#ifndef _Rtt_IPhoneWebViewObject_H__
#define _Rtt_IPhoneWebViewObject_H__

#include "Rtt_IPhoneDisplayObject.h"
#include "platform/host/native/Rtt_HostWebView.h"

#include <functional>
#include <string>

namespace Rtt
{

class IPhoneWebViewObject : public IPhoneDisplayObject, public HostWebView::Delegate
{
	public:
		explicit IPhoneWebViewObject( const Rect& bounds );
		~IPhoneWebViewObject() override;

	public:
		bool Initialize() override;
		const LuaProxyVTable& ProxyVTable() const override;
		int ValueForKey( lua_State* L, const char* key ) const override;
		bool SetValueForKey( lua_State* L, const char* key, int valueIndex ) override;
		// Removed from its group (removeSelf, display.remove): the page is stopped at once and
		// the listener hears nothing more, whenever the object itself is freed.
		void RemovedFromParent( lua_State* L, GroupObject* parent ) override;

		bool IsLoading() const { return fIsLoading; }

	public:
		// HostWebView::Delegate
		bool ShouldLoad( const std::string& url ) override { return true; }
		bool DidFail( const std::string& url, const std::string& message, int code ) override;
		void WillNavigate( const std::string& url, int kind ) override;
		void DidFinish( const std::string& url ) override;

	protected:
		void SetViewBackground( bool has ) override { fWeb.SetHasBackground( has ); }
		bool ViewHasBackground() const override { return fWeb.HasBackground(); }

	private:
		static IPhoneWebViewObject* Self( lua_State* L );
		static int Request( lua_State* L );
		static int Load( lua_State* L );
		static int Stop( lua_State* L );
		static int Back( lua_State* L );
		static int Forward( lua_State* L );
		static int Reload( lua_State* L );
		static int Resize( lua_State* L );
		static int DeleteCookies( lua_State* L );
		// The base URL of argument 3: a string, or a system directory's file URL; "" for none.
		// The base URL an argument names: a URL string, or a system directory as a file: URL
		// (made once the engine is at hand, hence a function).
		static std::function< std::string() > BaseUrl( lua_State* L, int index );
		void RequestUrl( const std::string& url );

	private:
		HostWebView fWeb;
		std::string fMethod;
		std::string fLoadingUrl;
		bool fIsLoading;
		bool fBounces;
};

} // namespace Rtt

#endif // _Rtt_IPhoneWebViewObject_H__
