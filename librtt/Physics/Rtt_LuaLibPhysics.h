// The physics Lua library: the game's way to the runtime's physics world, opened when the
// game requires "physics". It keeps no state of its own; every function reaches the world
// through the Lua state's runtime. Functions that need a started world, or that must not
// run while the world is stepping (inside a collision listener), log an error naming
// themselves and do nothing.
#ifndef _Rtt_LuaLibPhysics_H__
#define _Rtt_LuaLibPhysics_H__

#include <vector>

struct lua_State;

namespace Rtt
{

class PhysicsWorld;

class LuaLibPhysics
{
	public:
		// The package.preload opener: pushes the library table.
		static int Open( lua_State* L );

		// The world when it is started; otherwise logs "physics.start() must be called
		// before <name>" and answers null.
		static PhysicsWorld* StartedWorld( lua_State* L, const char* name );
		// StartedWorld, and also null (with its message) while the world is stepping.
		static PhysicsWorld* UnlockedWorld( lua_State* L, const char* name );

	public:
		// physics.addBody and physics.removeBody (Rtt_LuaLibPhysicsBodies.cpp).
		static int AddBody( lua_State* L );
		static int RemoveBody( lua_State* L );

		// physics.newJoint and the physics.joint metatable (Rtt_LuaLibPhysicsJoints.cpp).
		static int NewJoint( lua_State* L );
		static void InitializeJointMetatable( lua_State* L );
		// Releases the joint of a physics.joint object when its Lua object goes.
		static void JointDestroyed( void* userData );

		// physics.rayCast, physics.reflectRay and physics.queryRegion
		// (Rtt_LuaLibPhysicsQueries.cpp).
		static int RayCast( lua_State* L );
		static int ReflectRay( lua_State* L );
		static int QueryRegion( lua_State* L );

		// The ray-cast behaviours of physics.rayCast and of particle systems' rayCast.
		enum RayBehaviour { kRayClosest, kRayAny, kRayUnsorted, kRaySorted };
		// "any", "unsorted" or "sorted" (exactly) at index; anything else: closest.
		static RayBehaviour ToRayBehaviour( lua_State* L, int index );
		// Keeps a hit as the behaviour asks and answers what the ray cast should do next:
		// any keeps the one hit and stops (0), closest keeps it and clips the ray to it (its
		// fraction), the others add it and go on (1).
		template < typename Hit >
		static float KeepRayHit( RayBehaviour behaviour, std::vector< Hit >& hits, const Hit& hit, float fraction )
		{
			switch ( behaviour )
			{
				case kRayAny: hits.assign( 1, hit ); return 0.0f;
				case kRayClosest: hits.assign( 1, hit ); return fraction;
				default: hits.push_back( hit ); return 1.0f;
			}
		}
};

} // namespace Rtt

#endif // _Rtt_LuaLibPhysics_H__
