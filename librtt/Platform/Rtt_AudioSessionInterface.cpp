/*
 * Makes the shared instance on demand, through the installed factory or as a plain base object,
 * and frees it through the releaser in force at that moment, so the pair must stay unchanged while
 * an instance exists.
 */
#include "Platform/Rtt_AudioSessionInterface.h"

namespace Rtt
{

namespace
{

AudioSessionInterface* sInstance = nullptr;
AudioSessionInterface::Factory sFactory = nullptr;
AudioSessionInterface::Releaser sReleaser = nullptr;

} // namespace

AudioSessionInterface*
AudioSessionInterface::GetInstance()
{
	if ( ! sInstance ) { sInstance = sFactory ? sFactory() : new AudioSessionInterface(); }
	return sInstance;
}

void
AudioSessionInterface::ReleaseInstance()
{
	if ( ! sInstance ) { return; }
	if ( sReleaser ) { sReleaser( sInstance ); }
	else { delete sInstance; }
	sInstance = nullptr;
}

void
AudioSessionInterface::SetFactory( Factory factory, Releaser releaser )
{
	sFactory = factory;
	sReleaser = releaser;
}

} // namespace Rtt
