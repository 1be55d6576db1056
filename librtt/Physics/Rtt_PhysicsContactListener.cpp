#include "Physics/Rtt_PhysicsContactListener.h"

#include "Physics/Rtt_PhysicsWorld.h"

namespace Rtt
{

PhysicsContactListener::PhysicsContactListener( Runtime* runtime, PhysicsWorld& world )
:	fRuntime( runtime ),
	fWorld( world )
{
}

PhysicsContactListener::~PhysicsContactListener()
{
}

void
PhysicsContactListener::BeginContact( b2Contact* )
{
}

void
PhysicsContactListener::EndContact( b2Contact* )
{
}

void
PhysicsContactListener::PreSolve( b2Contact* )
{
}

void
PhysicsContactListener::PostSolve( b2Contact*, float, float )
{
}

} // namespace Rtt
