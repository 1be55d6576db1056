// The interface of the transfer module (liblumora_curl.so): the libcurl functions the
// network library's transport calls, so that a game that makes no request never loads
// libcurl and the thirty-odd libraries behind it. Only libcurl's header is shared: its
// types and constants, no code.
#ifndef _Rtt_HostCurl_H__
#define _Rtt_HostCurl_H__

#include <curl/curl.h>

namespace Rtt
{

struct HostCurl
{
	// The table's layout; a module of another build answers null.
	static constexpr int kVersion = 2;

	decltype( &curl_easy_init ) easy_init;
	decltype( &curl_easy_cleanup ) easy_cleanup;
	decltype( &curl_easy_setopt ) easy_setopt;
	decltype( &curl_easy_getinfo ) easy_getinfo;
	decltype( &curl_easy_pause ) easy_pause;
	decltype( &curl_easy_strerror ) easy_strerror;
	decltype( &curl_free ) free;
	decltype( &curl_slist_append ) slist_append;
	decltype( &curl_slist_free_all ) slist_free_all;
	decltype( &curl_multi_init ) multi_init;
	decltype( &curl_multi_cleanup ) multi_cleanup;
	decltype( &curl_multi_add_handle ) multi_add_handle;
	decltype( &curl_multi_remove_handle ) multi_remove_handle;
	decltype( &curl_multi_perform ) multi_perform;
	decltype( &curl_multi_poll ) multi_poll;
	decltype( &curl_multi_info_read ) multi_info_read;
	decltype( &curl_multi_wakeup ) multi_wakeup;
	decltype( &curl_url ) url;
	decltype( &curl_url_cleanup ) url_cleanup;
	decltype( &curl_url_set ) url_set;
	decltype( &curl_url_get ) url_get;
};

// The module's entry "LumoraModule_curl": the table, initialized (curl_global_init), or
// null when version is not the table's.
typedef const HostCurl* ( *HostCurlEntry )( int version );

} // namespace Rtt

#endif // _Rtt_HostCurl_H__
