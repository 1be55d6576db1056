// A cpp-httplib server on 127.0.0.1 with an ephemeral port, in a thread of the test, plain
// or TLS; and a test certificate authority with a certificate for 127.0.0.1, made with
// OpenSSL. The server stops when the object goes.
#ifndef _TestServer_H__
#define _TestServer_H__

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace TestServer
{

// Writes ca.pem, cert.pem and key.pem into dir: a CA and a server certificate for the IP
// address 127.0.0.1 signed by it.
inline bool
MakeCertificates( const std::string& dir )
{
	auto newKey = []() -> EVP_PKEY* { return EVP_RSA_gen( 2048 ); };
	auto newCert = []( EVP_PKEY* key, const char* cn, long serial ) -> X509*
	{
		X509* x = X509_new();
		X509_set_version( x, 2 );
		ASN1_INTEGER_set( X509_get_serialNumber( x ), serial );
		X509_gmtime_adj( X509_getm_notBefore( x ), -3600 );
		X509_gmtime_adj( X509_getm_notAfter( x ), 3600L * 24 );
		X509_set_pubkey( x, key );
		X509_NAME* name = X509_get_subject_name( x );
		X509_NAME_add_entry_by_txt( name, "CN", MBSTRING_ASC, (const unsigned char*)cn, -1, -1, 0 );
		return x;
	};
	auto addExt = []( X509* cert, X509* issuer, int nid, const char* value )
	{
		X509V3_CTX ctx;
		X509V3_set_ctx_nodb( &ctx );
		X509V3_set_ctx( &ctx, issuer, cert, nullptr, nullptr, 0 );
		X509_EXTENSION* ext = X509V3_EXT_conf_nid( nullptr, &ctx, nid, value );
		if ( ext ) { X509_add_ext( cert, ext, -1 ); X509_EXTENSION_free( ext ); }
	};
	auto writePem = []( const std::string& path, X509* cert, EVP_PKEY* key ) -> bool
	{
		FILE* f = fopen( path.c_str(), "wb" );
		if ( ! f ) { return false; }
		bool ok = cert ? PEM_write_X509( f, cert ) : PEM_write_PrivateKey( f, key, nullptr, nullptr, 0, nullptr, nullptr );
		fclose( f );
		return ok;
	};

	EVP_PKEY* caKey = newKey();
	X509* ca = newCert( caKey, "Lumora Test CA", 1 );
	X509_set_issuer_name( ca, X509_get_subject_name( ca ) );
	addExt( ca, ca, NID_basic_constraints, "critical,CA:TRUE" );
	addExt( ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign" );
	X509_sign( ca, caKey, EVP_sha256() );

	EVP_PKEY* key = newKey();
	X509* cert = newCert( key, "127.0.0.1", 2 );
	X509_set_issuer_name( cert, X509_get_subject_name( ca ) );
	addExt( cert, ca, NID_subject_alt_name, "IP:127.0.0.1" );
	addExt( cert, ca, NID_ext_key_usage, "serverAuth" );
	X509_sign( cert, caKey, EVP_sha256() );

	bool ok = writePem( dir + "/ca.pem", ca, nullptr ) && writePem( dir + "/cert.pem", cert, nullptr )
		&& writePem( dir + "/key.pem", nullptr, key );
	X509_free( cert );
	X509_free( ca );
	EVP_PKEY_free( key );
	EVP_PKEY_free( caKey );
	return ok;
}

class Server
{
	public:
		// Plain HTTP; with certificate and key paths, HTTPS.
		explicit Server( const std::string& certPath = std::string(), const std::string& keyPath = std::string() )
		{
			if ( certPath.empty() ) { fServer.reset( new httplib::Server ); }
			else { fServer.reset( new httplib::SSLServer( certPath.c_str(), keyPath.c_str() ) ); }
		}

		~Server() { Stop(); }

		httplib::Server& Get() { return *fServer; }

		// Binds 127.0.0.1 on an ephemeral port and serves in a thread; answers the port.
		int Start()
		{
			fPort = fServer->bind_to_any_port( "127.0.0.1" );
			if ( fPort <= 0 ) { return -1; }
			fThread = std::thread( [this]() { fServer->listen_after_bind(); } );
			for ( int i = 0; i < 500 && ! fServer->is_running(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) ); }
			return fPort;
		}

		void Stop()
		{
			fStopping = true;
			if ( fServer ) { fServer->stop(); }
			if ( fThread.joinable() ) { fThread.join(); }
		}

		// Whether handlers that wait should give up.
		bool IsStopping() const { return fStopping; }

	private:
		std::unique_ptr< httplib::Server > fServer;
		std::thread fThread;
		int fPort = -1;
		std::atomic< bool > fStopping{ false };
};

} // namespace TestServer

#endif // _TestServer_H__
