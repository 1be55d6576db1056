/*
 * Answers Lua reads and writes of a particle system object's own keys and hands the other names to
 * the display object table. Both directions turn the key into an index through one shared hash and
 * switch on it. Reads give a bound method, the image radius or a value of the live system; writes
 * go to the system's setters, with particle radius converted between pixels and metres. The system
 * pointer is fetched anew on each access, since it becomes null once the physics world has gone.
 */
#include "Physics/Rtt_ParticleSystemProxyVTable.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Physics/Rtt_ParticleSystemObject.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// Each value is the position of its name in kKeys, so the two lists must change together: kRadius
// is 1 and kKeys[1] is "particleRadius". A name inserted in only one of them would send later keys
// to the wrong case.
enum
{
	kDensity = 0,
	kRadius,
	kDamping,
	kStrictContactCheck,
	kMaxCount,
	kGravityScale,
	kDestructionByAge,
	kPaused,
	kImageRadius,
	kMass,
	kCount,
	kApplyForce,
	kApplyLinearImpulse,
	kCreateGroup,
	kCreateParticle,
	kDestroyParticles,
	kQueryRegion,
	kRayCast,

	// Must stay last: it sizes kKeys and is the count given to the hash and to the property dump.
	kNumKeys
};

const char* const kKeys[kNumKeys] =
{
	"particleDensity", "particleRadius", "particleDamping", "particleStrictContactCheck", "particleMaxCount",
	"particleGravityScale", "particleDestructionByAge", "particlePaused", "imageRadius", "particleMass",
	"particleCount", "applyForce", "applyLinearImpulse", "createGroup", "createParticle", "destroyParticles",
	"queryRegion", "rayCast",
};

const PerfectKeyHash&
KeyHash()
{
	// Built on the first lookup and kept, so later accesses pay only for the lookup.
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)kNumKeys );
	return sHash;
}

} // namespace

const ParticleSystemProxyVTable&
ParticleSystemProxyVTable::Instance()
{
	static const ParticleSystemProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
ParticleSystemProxyVTable::Parent() const
{
	return DisplayObjectProxyVTable::Instance();
}

int
ParticleSystemProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	const ParticleSystemObject* o = dynamic_cast< const ParticleSystemObject* >( &object );
	if ( ! o ) { return 0; }

	// A negative index means the name is not one of kKeys.
	const S32 index = KeyHash().Lookup( key );
	const ParticleSystem* system = o->GetSystem();
	// These cases need no system, so they come before the null test: after the world has gone a
	// script can still fetch a method, and calling it logs the error.
	switch ( index )
	{
		case kApplyForce: Lua::PushCachedCFunction( L, &ParticleSystemObject::ApplyForce ); return 1;
		case kApplyLinearImpulse: Lua::PushCachedCFunction( L, &ParticleSystemObject::ApplyLinearImpulse ); return 1;
		case kCreateGroup: Lua::PushCachedCFunction( L, &ParticleSystemObject::CreateGroup ); return 1;
		case kCreateParticle: Lua::PushCachedCFunction( L, &ParticleSystemObject::CreateParticle ); return 1;
		case kDestroyParticles: Lua::PushCachedCFunction( L, &ParticleSystemObject::DestroyParticles ); return 1;
		case kQueryRegion: Lua::PushCachedCFunction( L, &ParticleSystemObject::QueryRegion ); return 1;
		case kRayCast: Lua::PushCachedCFunction( L, &ParticleSystemObject::RayCast ); return 1;
		case kImageRadius: lua_pushnumber( L, o->GetImageRadius() ); return 1;
		default: break;
	}
	// Own keys stop here with nil, which keeps the switch below from using a null system. Foreign
	// keys have a negative index and go on to the parent, so x or alpha still work.
	if ( index >= 0 && ! system )
	{
		// The world has gone.
		lua_pushnil( L );
		return 1;
	}
	switch ( index )
	{
		case kDensity: lua_pushnumber( L, system->GetDef().density ); return 1;
		// Half the diameter in metres, times the scale: at 30 pixels per metre a diameter of 0.2
		// reads as 3.
		case kRadius: lua_pushnumber( L, o->GetPixelsPerMeter() * system->GetDiameter() * 0.5f ); return 1;
		case kDamping: lua_pushnumber( L, system->GetDef().dampingStrength ); return 1;
		case kStrictContactCheck: lua_pushboolean( L, system->GetDef().strictContactCheck ); return 1;
		case kMaxCount: lua_pushnumber( L, system->GetDef().maxCount ); return 1;
		case kGravityScale: lua_pushnumber( L, system->GetDef().gravityScale ); return 1;
		case kDestructionByAge: lua_pushboolean( L, system->GetDef().destroyByAge ); return 1;
		case kPaused: lua_pushboolean( L, system->IsPaused() ); return 1;
		case kMass: lua_pushnumber( L, system->GetParticleMass() ); return 1;
		case kCount: lua_pushnumber( L, system->GetCount() ); return 1;
		default: break;
	}

	const int n = DisplayObjectProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	// The parent has left its own property text on top of the stack; this object's keys are put in
	// front of it.
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, const_cast< const char** >( kKeys ), (U32)kNumKeys, own );
		const char* inner = lua_tostring( L, -1 );
		// The parent's string must stay on the stack until this push has copied it, because inner
		// points into it. Removing it afterwards leaves one result, so n still holds.
		lua_pushfstring( L, "{ %s, %s }", own.GetString() ? own.GetString() : "", inner ? inner : "" );
		lua_remove( L, -2 );
	}
	return n;
}

bool
ParticleSystemProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	ParticleSystemObject* o = key ? dynamic_cast< ParticleSystemObject* >( &object ) : nullptr;
	if ( ! o ) { return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex ); }

	const S32 index = KeyHash().Lookup( key );
	if ( index < 0 ) { return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex ); }
	// Lua gives 0 for a value that is not convertible to a number, so such a value reaches the
	// numeric setters as 0.
	const float value = (float)lua_tonumber( L, valueIndex );
	if ( kImageRadius == index )
	{
		o->SetImageRadius( value );
		return true;
	}
	ParticleSystem* system = o->GetSystem();
	// With the world gone the write is dropped but still reported as handled, so the parent never
	// sees the key.
	if ( ! system ) { return true; }
	switch ( index )
	{
		case kDensity:
			if ( ! system->SetDensity( value ) )
			{
				LumoraLuaWarning( L, "particleDensity must be a number greater than 0; it stays %g", (double)system->GetDef().density );
			}
			break;
		case kRadius:
			// Inverse of the read: 3 pixels at 30 pixels per metre is passed on as 0.1 metres.
			if ( ! system->SetRadius( value / o->GetPixelsPerMeter() ) )
			{
				LumoraLuaWarning( L, "particleRadius must be a number greater than 0; it stays %g",
					(double)( o->GetPixelsPerMeter() * system->GetDiameter() * 0.5f ) );
			}
			break;
		case kDamping: system->SetDamping( value ); break;
		case kStrictContactCheck: system->SetStrictContactCheck( lua_toboolean( L, valueIndex ) ); break;
		// Read again as a double, since a float is exact for whole numbers only up to 16777216.
		case kMaxCount: system->SetMaxCount( Rtt_ToInt32( lua_tonumber( L, valueIndex ) ) ); break;
		case kGravityScale: system->SetGravityScale( value ); break;
		case kDestructionByAge: system->SetDestructionByAge( lua_toboolean( L, valueIndex ) ); break;
		case kPaused: system->SetPaused( lua_toboolean( L, valueIndex ) ); break;
		// Particle mass, particle count and the method names land here: the assignment is ignored
		// without a warning.
		default: break; // read-only
	}
	return true;
}

} // namespace Rtt
