/*
 * Holds the process's one text module pointer, which ValidUtf8 also goes through.
 */
#include "platform/host/modules/Rtt_HostTextModule.h"

#include "platform/host/modules/Rtt_HostText.h"
#include "platform/host/Rtt_HostModule.h"

#include <cstdio>

namespace Rtt
{

namespace HostTextModule
{

MHostText*
Get()
{
	// The initializer runs once, even when threads race here, so a failure is also kept: null from
	// then on, with a single warning.
	static MHostText* sText = []() -> MHostText*
	{
		std::string error;
		MHostText* text = HostModule::Open< MHostText >( "text", MHostText::kVersion, error );
		if ( ! text ) { fprintf( stderr, "lumora: warning: fonts and text cannot be drawn: %s\n", error.c_str() ); }
		return text;
	}();
	return sText;
}

std::string
ValidUtf8( const std::string& text )
{
	MHostText* module = Get();
	return module ? module->MakeValidUtf8( text.data(), text.size() ) : text;
}

} // namespace HostTextModule

} // namespace Rtt
