// Turns the kit's contact reports into the Lua collision events of the runtime.
#ifndef _Rtt_PhysicsContactListener_H__
#define _Rtt_PhysicsContactListener_H__

#include "Physics/Rtt_PhysicsKit.h"

namespace Rtt
{

class PhysicsWorld;
class Runtime;

class PhysicsContactListener : public PhysicsKit::ContactObserver
{
	public:
		// Without a runtime no event is sent.
		PhysicsContactListener( Runtime* runtime, PhysicsWorld& world );
		virtual ~PhysicsContactListener();

	public:
		void BeginContact( b2Contact* contact ) override;
		void EndContact( b2Contact* contact ) override;
		void PreSolve( b2Contact* contact ) override;
		void PostSolve( b2Contact* contact, float normalImpulse, float tangentImpulse ) override;

	private:
		Runtime* fRuntime;
		PhysicsWorld& fWorld;
};

} // namespace Rtt

#endif // _Rtt_PhysicsContactListener_H__
