// Plug-in display objects: a display object of one of fifteen kinds whose operations call
// the plug-in's callbacks around (or instead of) the kind's own operation, as the object's
// method stream describes.
//
// One template serves every kind: PluginDisplayObject< Base, K > derives from the engine
// class of kind K and adds the plug-in fields. Kinds that share an engine class (the seven
// shape kinds) differ only in the Lua property table that they answer.
#ifndef _Rtt_PluginDisplayObject_H__
#define _Rtt_PluginDisplayObject_H__

#include "Core/Rtt_Types.h"

#include <lua.hpp>

namespace Rtt
{

class DisplayObject;
class LuaProxyVTable;

// The kinds, in the order of their push functions.
enum PluginObjectKind
{
	kPluginCircle = 0,
	kPluginContainer,
	kPluginEmbossedText,
	kPluginEmitter,
	kPluginGroup,
	kPluginImage,
	kPluginImageRect,
	kPluginLine,
	kPluginMesh,
	kPluginPolygon,
	kPluginRect,
	kPluginRoundedRect,
	kPluginSnapshot,
	kPluginSprite,
	kPluginText,
	kPluginKindCount
};

// What a plug-in object adds to its engine class.
class PluginObjectFields
{
	public:
		PluginObjectFields( const U8* stream, void* userData ) : fStream( stream ), fUserData( userData ) {}
		// Virtual so that a display object can be asked whether it is a plug-in object.
		virtual ~PluginObjectFields();

		PluginObjectFields( const PluginObjectFields& ) = delete;
		PluginObjectFields& operator=( const PluginObjectFields& ) = delete;

		// The plug-in fields of object, or null for an engine object.
		static PluginObjectFields* From( DisplayObject* object );

		// From the finalization on, the object no longer reads its stream (which may be
		// collected once the object lets go of it) and calls none of its plug-in's
		// callbacks: every operation is the kind's own.
		void Retire();

	public:
		const U8* fStream; // the object's method stream (an empty one once retired); never null
		void* fUserData; // handed to every callback after the object handle
		int fStreamRef = LUA_NOREF; // registry reference of a stream made for this object alone
		int fSharedRef = LUA_NOREF; // the object's own hold on a shared stream (a plug-in's reference)
		// Set once the finalization began: the plug-in's finalize callback runs only once.
		bool fFinalized = false;
};

} // namespace Rtt

#endif // _Rtt_PluginDisplayObject_H__
