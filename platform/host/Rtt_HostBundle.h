// The application's bundle on this machine: the directory the game runs from (its
// resource path), the bundle's identifier and the texts of its information dictionary
// that the platform reads.
#ifndef _Rtt_HostBundle_H__
#define _Rtt_HostBundle_H__

#include <string>

namespace Rtt
{

class HostBundle
{
	public:
		explicit HostBundle( const char* resourcePath );

		void SetResourcePath( const char* path );
		// "" when the bundle has none.
		const std::string& GetResourcePath() const { return fResourcePath; }

		// The path of the named resource when a file exists there, else "".
		std::string PathForResource( const char* name ) const;

		// The nested bundle "NAME.TYPE" inside the resource path, when it is a directory;
		// its resource path is answered in outPath.
		bool OpenNestedBundle( const char* name, const char* type, std::string& outPath ) const;

		void SetIdentifier( const std::string& identifier ) { fIdentifier = identifier; }
		const std::string& GetIdentifier() const { return fIdentifier; }

		// Information-dictionary texts ("" when absent).
		void SetDisplayName( const std::string& name ) { fDisplayName = name; }
		const std::string& GetDisplayName() const { return fDisplayName; }
		void SetVersion( const std::string& version ) { fVersion = version; }
		const std::string& GetVersion() const { return fVersion; }

	private:
		std::string fResourcePath;
		std::string fIdentifier;
		std::string fDisplayName;
		std::string fVersion;
};

} // namespace Rtt

#endif // _Rtt_HostBundle_H__
