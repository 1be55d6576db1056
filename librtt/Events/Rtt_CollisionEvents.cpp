/*
 * Turns a physics contact into a Lua event table and walks it along a chain of receivers until one
 * reports it handled. Dispatch chooses the receiver, and for body contacts it records the opposite
 * object in fOther, which makes Push describe the contact from the receiver's side. With fOther
 * null, Push writes the neutral form that names both objects. Subclasses call the base Push first
 * and then add their own fields to the table it leaves on the stack top.
 */
#include "Events/Rtt_CollisionEvents.h"

#include "Events/Rtt_EventFields.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

namespace
{

void
SetObject( lua_State* L, const char* key, MLuaProxyable* object )
{
	// The object's value lands above the event table, hence index -2 below; lua_setfield pops it,
	// so the table is on top again for the next field.
	LuaProxy::PushObject( L, object );
	lua_setfield( L, -2, key );
}

} // namespace

// The objects are held by reference and the contact by pointer, so they must outlive the event.
// fOther starts null, so a Push outside Dispatch gives the neutral form.
BaseCollisionEvent::BaseCollisionEvent( MLuaProxyable& object1, MLuaProxyable& object2, float x, float y,
	int element1, int element2, const UserdataWrapper* contact )
:	fObject1( object1 ),
	fObject2( object2 ),
	fX( x ),
	fY( y ),
	fElement1( element1 ),
	fElement2( element2 ),
	fContact( contact ),
	fOther( nullptr )
{
}

int
BaseCollisionEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	if ( fOther )
	{
		SetObject( L, "other", fOther );
		// The receiver is whichever object is not fOther, so the elements swap with it. With
		// elements 3 and 7, object1 sees selfElement 3 and otherElement 7, while object2 sees 7
		// and 3.
		bool otherIsObject1 = ( fOther == &fObject1 );
		EventFields::SetInteger( L, "selfElement", otherIsObject1 ? fElement2 : fElement1 );
		EventFields::SetInteger( L, "otherElement", otherIsObject1 ? fElement1 : fElement2 );
	}
	EventFields::SetNumber( L, "x", fX );
	EventFields::SetNumber( L, "y", fY );
	if ( ! fOther )
	{
		SetObject( L, "object1", &fObject1 );
		SetObject( L, "object2", &fObject2 );
		EventFields::SetInteger( L, "element1", fElement1 );
		EventFields::SetInteger( L, "element2", fElement2 );
	}
	// The field is set only when the wrapper reports that it pushed something; otherwise
	// lua_setfield would take the event table itself as the value.
	if ( fContact && fContact->Push( L ) )
	{
		lua_setfield( L, -2, "contact" );
	}
	return 1;
}

void
BaseCollisionEvent::Dispatch( lua_State* L, Runtime& runtime ) const
{
	// Both objects are pushed again after a listener that may have removed them.
	Runtime::ObjectHold hold( runtime );
	fOther = &fObject2;
	bool handled = LuaProxy::DispatchEventHandled( L, fObject1, *this );
	if ( ! handled )
	{
		// Turn the viewpoint round before the second offer, because Push reads fOther to choose
		// the fields.
		fOther = &fObject1;
		handled = LuaProxy::DispatchEventHandled( L, fObject2, *this );
	}
	// Must be cleared before the Runtime's turn, or its listeners would get "other" instead of
	// "object1" and "object2". It also leaves the event ready for another dispatch.
	fOther = nullptr;
	if ( ! handled )
	{
		MEvent::Dispatch( L, runtime );
	}
}

// ----------------------------------------------------------------------------

CollisionEvent::CollisionEvent( MLuaProxyable& object1, MLuaProxyable& object2, float x, float y,
	int element1, int element2, const char* phase, const UserdataWrapper* contact )
:	BaseCollisionEvent( object1, object2, x, y, element1, element2, contact ),
	fPhase( phase )
{
}

const char*
CollisionEvent::Name() const
{
	return "collision";
}

int
CollisionEvent::Push( lua_State* L ) const
{
	BaseCollisionEvent::Push( L );
	// A null phase leaves the key absent.
	EventFields::SetString( L, "phase", fPhase );
	return 1;
}

const char*
PreCollisionEvent::Name() const
{
	return "preCollision";
}

PostCollisionEvent::PostCollisionEvent( MLuaProxyable& object1, MLuaProxyable& object2, float x, float y,
	int element1, int element2, float force, float friction, const UserdataWrapper* contact )
:	BaseCollisionEvent( object1, object2, x, y, element1, element2, contact ),
	fForce( force ),
	fFriction( friction )
{
}

const char*
PostCollisionEvent::Name() const
{
	return "postCollision";
}

int
PostCollisionEvent::Push( lua_State* L ) const
{
	BaseCollisionEvent::Push( L );
	EventFields::SetNumber( L, "force", fForce );
	EventFields::SetNumber( L, "friction", fFriction );
	return 1;
}

// ----------------------------------------------------------------------------

ParticleCollisionEvent::ParticleCollisionEvent( MLuaProxyable* object, int element, MLuaProxyable* particleSystem,
	const Particle& particle, float pixelsPerMeter )
:	fObject( object ),
	fElement( element ),
	fParticleSystem( particleSystem ),
	fParticle( particle ),
	fPixelsPerMeter( pixelsPerMeter )
{
}

const char*
ParticleCollisionEvent::Name() const
{
	return "particleCollision";
}

// By default a phase adds nothing, as with the ended event; the began event overrides this to add
// the normal.
void
ParticleCollisionEvent::PushPhaseFields( lua_State* ) const
{
}

int
ParticleCollisionEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "phase", Phase() );
	SetObject( L, "object", fObject );
	EventFields::SetInteger( L, "element", fElement );
	SetObject( L, "particleSystem", fParticleSystem );
	// Metres become pixels here: 2.5 m at 30 pixels per metre gives 75.
	EventFields::SetNumber( L, "x", fParticle.x * fPixelsPerMeter );
	EventFields::SetNumber( L, "y", fParticle.y * fPixelsPerMeter );
	// Runs with the event table on top; an override must leave the stack as it found it, since the
	// colour fields are set next.
	PushPhaseFields( L );
	// Maps a 0..255 channel to 0..1, so 51 becomes 0.2. The divisor is a double because integer
	// division would yield 0 for anything below 255.
	EventFields::SetNumber( L, "r", fParticle.r / 255.0 );
	EventFields::SetNumber( L, "g", fParticle.g / 255.0 );
	EventFields::SetNumber( L, "b", fParticle.b / 255.0 );
	EventFields::SetNumber( L, "a", fParticle.a / 255.0 );
	return 1;
}

void
ParticleCollisionEvent::Dispatch( lua_State* L, Runtime& runtime ) const
{
	// The body's object and the particle system are pushed again after a listener that may
	// have removed them.
	Runtime::ObjectHold hold( runtime );
	// A null object short-circuits to unhandled, which passes the event on to the particle system.
	bool handled = fObject && LuaProxy::DispatchEventHandled( L, *fObject, *this );
	if ( ! handled && fParticleSystem )
	{
		handled = LuaProxy::DispatchEventHandled( L, *fParticleSystem, *this );
	}
	if ( ! handled )
	{
		MEvent::Dispatch( L, runtime );
	}
}

ParticleCollisionBeganEvent::ParticleCollisionBeganEvent( MLuaProxyable* object, int element,
	MLuaProxyable* particleSystem, const Particle& particle, float pixelsPerMeter, float normalX, float normalY )
:	ParticleCollisionEvent( object, element, particleSystem, particle, pixelsPerMeter ),
	fNormalX( normalX ),
	fNormalY( normalY )
{
}

const char*
ParticleCollisionBeganEvent::Phase() const
{
	return "began";
}

void
ParticleCollisionBeganEvent::PushPhaseFields( lua_State* L ) const
{
	EventFields::SetNumber( L, "normalX", fNormalX );
	EventFields::SetNumber( L, "normalY", fNormalY );
}

const char*
ParticleCollisionEndedEvent::Phase() const
{
	return "ended";
}

} // namespace Rtt
