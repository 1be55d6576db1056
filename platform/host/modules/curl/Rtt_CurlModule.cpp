// The transfer module: libcurl's functions in the table the transport calls through.
#include "platform/host/modules/Rtt_HostCurl.h"

namespace
{

// libcurl's global state, made before the first transfer and ended with the process.
struct Global
{
	Global() : ok( CURLE_OK == curl_global_init( CURL_GLOBAL_DEFAULT ) ) {}
	~Global() { if ( ok ) { curl_global_cleanup(); } }
	bool ok;
};

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) const Rtt::HostCurl*
LumoraModule_curl( int version )
{
	if ( Rtt::HostCurl::kVersion != version ) { return nullptr; }
	static const Rtt::HostCurl sCurl = {
		&curl_easy_init, &curl_easy_cleanup, &curl_easy_setopt, &curl_easy_getinfo, &curl_easy_pause, &curl_easy_strerror,
		&curl_free, &curl_slist_append, &curl_slist_free_all,
		&curl_multi_init, &curl_multi_cleanup, &curl_multi_add_handle, &curl_multi_remove_handle, &curl_multi_perform,
		&curl_multi_poll, &curl_multi_info_read, &curl_multi_wakeup,
		&curl_url, &curl_url_cleanup, &curl_url_set, &curl_url_get,
	};
	static Global sGlobal;
	return sGlobal.ok ? &sCurl : nullptr;
}
