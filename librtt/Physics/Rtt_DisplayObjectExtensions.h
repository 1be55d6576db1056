// A display object's physics extensions: the record that ties the object to its body (the
// body's user data points back at the object) and the property table through which Lua
// reads and drives the body on the object itself. The object's proxy asks it for keys
// before its own table answers writes, after it answers reads.
#ifndef _Rtt_DisplayObjectExtensions_H__
#define _Rtt_DisplayObjectExtensions_H__

#include "Lua/Rtt_LuaProxyVTable.h"

class b2Body;
struct lua_State;

namespace Rtt
{

class DisplayObject;
class PhysicsWorld;

class DisplayObjectExtensions : public LuaProxyVTable
{
	public:
		// Lets display objects make, drop and consult extensions (process-wide).
		static void InstallHooks();

		// The body of a display object (null without one).
		static b2Body* GetBody( const DisplayObject& object );

	public:
		explicit DisplayObjectExtensions( DisplayObject& owner );
		// Cuts the body's link to the object: the world destroys the body at the end of
		// its next step and never writes to the object again.
		virtual ~DisplayObjectExtensions();

		DisplayObjectExtensions( const DisplayObjectExtensions& ) = delete;
		DisplayObjectExtensions& operator=( const DisplayObjectExtensions& ) = delete;

	public:
		// A different current body is destroyed in the world.
		void SetBody( b2Body* body, PhysicsWorld& world );
		b2Body* GetBody() const { return fBody; }
		PhysicsWorld* GetWorld() const { return fWorld; }

		// Moves the body to the owner's position (and angle, with rotate); ignored while the
		// world is stepping (with a warning, the first time for this object).
		void SyncBody( DisplayObject& owner, bool rotate );

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	private:
		DisplayObject& fOwner;
		b2Body* fBody;
		PhysicsWorld* fWorld;
		bool fWarnedLockedMove;
};

} // namespace Rtt

#endif // _Rtt_DisplayObjectExtensions_H__
