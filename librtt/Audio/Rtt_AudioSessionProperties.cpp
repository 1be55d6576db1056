/*
 * Routes the static property calls to one registered session object through a single file-wide
 * pointer. The object is borrowed, not owned, and no lock guards the pointer, so an implementer
 * has to unregister before it is destroyed, or later calls would go through a dangling pointer.
 */
#include "Audio/Rtt_AudioSessionProperties.h"

namespace Rtt
{

namespace
{

AudioSessionProperties* sProperties = nullptr;

} // namespace

void AudioSessionProperties::Register( AudioSessionProperties* properties ) { sProperties = properties; }
void AudioSessionProperties::Unregister( AudioSessionProperties* properties )
{
	// Clears the pointer only for the current registrant: if A registers, then B, a late
	// Unregister from A leaves B in place.
	if ( sProperties == properties ) { sProperties = nullptr; }
}

char AudioSessionProperties::GetType( U32 id ) { return sProperties ? sProperties->PropertyType( id ) : 'I'; }
U32 AudioSessionProperties::GetUInt32( U32 id ) { return sProperties ? sProperties->PropertyUInt32( id ) : 0; }
float AudioSessionProperties::GetFloat32( U32 id ) { return sProperties ? sProperties->PropertyFloat32( id ) : 0.0f; }
double AudioSessionProperties::GetFloat64( U32 id ) { return sProperties ? sProperties->PropertyFloat64( id ) : 0.0; }
bool AudioSessionProperties::GetBool( U32 id ) { return sProperties && sProperties->PropertyBool( id ); }
void AudioSessionProperties::SetUInt32( U32 id, U32 value ) { if ( sProperties ) { sProperties->SetPropertyUInt32( id, value ); } }
void AudioSessionProperties::SetFloat32( U32 id, float value ) { if ( sProperties ) { sProperties->SetPropertyFloat32( id, value ); } }
void AudioSessionProperties::SetFloat64( U32 id, double value ) { if ( sProperties ) { sProperties->SetPropertyFloat64( id, value ); } }
void AudioSessionProperties::SetBool( U32 id, bool value ) { if ( sProperties ) { sProperties->SetPropertyBool( id, value ); } }

} // namespace Rtt
