// The image module's entry: the one symbol liblumora_image.so exports. Programs that need
// the codecs in-process without the module file (the decoder's fuzz target) link this
// folder's sources directly and hand the table to HostImage::UseCodecs.
#include "Rtt_ImageCodecs.h"

extern "C" __attribute__(( visibility( "default" ) )) const Rtt::HostImageCodecs*
LumoraModule_image( int version )
{
	if ( Rtt::HostImageCodecs::kVersion != version ) { return nullptr; }
	static const Rtt::HostImageCodecs sCodecs = { &Rtt::ImageCodecs::Decode, &Rtt::ImageCodecs::Encode };
	return &sCodecs;
}
