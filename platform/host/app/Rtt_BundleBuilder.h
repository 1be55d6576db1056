// `lumora build SRC BUNDLE`: turns a game folder into a bundle. Every .lua file under SRC
// becomes a precompiled chunk named by its module (scenes/menu.lua -> scenes.menu.lu) in
// BUNDLE/resource.lumora-archive; every other file is copied to the same place under
// BUNDLE. Hidden files and folders (names starting with ".") and symbolic links are left
// out. The files the executable carries for games (the widget themes' image sheets) are
// written to BUNDLE/LumoraResources.bundle, where the resource directory finds them when the
// game has no file of that name. Messages go to standard error and start with "lumora: ".
#ifndef _Rtt_BundleBuilder_H__
#define _Rtt_BundleBuilder_H__

#include <string>

namespace Rtt
{

class BundleBuilder
{
	public:
		// The archive's file name inside a bundle.
		static const char kArchiveName[];

		// Answers true when the bundle was written. A source that does not compile is
		// reported with its file and line (all of them, not only the first); nothing is
		// archived then. Given configError (a game folder built to be run), a config.lua at
		// the top of SRC that does not compile is left out instead, its message kept there
		// for the run to report: the run goes on with the default configuration.
		static bool Build( const std::string& source, const std::string& bundle, std::string* configError = nullptr );

		// The module of a source path relative to SRC ("scenes/menu.lua" -> "scenes.menu").
		static std::string ModuleName( const std::string& relativePath );
};

} // namespace Rtt

#endif // _Rtt_BundleBuilder_H__
