// Creating plug-in display objects: the push functions and the per-kind factories that the
// display constructors call through the Display's one-shot object factory.
#include "objects/LumoraObjects.h"
#include "objects/Rtt_ObjectMethodStream.h"
#include "objects/Rtt_PluginObjectClass.h"

#include "Display/Objects/Rtt_ContainerObject.h"
#include "Display/Objects/Rtt_EmbossedTextObject.h"
#include "Display/Objects/Rtt_EmitterObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Display/Objects/Rtt_SpriteObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Objects/Rtt_TextObject.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Rtt_Display.h"
#include "Handles/Rtt_ObjectHandleScope.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

namespace
{

// What a push hands to the factory it arms: set just before the constructor is called,
// taken (and cleared) by the factory before anything else can run. The factory answers
// the object it made through made, so that the push can take care of an object whose
// constructor failed after making it.
struct PendingCreation
{
	const U8* stream = nullptr;
	void* userData = nullptr;
	PluginObjectFields** made = nullptr;
};
PendingCreation sPending;

// The made slots of the pushes under way (innermost first), which an object deleted
// before its push looked at it clears.
struct MadeSlot
{
	PluginObjectFields* object = nullptr;
	MadeSlot* outer = nullptr;
};
MadeSlot* sMadeSlots = nullptr;

} // namespace

PluginObjectFields*
PluginObjectFields::From( DisplayObject* object )
{
	return dynamic_cast< PluginObjectFields* >( object );
}

PluginObjectFields::~PluginObjectFields()
{
	for ( MadeSlot* slot = sMadeSlots; slot; slot = slot->outer )
	{
		if ( slot->object == this ) { slot->object = nullptr; }
	}
}

void
PluginObjectFields::Retire()
{
	fStream = ObjectMethodStream::kEmpty;
}

namespace
{

// Runs the plug-in's creation callback of a new plug-in object, which keeps the user data
// the callback left, also when the callback raised (it may have allocated before raising).
// The object is the push's from the start: one whose callback raised goes on as one whose
// constructor failed, to the collection, which finalizes it.
void
Created( DisplayObject* object, PluginObjectFields& fields )
{
	SingleRecord record;
	if ( ObjectMethodStream::Read( fields.fStream, kLumoraObjectCreate, record ) && record.callback )
	{
		void* userData = fields.fUserData;
		try
		{
			ObjectHandleScope scope;
			LumoraObjectHandle handle = scope.Store( object, GetDisplayObjectHandleKind() );
			reinterpret_cast< LumoraObjectCreateCallback >( record.callback )( handle, &userData );
		}
		catch ( ... )
		{
			fields.fUserData = userData;
			throw;
		}
		fields.fUserData = userData;
	}
}

// A plug-in object of kind K over Base, built from the engine class's arguments with the
// pending stream and user data (both cleared).
template < int K, typename... Args >
PluginKindObject< K >*
Make( Args&&... args )
{
	const PendingCreation pending = sPending;
	sPending = PendingCreation();
	PluginKindObject< K >* object = new PluginKindObject< K >( pending.stream, pending.userData,
		std::forward< Args >( args )... );
	if ( pending.made ) { *pending.made = object; }
	Created( object, *object );
	return object;
}

template < int K >
ShapeObject*
NewShape( Rtt_Allocator*, TesselatedPath* path )
{
	return Make< K >( path );
}

// Image, ImageRect and Rect: a shape object on a rectangle path, not the engine's image class.
template < int K >
ShapeObject*
NewRect( Rtt_Allocator* allocator, float width, float height )
{
	return Make< K >( RectTesselatedPath::NewRect( allocator, width, height ) );
}

LineObject*
NewLine( Rtt_Allocator*, StrokePath* path )
{
	return Make< kPluginLine >( path );
}

GroupObject*
NewGroup( Rtt_Allocator* allocator, StageObject* )
{
	return Make< kPluginGroup >( allocator, nullptr );
}

ContainerObject*
NewContainer( Rtt_Allocator* allocator, StageObject* stage, float width, float height )
{
	return Make< kPluginContainer >( allocator, stage, width, height );
}

SnapshotObject*
NewSnapshot( Rtt_Allocator* allocator, Display& display, float width, float height )
{
	return Make< kPluginSnapshot >( RectTesselatedPath::NewRect( allocator, width, height ), display );
}

SpriteObject*
NewSprite( Rtt_Allocator*, RectTesselatedPath* path, const ImageSheet::Reference& sheet, SpritePlayer& player )
{
	return Make< kPluginSprite >( path, sheet, player );
}

template < int K >
TextObject*
NewText( Rtt_Allocator*, Display& display, const char* text, PlatformFont* font, float width, float height,
	const char* alignment )
{
	return Make< K >( display, text, font, width, height, alignment );
}

EmitterObject*
NewEmitter( Rtt_Allocator* )
{
	return Make< kPluginEmitter >();
}

Display::ObjectFactory
ShapeFactory( ShapeObject* ( *shape )( Rtt_Allocator*, TesselatedPath* ) )
{
	Display::ObjectFactory f = {};
	f.shape = shape;
	return f;
}

Display::ObjectFactory
RectFactory( ShapeObject* ( *rect )( Rtt_Allocator*, float, float ) )
{
	Display::ObjectFactory f = {};
	f.rect = rect;
	return f;
}

Display::ObjectFactory
TextFactory( TextObject* ( *text )( Rtt_Allocator*, Display&, const char*, PlatformFont*, float, float, const char* ) )
{
	Display::ObjectFactory f = {};
	f.text = text;
	return f;
}

Display::ObjectFactory
MakeFactory( int kind )
{
	Display::ObjectFactory f = {};
	switch ( kind )
	{
		case kPluginCircle: return ShapeFactory( &NewShape< kPluginCircle > );
		case kPluginMesh: return ShapeFactory( &NewShape< kPluginMesh > );
		case kPluginPolygon: return ShapeFactory( &NewShape< kPluginPolygon > );
		case kPluginRoundedRect: return ShapeFactory( &NewShape< kPluginRoundedRect > );
		case kPluginImage: return RectFactory( &NewRect< kPluginImage > );
		case kPluginImageRect: return RectFactory( &NewRect< kPluginImageRect > );
		case kPluginRect: return RectFactory( &NewRect< kPluginRect > );
		case kPluginText: return TextFactory( &NewText< kPluginText > );
		case kPluginEmbossedText: return TextFactory( &NewText< kPluginEmbossedText > );
		case kPluginLine: f.line = &NewLine; break;
		case kPluginGroup: f.group = &NewGroup; break;
		case kPluginContainer: f.container = &NewContainer; break;
		case kPluginSnapshot: f.snapshot = &NewSnapshot; break;
		case kPluginSprite: f.sprite = &NewSprite; break;
		case kPluginEmitter: f.emitter = &NewEmitter; break;
		default: break;
	}
	return f;
}

struct Kind
{
	const char* constructor;
	Display::ObjectFactory factory;
};

const Kind&
KindAt( int kind )
{
	static const char* const kConstructors[kPluginKindCount] = { "newCircle", "newContainer", "newEmbossedText",
		"newEmitter", "newGroup", "newImage", "newImageRect", "newLine", "newMesh", "newPolygon", "newRect",
		"newRoundedRect", "newSnapshot", "newSprite", "newText" };
	static const struct Table
	{
		Kind kinds[kPluginKindCount];
		Table()
		{
			for ( int i = 0; i < kPluginKindCount; i++ ) { kinds[i] = Kind{ kConstructors[i], MakeFactory( i ) }; }
		}
	} sTable;
	return sTable.kinds[kind];
}

// Arms a push's constructor call and clears what it armed, however the call ends.
class ArmedCreation
{
	public:
		ArmedCreation( Display& display, const U8* stream, void* userData, const Display::ObjectFactory& factory )
		:	fDisplay( display )
		{
			fSlot.outer = sMadeSlots;
			sMadeSlots = &fSlot;
			sPending.stream = stream;
			sPending.userData = userData;
			sPending.made = &fSlot.object;
			display.SetPendingObjectFactory( &factory );
		}
		~ArmedCreation()
		{
			sPending = PendingCreation();
			fDisplay.TakePendingObjectFactory();
			sMadeSlots = fSlot.outer;
		}

		ArmedCreation( const ArmedCreation& ) = delete;
		ArmedCreation& operator=( const ArmedCreation& ) = delete;

		// The object the factory made for this push, while it lives.
		PluginObjectFields* Made() const { return fSlot.object; }

	private:
		Display& fDisplay;
		MadeSlot fSlot;
};

int
Fail( lua_State* L )
{
	lua_settop( L, 0 );
	return 0;
}

// The object holds its stream (at index) until it is finalized: a stream of its own by its
// stream reference, a shared one (which the plug-in may release at any time) by a hold of
// its own.
void
HoldStream( lua_State* L, int index, PluginObjectFields& fields, bool shared )
{
	lua_pushvalue( L, index );
	( shared ? fields.fSharedRef : fields.fStreamRef ) = luaL_ref( L, LUA_REGISTRYINDEX );
}

// An object whose constructor failed after making it belongs to no one: it goes to the
// orphanage, whose collection finalizes (the plug-in's finalize callback) and deletes it.
void
Abandon( lua_State* L, Display& display, PluginObjectFields& fields, bool shared )
{
	HoldStream( L, 1, fields, shared );
	DisplayObject* object = dynamic_cast< DisplayObject* >( &fields );
	GroupObject& orphanage = display.GetOrphanage();
	if ( object && object->GetParent() != &orphanage ) { orphanage.Insert( -1, object, false ); }
}

int
Push( lua_State* L, int kind, void* userData, const LumoraObjectPushParams* params )
{
	if ( ! L ) { return 0; }
	if ( ! ObjectMethodStream::Push( L, params ) ) { return Fail( L ); }
	lua_insert( L, 1 );
	const U8* stream = static_cast< const U8* >( lua_touserdata( L, 1 ) );

	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	if ( ! display || ! display->PushConstructorTable( L ) ) { return Fail( L ); }
	const Kind& k = KindAt( kind );
	lua_getfield( L, -1, k.constructor );
	lua_insert( L, 2 );
	lua_pop( L, 1 );

	// A protected call, so that an object the constructor made before it failed (its
	// AddedToParent raised, it was nested too deep, a callback of its placement raised) is
	// not left drawn with nothing holding its stream; the error then goes on to the caller.
	const bool shared = 0 != params->useRef;
	int status = 0;
	PluginObjectFields* made = nullptr;
	{
		ArmedCreation armed( *display, stream, userData, k.factory );
		status = lua_pcall( L, lua_gettop( L ) - 2, 1, 0 );
		made = armed.Made();
	}
	PluginObjectFields* fields = 0 == status && ! lua_isnil( L, 2 )
		? PluginObjectFields::From( dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, 2 ) ) ) : nullptr;
	if ( made && made != fields ) { Abandon( L, *display, *made, shared ); }
	if ( 0 != status ) { return lua_error( L ); }
	if ( lua_isnil( L, 2 ) ) { return Fail( L ); }

	lua_insert( L, 1 );
	if ( fields ) { HoldStream( L, 2, *fields, shared ); }
	lua_settop( L, 1 );
	return 1;
}

} // namespace

} // namespace Rtt

using namespace Rtt;

int
LumoraObjectsBuildMethodStream( lua_State* L, const LumoraObjectMethod* methods )
{
	if ( ! L || ! ObjectMethodStream::Build( L, methods ) ) { return -1; }
	return luaL_ref( L, LUA_REGISTRYINDEX );
}

#define LUMORA_OBJECTS_PUSH( Name, kind ) \
	int LumoraObjectsPush##Name( lua_State* L, void* userData, const LumoraObjectPushParams* params ) \
	{ \
		return Push( L, kind, userData, params ); \
	}

LUMORA_OBJECTS_PUSH( Circle, kPluginCircle )
LUMORA_OBJECTS_PUSH( Container, kPluginContainer )
LUMORA_OBJECTS_PUSH( EmbossedText, kPluginEmbossedText )
LUMORA_OBJECTS_PUSH( Emitter, kPluginEmitter )
LUMORA_OBJECTS_PUSH( Group, kPluginGroup )
LUMORA_OBJECTS_PUSH( Image, kPluginImage )
LUMORA_OBJECTS_PUSH( ImageRect, kPluginImageRect )
LUMORA_OBJECTS_PUSH( Line, kPluginLine )
LUMORA_OBJECTS_PUSH( Mesh, kPluginMesh )
LUMORA_OBJECTS_PUSH( Polygon, kPluginPolygon )
LUMORA_OBJECTS_PUSH( Rect, kPluginRect )
LUMORA_OBJECTS_PUSH( RoundedRect, kPluginRoundedRect )
LUMORA_OBJECTS_PUSH( Snapshot, kPluginSnapshot )
LUMORA_OBJECTS_PUSH( Sprite, kPluginSprite )
LUMORA_OBJECTS_PUSH( Text, kPluginText )
