// The class template of plug-in display objects (internal to the plug-in object code).
//
// Every overridden operation looks up its method id in the object's stream. Without a
// record it runs the kind's own operation (the base) and nothing else. With one it runs
// the record's before callback, the base unless skipBase, then after, in one of two
// shapes (PluginCall::Bookend, PluginCall::Result). Each override gives the shape two
// lambdas: how to call a callback of its type, and how to run its base. Handles live in a
// scope on the override's stack, so nothing is allocated.
#ifndef _Rtt_PluginObjectClass_H__
#define _Rtt_PluginObjectClass_H__

#include "objects/LumoraObjects.h"
#include "objects/Rtt_ObjectMethodStream.h"
#include "objects/Rtt_PluginDisplayObject.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Rtt_Matrix.h"
#include "Core/Rtt_Rect.h"
#include "Handles/Rtt_ObjectHandleScope.h"

#include <utility>

namespace Rtt
{

class Display;
class Renderer;

// The property table of plug-in objects of kind K (defined with the tables).
const LuaProxyVTable& PluginProxyVTableInstance( int kind );

namespace PluginCall
{

// The handles a callback receives: the object's and, for some operations, a second one
// (the renderer of Draw, the parent of AddedToParent and RemovedFromParent).
struct Handles
{
	LumoraObjectHandle object;
	LumoraObjectHandle second;
};

// A second object handed to the callbacks, stored under its own kind.
struct Second
{
	void* object;
	const ObjectHandleKind* kind;
};

// Calls one callback with handles from scope: the ones of an earlier callback are handed
// on unless the record closes the scope after each call; a closing record closes it when
// the callback returns, also by an exception.
template < typename Call >
void
Invoke( ObjectHandleScope& scope, DisplayObject* self, const Second& second, bool close, Handles& handles,
	LumoraObjectCallback callback, Call& call )
{
	if ( ! handles.object )
	{
		handles.object = scope.Store( self, GetDisplayObjectHandleKind() );
		if ( second.kind ) { handles.second = scope.Store( second.object, *second.kind ); }
	}
	struct Closer
	{
		ObjectHandleScope& scope;
		Handles& handles;
		bool close;
		~Closer()
		{
			if ( close )
			{
				scope.Close();
				handles = Handles();
			}
		}
	} closer{ scope, handles, close };
	call( callback, handles );
}

// Operations without a result: before, base unless skipBase, after.
template < typename Call, typename Base >
void
Bookend( const U8* stream, unsigned id, DisplayObject* self, const Second& second, Call call, Base base )
{
	BookendRecord record;
	if ( ! ObjectMethodStream::Read( stream, id, record ) )
	{
		base();
		return;
	}
	ObjectHandleScope scope;
	Handles handles = {};
	const bool close = 0 != record.closeScopeAfterCall;
	if ( record.before ) { Invoke( scope, self, second, close, handles, record.before, call ); }
	if ( ! record.skipBase ) { base(); }
	if ( record.after ) { Invoke( scope, self, second, close, handles, record.after, call ); }
}

// Operations with a truth value, around a result slot: before may end the operation at
// once with the truth value of stopWhen; the base's answer replaces the slot unless
// skipBase; after sees the slot and may change it.
template < typename Call, typename Base >
bool
Result( const U8* stream, unsigned id, DisplayObject* self, Call call, Base base )
{
	ResultRecord record;
	if ( ! ObjectMethodStream::Read( stream, id, record ) ) { return base(); }
	ObjectHandleScope scope;
	Handles handles = {};
	const Second none = {};
	const bool close = 0 != record.closeScopeAfterCall;
	int slot = 0;
	auto withSlot = [&]( LumoraObjectCallback callback, const Handles& h ) { call( callback, h, &slot ); };
	if ( record.before )
	{
		Invoke( scope, self, none, close, handles, record.before, withSlot );
		if ( ( 0 != slot ) == ( 0 != record.stopWhen ) ) { return 0 != slot; }
	}
	if ( ! record.skipBase ) { slot = base() ? 1 : 0; }
	if ( record.after ) { Invoke( scope, self, none, close, handles, record.after, withSlot ); }
	return 0 != slot;
}

// A callback that gets the object handle only, in a scope of its own.
template < typename Call >
void
Alone( DisplayObject* self, Call call )
{
	ObjectHandleScope scope;
	call( scope.Store( self, GetDisplayObjectHandleKind() ) );
}

// Runs the finalize callback in a protected call; a Lua error it raises is reported
// (as an unhandled error) and goes no further.
void Finalize( lua_State* L, DisplayObject* self, LumoraObjectPlainCallback callback, void* userData );

void CopyMatrix( const Matrix& m, float out[6] );
void SetMatrix( Matrix& m, const float values[6] );

// The handle kind of renderers handed to Draw's callbacks.
const ObjectHandleKind& RendererKind();

} // namespace PluginCall

// Gives typed callbacks as lambdas to the shapes above.
#define PLUGIN_CALL( Type, ... ) \
	[&]( LumoraObjectCallback callback, const PluginCall::Handles& h ) \
	{ \
		reinterpret_cast< Type >( callback )( h.object, fUserData, __VA_ARGS__ ); \
	}

#define PLUGIN_RESULT_CALL( Type, ... ) \
	[&]( LumoraObjectCallback callback, const PluginCall::Handles& h, int* slot ) \
	{ \
		reinterpret_cast< Type >( callback )( h.object, fUserData, __VA_ARGS__ ); \
	}

template < class Base, int Kind > class PluginDisplayObject;

// The operations only some kinds override: a plug-in Group (not a Container) reports
// its children's insertion and removal (ids 22 and 23).
template < class Base, int Kind, bool IsGroup = ( kPluginGroup == Kind ) >
class PluginKindOperations : public Base
{
	public:
		template < typename... Args >
		explicit PluginKindOperations( Args&&... args ) : Base( std::forward< Args >( args )... ) {}
};

template < class Base, int Kind >
class PluginKindOperations< Base, Kind, true > : public Base
{
	public:
		template < typename... Args >
		explicit PluginKindOperations( Args&&... args ) : Base( std::forward< Args >( args )... ) {}

		void InvalidateSelf( bool childCameFromOutside ) override
		{
			PluginDisplayObject< Base, Kind >& self = static_cast< PluginDisplayObject< Base, Kind >& >( *this );
			PluginCall::Bookend( self.fStream, kLumoraObjectDidInsertChild, &self, PluginCall::Second(),
				[&]( LumoraObjectCallback callback, const PluginCall::Handles& h )
				{
					reinterpret_cast< LumoraObjectInsertCallback >( callback )( h.object, self.fUserData,
						childCameFromOutside ? 1 : 0 );
				},
				[&] { Base::InvalidateSelf( childCameFromOutside ); } );
		}

		void InvalidateChildren() override
		{
			PluginDisplayObject< Base, Kind >& self = static_cast< PluginDisplayObject< Base, Kind >& >( *this );
			self.Notice( kLumoraObjectDidRemoveChild, [&] { Base::InvalidateChildren(); } );
		}
};

template < class Base, int Kind >
class PluginDisplayObject : public PluginKindOperations< Base, Kind >, public PluginObjectFields
{
	public:
		template < typename... Args >
		PluginDisplayObject( const U8* stream, void* userData, Args&&... args )
		:	PluginKindOperations< Base, Kind >( std::forward< Args >( args )... ),
			PluginObjectFields( stream, userData )
		{
		}

	private:
		DisplayObject* Self() const { return const_cast< PluginDisplayObject* >( this ); }
		static constexpr PluginCall::Second kNone = { nullptr, nullptr };

	public:
		// When the record refuses the update (before ends it, or skipBase), the base leaves
		// the stage matrix as it was and the object is drawn where that matrix puts it: the
		// update is declined, not left pending (a pending stage transform is never drawn).
		bool UpdateTransform( const Matrix& parentToStage ) override
		{
			float copy[6];
			PluginCall::CopyMatrix( parentToStage, copy );
			bool based = false;
			const bool updated = PluginCall::Result( fStream, kLumoraObjectUpdateTransform, Self(),
				PLUGIN_RESULT_CALL( LumoraObjectUpdateTransformCallback, copy, slot ),
				[&]
				{
					based = true;
					return Base::UpdateTransform( parentToStage );
				} );
			if ( ! based && this->Renders() ) { this->ClearDirty( DisplayObject::kStageTransformFlag ); }
			return updated;
		}

		void Prepare( const Display& display ) override
		{
			PluginCall::Bookend( fStream, kLumoraObjectPrepare, Self(), kNone,
				[&]( LumoraObjectCallback callback, const PluginCall::Handles& h )
				{
					reinterpret_cast< LumoraObjectPlainCallback >( callback )( h.object, fUserData );
				},
				[&] { Base::Prepare( display ); } );
		}

		void Translate( float dx, float dy ) override
		{
			PluginCall::Bookend( fStream, kLumoraObjectTranslate, Self(), kNone,
				PLUGIN_CALL( LumoraObjectTranslateCallback, dx, dy ), [&] { Base::Translate( dx, dy ); } );
		}

		void Draw( Renderer& renderer ) const override
		{
			const PluginCall::Second second = { &renderer, &PluginCall::RendererKind() };
			PluginCall::Bookend( fStream, kLumoraObjectDraw, Self(), second,
				PLUGIN_CALL( LumoraObjectDrawCallback, h.second ), [&] { Base::Draw( renderer ); } );
		}

		void GetSelfBounds( Rect& rect ) const override
		{
			PluginCall::Bookend( fStream, kLumoraObjectGetSelfBounds, Self(), kNone,
				PLUGIN_CALL( LumoraObjectBoundsCallback, &rect.xMin, &rect.yMin, &rect.xMax, &rect.yMax ),
				[&] { Base::GetSelfBounds( rect ); } );
		}

		void GetSelfBoundsForAnchor( Rect& rect ) const override
		{
			PluginCall::Bookend( fStream, kLumoraObjectGetSelfBoundsForAnchor, Self(), kNone,
				PLUGIN_CALL( LumoraObjectBoundsCallback, &rect.xMin, &rect.yMin, &rect.xMax, &rect.yMax ),
				[&] { Base::GetSelfBoundsForAnchor( rect ); } );
		}

		void DidUpdateTransform( Matrix& stageMatrix ) override
		{
			// Each callback edits a copy that is written back when it returns: the base
			// sees what before changed, the caller what after changed.
			PluginCall::Bookend( fStream, kLumoraObjectDidUpdateTransform, Self(), kNone,
				[&]( LumoraObjectCallback callback, const PluginCall::Handles& h )
				{
					float copy[6];
					PluginCall::CopyMatrix( stageMatrix, copy );
					reinterpret_cast< LumoraObjectMatrixCallback >( callback )( h.object, fUserData, copy );
					PluginCall::SetMatrix( stageMatrix, copy );
				},
				[&] { Base::DidUpdateTransform( stageMatrix ); } );
		}

		void Scale( float sx, float sy, bool isNewValue ) override
		{
			PluginCall::Bookend( fStream, kLumoraObjectScale, Self(), kNone,
				PLUGIN_CALL( LumoraObjectScaleCallback, sx, sy, isNewValue ? 1 : 0 ),
				[&] { Base::Scale( sx, sy, isNewValue ); } );
		}

		void Rotate( float deltaDegrees ) override
		{
			PluginCall::Bookend( fStream, kLumoraObjectRotate, Self(), kNone,
				PLUGIN_CALL( LumoraObjectRotateCallback, deltaDegrees ), [&] { Base::Rotate( deltaDegrees ); } );
		}

		bool HitTest( float contentX, float contentY ) override
		{
			return PluginCall::Result( fStream, kLumoraObjectHitTest, Self(),
				PLUGIN_RESULT_CALL( LumoraObjectHitTestCallback, contentX, contentY, slot ),
				[&] { return Base::HitTest( contentX, contentY ); } );
		}

		void DidLeaveStage() override { Notice( kLumoraObjectDidLeaveStage, [&] { Base::DidLeaveStage(); } ); }

		void WillReturnToStage() override { Notice( kLumoraObjectWillReturnToStage, [&] { Base::WillReturnToStage(); } ); }

		bool CanCull() const override
		{
			return PluginCall::Result( fStream, kLumoraObjectCanCull, Self(),
				PLUGIN_RESULT_CALL( LumoraObjectResultCallback, slot ), [&] { return Base::CanCull(); } );
		}

		bool CanHitTest() const override
		{
			return PluginCall::Result( fStream, kLumoraObjectCanHitTest, Self(),
				PLUGIN_RESULT_CALL( LumoraObjectResultCallback, slot ), [&] { return Base::CanHitTest(); } );
		}

		void AddedToParent( lua_State* L, GroupObject* parent ) override
		{
			const PluginCall::Second second = { static_cast< DisplayObject* >( parent ), &GetGroupObjectHandleKind() };
			PluginCall::Bookend( fStream, kLumoraObjectAddedToParent, Self(), second,
				PLUGIN_CALL( LumoraObjectParentCallback, L, h.second ), [&] { Base::AddedToParent( L, parent ); } );
		}

		void RemovedFromParent( lua_State* L, GroupObject* parent ) override
		{
			const PluginCall::Second second = { static_cast< DisplayObject* >( parent ), &GetGroupObjectHandleKind() };
			PluginCall::Bookend( fStream, kLumoraObjectRemovedFromParent, Self(), second,
				PLUGIN_CALL( LumoraObjectParentCallback, L, h.second ), [&] { Base::RemovedFromParent( L, parent ); } );
		}

		// No base operation. With useCurrentScope the handle is stored in the innermost
		// live scope (the sender's) and outlives the callback; when that scope is full the
		// callback is not called.
		void OnMessage( uintptr_t a, uintptr_t b, uintptr_t c ) override
		{
			MessageRecord record;
			if ( ! ObjectMethodStream::Read( fStream, kLumoraObjectOnMessage, record ) || ! record.callback ) { return; }
			const LumoraObjectMessageCallback callback = reinterpret_cast< LumoraObjectMessageCallback >( record.callback );
			void* const values[3] = { reinterpret_cast< void* >( a ), reinterpret_cast< void* >( b ),
				reinterpret_cast< void* >( c ) };
			if ( ! record.useCurrentScope )
			{
				PluginCall::Alone( Self(), [&]( LumoraObjectHandle h ) { callback( h, fUserData, values[0], values[1], values[2] ); } );
				return;
			}
			ObjectHandleScope* scope = ObjectHandleScope::Innermost();
			LumoraObjectHandle h = scope ? scope->Store( Self(), GetDisplayObjectHandleKind() ) : nullptr;
			if ( h ) { callback( h, fUserData, values[0], values[1], values[2] ); }
		}

		// The plug-in's finalize callback (once) is the last it hears of the object: the
		// object retires before the callback runs, so whatever the callback or a Lua
		// "finalize" listener then does with it (move, scale, insert it into a group again)
		// runs the kind's own operations only. The kind's finalization (the Lua finalize
		// event, the proxy cut from the object) and the release of the object's hold on
		// its stream follow also when the callback raised, whose error is reported.
		void FinalizeSelf( lua_State* L ) override
		{
			SingleRecord record;
			const bool call = ! fFinalized && ObjectMethodStream::Read( fStream, kLumoraObjectFinalizeSelf, record )
				&& record.callback;
			fFinalized = true;
			Retire();
			if ( call )
			{
				PluginCall::Finalize( L, Self(), reinterpret_cast< LumoraObjectPlainCallback >( record.callback ), fUserData );
			}
			struct Release
			{
				lua_State* L;
				int& ref;
				int& shared;
				~Release()
				{
					luaL_unref( L, LUA_REGISTRYINDEX, ref );
					luaL_unref( L, LUA_REGISTRYINDEX, shared );
					ref = shared = LUA_NOREF;
				}
			} release{ L, fStreamRef, fSharedRef };
			Base::FinalizeSelf( L );
		}

		const LuaProxyVTable& ProxyVTable() const override { return PluginProxyVTableInstance( Kind ); }

	private:
		template < typename Operation >
		void Notice( unsigned id, Operation base )
		{
			PluginCall::Bookend( fStream, id, Self(), kNone,
				[&]( LumoraObjectCallback callback, const PluginCall::Handles& h )
				{
					reinterpret_cast< LumoraObjectPlainCallback >( callback )( h.object, fUserData );
				},
				base );
		}

		template < class, int, bool > friend class PluginKindOperations;
};

#undef PLUGIN_CALL
#undef PLUGIN_RESULT_CALL

class ContainerObject;
class EmbossedTextObject;
class EmitterObject;
class LineObject;
class ShapeObject;
class SnapshotObject;
class SpriteObject;
class TextObject;

// The engine class of each kind.
template < int Kind > struct PluginKindClass { typedef ShapeObject Type; };
template <> struct PluginKindClass< kPluginContainer > { typedef ContainerObject Type; };
template <> struct PluginKindClass< kPluginEmbossedText > { typedef EmbossedTextObject Type; };
template <> struct PluginKindClass< kPluginEmitter > { typedef EmitterObject Type; };
template <> struct PluginKindClass< kPluginGroup > { typedef GroupObject Type; };
template <> struct PluginKindClass< kPluginLine > { typedef LineObject Type; };
template <> struct PluginKindClass< kPluginSnapshot > { typedef SnapshotObject Type; };
template <> struct PluginKindClass< kPluginSprite > { typedef SpriteObject Type; };
template <> struct PluginKindClass< kPluginText > { typedef TextObject Type; };

template < int Kind >
using PluginKindObject = PluginDisplayObject< typename PluginKindClass< Kind >::Type, Kind >;

} // namespace Rtt

#endif // _Rtt_PluginObjectClass_H__
