// Physics contact events: "collision", "preCollision", "postCollision" and
// "particleCollision". They are offered to the display objects involved first and reach the
// Runtime's listeners only when no object handles them. Objects are seen through their Lua
// proxies (MLuaProxyable, the display object's proxy interface); the contact through its
// Lua wrapper.
#ifndef _Rtt_CollisionEvents_H__
#define _Rtt_CollisionEvents_H__

#include "Core/Rtt_Types.h"
#include "Events/Rtt_MEvent.h"

namespace Rtt
{

class MLuaProxyable;
class UserdataWrapper;

// The fields and delivery shared by the three body-contact events.
class BaseCollisionEvent : public MEvent
{
	public:
		BaseCollisionEvent( MLuaProxyable& object1, MLuaProxyable& object2, float x, float y,
			int element1, int element2, const UserdataWrapper* contact = nullptr );

	public:
		// While offered to one object: "other", "selfElement", "otherElement"; then "x",
		// "y"; for the Runtime: "object1", "object2", "element1", "element2"; then
		// "contact" when set.
		int Push( lua_State* L ) const override;

		// object1 (other = object2), then object2 (other = object1), then, with no other
		// object, the Runtime; the first that handles it ends the delivery.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

	private:
		MLuaProxyable& fObject1;
		MLuaProxyable& fObject2;
		float fX;
		float fY;
		int fElement1;
		int fElement2;
		const UserdataWrapper* fContact;
		mutable MLuaProxyable* fOther; // set while offered to one of the two objects
};

class CollisionEvent : public BaseCollisionEvent
{
	public:
		CollisionEvent( MLuaProxyable& object1, MLuaProxyable& object2, float x, float y,
			int element1, int element2, const char* phase, const UserdataWrapper* contact = nullptr );

	public:
		const char* Name() const override;
		// The collision fields, then "phase".
		int Push( lua_State* L ) const override;

	private:
		const char* fPhase;
};

class PreCollisionEvent : public BaseCollisionEvent
{
	public:
		using BaseCollisionEvent::BaseCollisionEvent;

	public:
		const char* Name() const override;
};

class PostCollisionEvent : public BaseCollisionEvent
{
	public:
		PostCollisionEvent( MLuaProxyable& object1, MLuaProxyable& object2, float x, float y,
			int element1, int element2, float force, float friction, const UserdataWrapper* contact = nullptr );

	public:
		const char* Name() const override;
		// The collision fields, then "force" and "friction".
		int Push( lua_State* L ) const override;

	private:
		float fForce;
		float fFriction;
};

// A particle touching a fixture. Position in metres, scaled by the world's pixels per metre
// when pushed.
class ParticleCollisionEvent : public MEvent
{
	public:
		struct Particle
		{
			float x, y; // metres
			U8 r, g, b, a;
		};

	public:
		// object: the display object of the fixture's body (may be null); element: the
		// fixture's index; particleSystem: the particle system's display object (may be null).
		ParticleCollisionEvent( MLuaProxyable* object, int element, MLuaProxyable* particleSystem,
			const Particle& particle, float pixelsPerMeter );

	public:
		const char* Name() const override;
		// "phase", "object", "element", "particleSystem", "x", "y", the subclass's fields,
		// "r", "g", "b", "a".
		int Push( lua_State* L ) const override;

		// The body's object, then the particle system's, then the Runtime; the first that
		// handles it ends the delivery.
		void Dispatch( lua_State* L, Runtime& runtime ) const override;

	protected:
		virtual const char* Phase() const = 0;
		virtual void PushPhaseFields( lua_State* L ) const;

	private:
		MLuaProxyable* fObject;
		int fElement;
		MLuaProxyable* fParticleSystem;
		Particle fParticle;
		float fPixelsPerMeter;
};

class ParticleCollisionBeganEvent : public ParticleCollisionEvent
{
	public:
		ParticleCollisionBeganEvent( MLuaProxyable* object, int element, MLuaProxyable* particleSystem,
			const Particle& particle, float pixelsPerMeter, float normalX, float normalY );

	protected:
		const char* Phase() const override;
		// "normalX", "normalY".
		void PushPhaseFields( lua_State* L ) const override;

	private:
		float fNormalX;
		float fNormalY;
};

class ParticleCollisionEndedEvent : public ParticleCollisionEvent
{
	public:
		using ParticleCollisionEvent::ParticleCollisionEvent;

	protected:
		const char* Phase() const override;
};

} // namespace Rtt

#endif // _Rtt_CollisionEvents_H__
