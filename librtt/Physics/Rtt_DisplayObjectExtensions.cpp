#include "Physics/Rtt_DisplayObjectExtensions.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsWorld.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

const double kPi = 3.141592653589793;

DisplayObjectExtensions*
CreateExtensions( DisplayObject& owner )
{
	return new DisplayObjectExtensions( owner );
}

void
DestroyExtensions( DisplayObjectExtensions* extensions )
{
	delete extensions;
}

const LuaProxyVTable*
ExtensionsTable( DisplayObjectExtensions* extensions )
{
	return extensions;
}

void
SyncExtensionsBody( DisplayObjectExtensions& extensions, DisplayObject& owner, bool rotate )
{
	extensions.SyncBody( owner, rotate );
}

const DisplayObject::ExtensionsHooks kHooks =
{
	&CreateExtensions, &DestroyExtensions, &ExtensionsTable, &SyncExtensionsBody,
};

const char* const kBodyTypeNames[] = { "static", "kinematic", "dynamic" };

enum ReadKey
{
	kReadIsAwake = 0,
	kReadBodyType,

	kNumReadKeys
};

const char* const kReadKeys[kNumReadKeys] =
{
	"isAwake", "bodyType",
};

enum WriteKey
{
	kWriteIsAwake = 0,
	kWriteBodyType,

	kNumWriteKeys
};

const char* const kWriteKeys[kNumWriteKeys] =
{
	"isAwake", "bodyType",
};

} // namespace

// ----------------------------------------------------------------------------

void
DisplayObjectExtensions::InstallHooks()
{
	DisplayObject::SetExtensionsHooks( &kHooks );
}

b2Body*
DisplayObjectExtensions::GetBody( const DisplayObject& object )
{
	const DisplayObjectExtensions* e = object.GetExtensions();
	return e ? e->fBody : nullptr;
}

DisplayObjectExtensions::DisplayObjectExtensions( DisplayObject& owner )
:	fOwner( owner ),
	fBody( nullptr ),
	fWorld( nullptr )
{
}

DisplayObjectExtensions::~DisplayObjectExtensions()
{
	// Also for objects without a parent: no later step may write to this object.
	if ( fBody ) { PhysicsKit::SetUserData( fBody, nullptr ); }
}

void
DisplayObjectExtensions::SetBody( b2Body* body, PhysicsWorld& world )
{
	if ( body == fBody ) { return; }
	if ( fBody && fWorld && fWorld->GetKit() )
	{
		// Destroyed now when the world allows it, else by the next step.
		PhysicsKit::SetUserData( fBody, nullptr );
		fWorld->GetKit()->DestroyBody( fBody );
	}
	fBody = body;
	fWorld = &world;
}

void
DisplayObjectExtensions::SyncBody( DisplayObject& owner, bool rotate )
{
	PhysicsKit* kit = fWorld ? fWorld->GetKit() : nullptr;
	if ( ! fBody || ! kit ) { return; }
	const float ppm = fWorld->GetPixelsPerMeter();
	const Transform& t = owner.GetTransform();
	float angle = rotate ? (float)( t.GetRotation() * kPi / 180.0 ) : PhysicsKit::GetAngle( fBody );
	kit->SetTransform( fBody, t.GetX() / ppm, t.GetY() / ppm, angle );
}

// ----------------------------------------------------------------------------
// Lua keys
// ----------------------------------------------------------------------------

int
DisplayObjectExtensions::ValueForKey( lua_State* L, const MLuaProxyable&, const char key[], bool ) const
{
	if ( ! key || ! fBody ) { return 0; }
	static const PerfectKeyHash sHash( nullptr, kReadKeys, kNumReadKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kReadIsAwake:
			lua_pushboolean( L, PhysicsKit::IsAwake( fBody ) );
			return 1;
		case kReadBodyType:
			lua_pushstring( L, kBodyTypeNames[PhysicsKit::GetType( fBody )] );
			return 1;
		default:
			return 0;
	}
}

bool
DisplayObjectExtensions::SetValueForKey( lua_State* L, MLuaProxyable&, const char key[], int valueIndex ) const
{
	if ( ! key || ! fBody ) { return false; }
	static const PerfectKeyHash sHash( nullptr, kWriteKeys, kNumWriteKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kWriteIsAwake:
			PhysicsKit::SetAwake( fBody, lua_toboolean( L, valueIndex ) );
			return true;
		case kWriteBodyType:
		{
			if ( lua_type( L, valueIndex ) != LUA_TSTRING && lua_type( L, valueIndex ) != LUA_TNUMBER ) { return true; }
			const char* name = lua_tostring( L, valueIndex );
			PhysicsKit::BodyType type = PhysicsKit::kDynamicBody;
			if ( 0 == strcmp( name, "static" ) ) { type = PhysicsKit::kStaticBody; }
			else if ( 0 == strcmp( name, "kinematic" ) ) { type = PhysicsKit::kKinematicBody; }
			if ( fWorld && fWorld->GetKit() ) { fWorld->GetKit()->SetType( fBody, type ); }
			return true;
		}
		default:
			return false;
	}
}

const LuaProxyVTable&
DisplayObjectExtensions::Parent() const
{
	return *this;
}

} // namespace Rtt
