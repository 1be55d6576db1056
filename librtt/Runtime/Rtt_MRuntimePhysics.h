// What the Runtime asks of its physics world: the seam between the engine core and the
// physics library, which implements it (the PhysicsWorld class). Without a physics factory
// the Runtime has no physics world and its physics step does nothing.
#ifndef _Rtt_MRuntimePhysics_H__
#define _Rtt_MRuntimePhysics_H__

#include "Core/Rtt_Types.h"

struct Rtt_Allocator;

namespace Rtt
{

class Display;
class Renderer;
class Runtime;

class MRuntimePhysics
{
	public:
		virtual ~MRuntimePhysics() {}

	public:
		// The frame interval of the variable-step loop, in seconds (1 / fps).
		virtual void SetFrameInterval( float seconds ) = 0;

		// The Runtime's physics step: steps a running world up to `now` (engine clock, in
		// seconds) and writes the bodies back to their display objects.
		virtual void Step( Runtime& runtime, float now ) = 0;

		// Forgets the collision listener and lets go of the debug drawing's display
		// resources (before the display goes).
		virtual void DetachListener() = 0;

		// Destroys the world (bodies unlinked from their objects) and clears running.
		virtual void StopWorld() = 0;

		// Sets or clears property bits of the world (the collision-reporting switches of
		// system.beginListener and endListener among them).
		virtual void SetProperty( U32 mask, bool on ) {}
		// Draws the world over the scene in the display's physics draw modes; a world that
		// has nothing to show draws nothing.
		virtual void DebugDraw( Display&, Renderer& ) {}
};

typedef MRuntimePhysics* ( *RuntimePhysicsFactory )( Rtt_Allocator* allocator );

} // namespace Rtt

#endif // _Rtt_MRuntimePhysics_H__
