// Turns the kit's contact reports into the Lua events "collision" (began, ended),
// "preCollision" and "postCollision", each created only while the game listens for it. The
// event goes to the two display objects, then to the Runtime; its "contact" field is a
// physics.contact object that reaches the kit's contact only while the event is being
// dispatched. Particles touching fixtures become "particleCollision" events (began, ended),
// offered to the fixture's object, the particle system's object, then the Runtime.
#ifndef _Rtt_PhysicsContactListener_H__
#define _Rtt_PhysicsContactListener_H__

#include "Physics/Rtt_PhysicsKit.h"

struct lua_State;

namespace Rtt
{

class PhysicsWorld;
class Runtime;

class PhysicsContactListener : public PhysicsKit::ContactObserver
{
	public:
		static const char kContactMetatable[]; // "physics.contact"

		// The physics.contact metatable.
		static void InitializeContactMetatable( lua_State* L );

	public:
		// Without a runtime no event is sent.
		PhysicsContactListener( Runtime* runtime, PhysicsWorld& world );
		virtual ~PhysicsContactListener();

	public:
		void BeginContact( b2Contact* contact ) override;
		void EndContact( b2Contact* contact ) override;
		void PreSolve( b2Contact* contact ) override;
		void PostSolve( b2Contact* contact, float normalImpulse, float tangentImpulse ) override;
		void BeginParticleContact( const PhysicsKit::ParticleContact& contact ) override;
		void EndParticleContact( const PhysicsKit::ParticleContact& contact ) override;

	private:
		enum Kind { kBegan, kEnded, kPre, kPost };
		void Report( b2Contact* contact, Kind kind, float force, float friction );
		void ReportParticle( const PhysicsKit::ParticleContact& contact, bool began );

	private:
		Runtime* fRuntime;
		PhysicsWorld& fWorld;
};

} // namespace Rtt

#endif // _Rtt_PhysicsContactListener_H__
