/*
 * Holds what display objects have in common: transform, dirty flags, bounds, mask, alpha, parent
 * and the link to Lua. Setters change a value and call Invalidate, which records what is stale,
 * marks ancestors' bounds and tells the stage; the matrices and bounds are rebuilt later. When
 * drawing, UpdateTransform builds the stage matrix from the parent's, and Prepare then derives the
 * mask values from it, so that order matters. Bounds and point conversions can be asked for in
 * between and then work from local matrices. Physics is reached through hooks set from outside.
 */
#include "Display/Objects/Rtt_DisplayObject.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Paint/Rtt_BitmapMask.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Rtt_Scene.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Events/Rtt_MEvent.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaProxyVTable.h"
#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "renderer/Rtt_Color.h"
#include "renderer/Rtt_Uniform.h"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Rtt
{

namespace
{

// The property table of a kind whose table the Lua library has not set: no keys of its own.
class NoKeysProxyVTable : public LuaProxyVTable
{
	public:
		static const NoKeysProxyVTable& Instance()
		{
			static const NoKeysProxyVTable sTable;
			return sTable;
		}

		int ValueForKey( lua_State*, const MLuaProxyable&, const char[], bool ) const override { return 0; }
};

const LuaProxyVTable* sProxyVTables[DisplayObject::kNumProxyKinds] = { nullptr, nullptr, nullptr };
const DisplayObject::ExtensionsHooks* sExtensionsHooks = nullptr;

bool
IsNearZero( float v )
{
	return std::fabs( v ) < DisplayObject::kEpsilon;
}

char*
CopyString( const char* s )
{
	size_t n = strlen( s ) + 1;
	char* copy = static_cast< char* >( malloc( n ) );
	if ( copy ) { memcpy( copy, s, n ); }
	return copy;
}

// The order has to follow GeometricProperty, because GeometricPropertyKindForName casts a position
// in this list to that enum.
const char* const kGeometricKeys[] =
{
	"xOrigin#",
	"yOrigin#",
	"xScale",
	"yScale",
	"rotation",
	"width",
	"height",
	"stageWidth#",
	"stageHeight#"
};
const U32 kNumGeometricKeys = sizeof( kGeometricKeys ) / sizeof( kGeometricKeys[0] );

// Anchor pairs of the legacy reference points 1..8.
const float kReferencePoints[][2] =
{
	{ 0.5f, 0.5f }, // centre
	{ 0.0f, 0.0f }, // top left
	{ 0.5f, 0.0f }, // top centre
	{ 1.0f, 0.0f }, // top right
	{ 1.0f, 0.5f }, // centre right
	{ 1.0f, 1.0f }, // bottom right
	{ 0.5f, 1.0f }, // bottom centre
	{ 0.0f, 1.0f }, // bottom left
	{ 0.0f, 0.5f } // centre left
};

} // namespace

// ----------------------------------------------------------------------------

void
DisplayObject::SetExtensionsHooks( const ExtensionsHooks* hooks )
{
	sExtensionsHooks = hooks;
}

void
DisplayObject::SetProxyVTable( ProxyKind kind, const LuaProxyVTable* table )
{
	if ( kind >= 0 && kind < kNumProxyKinds ) { sProxyVTables[kind] = table; }
}

const LuaProxyVTable&
DisplayObject::GetProxyVTable( ProxyKind kind )
{
	const LuaProxyVTable* table = ( kind >= 0 && kind < kNumProxyKinds ) ? sProxyVTables[kind] : nullptr;
	// A kind with no table set takes the one set for plain display objects, so setting just that
	// one replaces the group and stage tables as well. The engine's tables are reached when
	// neither is set.
	if ( ! table && kind != kDisplayObjectProxy ) { table = sProxyVTables[kDisplayObjectProxy]; }
	if ( table ) { return *table; }
	// The engine's own tables unless the Lua library set others.
	switch ( kind )
	{
		case kGroupObjectProxy: return GroupProxyVTable::Instance();
		case kStageObjectProxy: return StageProxyVTable::Instance();
		case kDisplayObjectProxy: return DisplayObjectProxyVTable::Instance();
		default: return NoKeysProxyVTable::Instance();
	}
}

// ----------------------------------------------------------------------------

DisplayObject::DisplayObject()
:	fLeafInParent( nullptr ),
	fParent( nullptr ),
	fStageMatrix(),
	fTransform(),
	fStageBounds(),
	fProxy( nullptr ),
	fExtensions( nullptr ),
	fFocusId( 0 ),
	fTypeName( "DisplayObject" ),
	fCreationLocation( nullptr ),
	fLastChange( nullptr ),
	fMask( nullptr ),
	fMaskUniform( nullptr ),
	fAnchorOffsetX( 0.0f ),
	fAnchorOffsetY( 0.0f ),
	fDirtyFlags( kInitialDirtyFlags ),
	fProperties( kInitialProperties ),
	fAlpha( 255 ),
	fEffectiveAlpha( 255 ),
	fListenerMask( 0 )
{
}

DisplayObject::~DisplayObject()
{
	StageObject* stage = fParent ? fParent->GetStage() : nullptr;
	if ( stage )
	{
		// Both kinds of focus are given up here, so that the stage does not keep a pointer to an
		// object that is going away.
		if ( stage->GetGlobalFocus() == this ) { stage->SetGlobalFocus( nullptr ); }
		stage->SetFocus( this, 0 );
	}

	if ( fMaskUniform )
	{
		// Inside this destructor virtual calls stop at DisplayObject, so AsGroupObject answers
		// null and the scene is found through fParent. With a scene the uniform is queued there;
		// without one it is deleted at once.
		QueueRelease( fMaskUniform );
		fMaskUniform = nullptr;
	}
	delete fMask;
	// This has to run while fProxy is still set, since it also takes the extension delegate off
	// the proxy.
	RemoveExtensions();

	if ( fProxy )
	{
		// The proxy belongs to its Lua userdata: only cut it loose.
		LuaProxy* proxy = fProxy;
		fProxy = nullptr;
		proxy->ReleaseObject();
	}
	free( fCreationLocation );
	free( fLastChange );
}

// ----------------------------------------------------------------------------
// The operation table
// ----------------------------------------------------------------------------

bool
DisplayObject::UpdateTransform( const Matrix& parentToStage )
{
	// An object that does not render keeps its dirty flag, so its matrix is made on a later pass
	// once it renders again. The answer true means that the stage matrix changed.
	if ( ! Renders() || ! IsDirty( kStageTransformFlag ) ) { return false; }

	fStageMatrix = parentToStage;
	fStageMatrix.Concat( GetLocalMatrix() );
	DidUpdateTransform( fStageMatrix );
	fDirtyFlags &= ~kStageTransformFlag;
	// Geometry and mask values depend on the stage matrix and are now out of date.
	// kStageTransformFlag is cleared before this and is not among these bits, so it stays clear.
	Invalidate( kGeometryFlag | kMaskFlag );
	fDirtyFlags |= kStageBoundsFlag;
	return true;
}

void
DisplayObject::Prepare( const Display& )
{
	// The mask values are built from fStageMatrix, so UpdateTransform has to come first; it sets
	// kMaskFlag whenever it changes that matrix on an object with a mask.
	if ( IsDirty( kMaskFlag ) && fMask && fMaskUniform )
	{
		UpdateMaskUniform( *fMaskUniform, fStageMatrix, *fMask );
	}
	fDirtyFlags &= ~kMaskFlag;
}

void
DisplayObject::Translate( float dx, float dy )
{
	if ( IsNearZero( dx ) && IsNearZero( dy ) ) { return; }
	fTransform.Translate( dx, dy );
	// The body is synchronised after fTransform has changed, so the hook finds the new position in
	// the object.
	SyncBody( false );
	Invalidate( kTranslateRequest );
}

void
DisplayObject::GetSelfBoundsForAnchor( Rect& rect ) const
{
	GetSelfBounds( rect );
}

void
DisplayObject::FinalizeSelf( lua_State* L )
{
	// Finalization runs once: a collection started by the finalize listener finds the
	// object already under way and leaves it alone.
	if ( ! fProxy || IsProperty( kIsFinalizing ) ) { return; }
	SetProperty( kIsFinalizing, true );

	if ( fListenerMask & kFinalizeListener )
	{
		// The old stack height is restored afterwards, because the dispatch may leave results or
		// an error message behind.
		int top = lua_gettop( L );
		DispatchEvent( L, FinalizeEvent( this ) );
		lua_settop( L, top );
	}
	SetProperty( kIsFinalizing, false );

	// A finalize listener may have finalized the object again (a collection from inside
	// the listener): the proxy may be gone by now.
	LuaProxy* proxy = fProxy;
	if ( proxy )
	{
		proxy->Invalidate( L ); // clears fProxy through ReleaseProxy
		proxy->ReleaseTableRef( L );
	}
}

bool
DisplayObject::GetTrimmedFrameOffset( float&, float&, bool ) const
{
	return false;
}

bool
DisplayObject::GetTrimmedFrameOffsetForAnchor( float& dx, float& dy ) const
{
	return GetTrimmedFrameOffset( dx, dy, false );
}

bool
DisplayObject::HitTest( float, float )
{
	return false;
}

void
DisplayObject::DidUpdateTransform( Matrix& )
{
}

void
DisplayObject::Scale( float sx, float sy, bool isNewValue )
{
	if ( ! isNewValue && IsNearZero( sx - 1.0f ) && IsNearZero( sy - 1.0f ) ) { return; }
	fTransform.Scale( isNewValue, sx, sy );
	Invalidate( kTransformRequest );
}

void
DisplayObject::Rotate( float deltaDegrees )
{
	if ( IsNearZero( deltaDegrees ) ) { return; }
	fTransform.Rotate( deltaDegrees );
	SyncBody( true );
	Invalidate( kTransformRequest );
}

void
DisplayObject::DidLeaveStage()
{
}

void
DisplayObject::WillReturnToStage()
{
}

bool
DisplayObject::CanCull() const
{
	return true;
}

bool
DisplayObject::CanHitTest() const
{
	return true;
}

void
DisplayObject::InitProxy( lua_State* L )
{
	if ( ! fProxy )
	{
		fProxy = new LuaProxy( L, *this, ProxyVTable(), "DisplayObject" );
		// The extensions may have been created before the proxy; their delegate is attached here
		// in that case, and in InitializeExtensions when the proxy came first.
		if ( fExtensions && sExtensionsHooks && sExtensionsHooks->proxyTable )
		{
			fProxy->SetExtensionDelegate( sExtensionsHooks->proxyTable( fExtensions ) );
		}
	}

	// The location is taken on each call, even when the proxy exists already, and replaces the
	// earlier one. If luaL_where has no position to give, or the copy cannot be allocated, the
	// earlier one stays.
	luaL_where( L, 1 );
	size_t length = 0;
	const char* where = lua_tolstring( L, -1, &length );
	if ( where && length > 0 )
	{
		char* copy = CopyString( where );
		if ( copy )
		{
			free( fCreationLocation );
			fCreationLocation = copy;
		}
	}
	lua_pop( L, 1 );
}

LuaProxy*
DisplayObject::GetProxy() const
{
	return fProxy;
}

void
DisplayObject::ReleaseProxy()
{
	fProxy = nullptr;
}

void
DisplayObject::AddedToParent( lua_State*, GroupObject* )
{
}

void
DisplayObject::RemovedFromParent( lua_State*, GroupObject* )
{
}

void
DisplayObject::OnMessage( uintptr_t, uintptr_t, uintptr_t )
{
}

const LuaProxyVTable&
DisplayObject::ProxyVTable() const
{
	return GetProxyVTable( kDisplayObjectProxy );
}

GroupObject*
DisplayObject::AsGroupObject()
{
	return nullptr;
}

const GroupObject*
DisplayObject::AsGroupObject() const
{
	return nullptr;
}

void
DisplayObject::DidSetMask( BitmapMask*, Uniform* )
{
}

void
DisplayObject::WillDraw( Renderer& ) const
{
}

void
DisplayObject::DidDraw( Renderer& ) const
{
}

void
DisplayObject::SetSelfBounds( float width, float height )
{
	// Reaches the wanted size by scaling, one axis at a time: bounds 50 wide and a width of 100
	// give a factor of 2. Negative and zero sizes leave their axis alone, and so do bounds that
	// are empty or narrower than kEpsilon, which would otherwise lead to a division by zero or by
	// almost nothing.
	if ( width > 0.0f )
	{
		Rect r;
		GetSelfBounds( r );
		float current = r.IsEmpty() ? 0.0f : r.Width();
		if ( ! ( width < kEpsilon || current < kEpsilon ) )
		{
			Scale( width / current, 1.0f, false );
		}
	}
	if ( height > 0.0f )
	{
		Rect r;
		GetSelfBounds( r );
		float current = r.IsEmpty() ? 0.0f : r.Height();
		if ( ! ( height < kEpsilon || current < kEpsilon ) )
		{
			Scale( 1.0f, height / current, false );
		}
	}
}

bool
DisplayObject::ShouldOffsetWithAnchor() const
{
	return ! ( IsNearZero( fAnchorOffsetX ) && IsNearZero( fAnchorOffsetY ) );
}

void
DisplayObject::SetV1Compatibility( bool newValue )
{
	// The flag is kept twice, as a property and inside fTransform, and either one being different
	// counts as a change.
	bool changed = ( newValue != IsV1Compatibility() ) || ( newValue != fTransform.IsV1Compatibility() );
	SetProperty( kIsV1Compatibility, newValue );
	fTransform.SetV1Compatibility( newValue );
	if ( changed )
	{
		// The compatibility bit changes how the anchor enters the cached local matrix.
		fTransform.Invalidate();
		Invalidate( kStageTransformFlag );
	}
}

// ----------------------------------------------------------------------------
// Invalidation
// ----------------------------------------------------------------------------

void
DisplayObject::Invalidate( U16 bits )
{
	// Without a mask there are no mask values to rebuild, so that bit is dropped. The others are
	// added to the flags already set; they are cleared by the steps that rebuild the values.
	if ( ! fMask ) { bits &= ~kMaskFlag; }
	fDirtyFlags |= bits;

	if ( bits & ( kGeometryFlag | kStageTransformFlag | kStageBoundsFlag ) )
	{
		InvalidateStageBounds();
	}
	if ( bits & kGeometryFlag )
	{
		// The cached local matrix includes the anchor offset, which is worked out from the bounds,
		// so a change of geometry makes it stale too.
		fTransform.Invalidate();
	}
	InvalidateScene();
}

void
DisplayObject::InvalidateStageBounds()
{
	// The object's own flag is set even without a stage. With one, the parents are marked as well,
	// since their bounds can depend on this object. The walk ends before the stage, or at a
	// render-target root once that root has been marked.
	fDirtyFlags |= kStageBoundsFlag;

	StageObject* stage = GetStage();
	if ( ! stage || IsRenderTargetRoot() ) { return; }

	for ( GroupObject* p = fParent; p; p = p->GetParent() )
	{
		if ( static_cast< DisplayObject* >( stage ) == p ) { break; } // not the stage itself
		if ( p->IsDirty( kStageBoundsFlag ) ) { break; } // the rest is marked already
		p->fDirtyFlags |= kStageBoundsFlag;
		if ( p->IsRenderTargetRoot() ) { break; }
	}
}

void
DisplayObject::InvalidateScene()
{
	StageObject* stage = GetStage();
	if ( stage ) { stage->InvalidateSceneOfStage(); }
}

// ----------------------------------------------------------------------------
// Properties
// ----------------------------------------------------------------------------

bool
DisplayObject::Renders() const
{
	// A hit-testable object counts as rendering even when it is hidden or its alpha is 0, so
	// UpdateTransform goes on keeping its stage matrix current.
	return IsProperty( kIsHitTestable ) || ( IsProperty( kIsVisible ) && 0 != fAlpha );
}

void
DisplayObject::SetProperty( U16 mask, bool on )
{
	if ( on ) { fProperties |= mask; } else { fProperties &= ~mask; }
}

void
DisplayObject::SetVisible( bool newValue )
{
	if ( newValue == IsVisible() ) { return; }
	SetProperty( kIsVisible, newValue );
	InvalidateStageBounds();
	InvalidateScene();
}

void
DisplayObject::SetHitTestMasked( bool newValue )
{
	if ( newValue == IsHitTestMasked() ) { return; }
	SetProperty( kIsHitTestMasked, newValue );
	// The setting affects the bounds through GetMaskedSelfBounds, and there it matters just while
	// a mask is set.
	if ( fMask )
	{
		InvalidateStageBounds();
		InvalidateScene();
	}
}

void
DisplayObject::SetAnchorChildren( bool newValue )
{
	SetProperty( kIsAnchorChildren, newValue );

	// The anchor offset is part of the cached local matrix, which must be rebuilt either way.
	fTransform.Invalidate();
	StageObject* stage = GetStage();
	bool trimCorrected = stage && stage->GetDisplay().GetDefaults().IsImageSheetFrameTrimCorrected();
	Invalidate( trimCorrected ? (U16)kAnchorRequest : (U16)kStageTransformFlag );
}

void
DisplayObject::SetUpdatingFromPhysics( bool newValue )
{
	SetProperty( kIsUpdatingFromPhysics, newValue );
}

void
DisplayObject::SetAlpha( U8 newValue )
{
	if ( newValue == fAlpha ) { return; }
	bool wasZero = ( 0 == fAlpha );
	fAlpha = newValue;
	// Alpha affects the bounds when it crosses zero, because zero decides whether the object takes
	// part at all. Going from 255 to 128 marks the colour alone; going from 128 to 0 marks the
	// bounds too.
	if ( wasZero != ( 0 == newValue ) )
	{
		InvalidateStageBounds();
	}
	fDirtyFlags |= kColorFlag;
	InvalidateScene();
}

void
DisplayObject::UpdateEffectiveAlpha( U8 parentAlpha )
{
	// The product of the object's alpha and its parent's is kept, so the colour is marked stale
	// when the visible result changes, even if the object's own alpha did not.
	U8 e = RGBA::Multiply( fAlpha, parentAlpha );
	if ( e != fEffectiveAlpha )
	{
		fDirtyFlags |= kColorFlag;
		InvalidateScene();
		fEffectiveAlpha = e;
	}
}

void
DisplayObject::SetHasListener( U8 mask, bool on )
{
	if ( on ) { fListenerMask |= mask; } else { fListenerMask &= ~mask; }
}

U8
DisplayObject::ListenerMaskForName( const char* name )
{
	if ( ! name ) { return 0; }
	static const struct { const char* name; U8 mask; } kListeners[] =
	{
		{ "touch", kTouchListener },
		{ "tap", kTapListener },
		{ "sprite", kSpriteListener },
		{ "mouse", kMouseListener },
		{ "finalize", kFinalizeListener }
	};
	for ( const auto& l : kListeners )
	{
		if ( 0 == strcmp( name, l.name ) ) { return l.mask; }
	}
	return 0;
}

// ----------------------------------------------------------------------------
// Anchors
// ----------------------------------------------------------------------------

bool
DisplayObject::ChangeAnchorOffset( float& offset, float value )
{
	// Anchors are stored as distances from the centre: anchor 0 is kept as -0.5, 0.5 as 0 and 1 as
	// 0.5. Changes smaller than kEpsilon are ignored and answer false.
	if ( std::fabs( value - offset ) < kEpsilon ) { return false; }
	offset = value;
	fTransform.Invalidate();
	Invalidate( kAnchorRequest );
	return true;
}

void
DisplayObject::SetAnchorX( float value )
{
	ChangeAnchorOffset( fAnchorOffsetX, value - 0.5f );
}

void
DisplayObject::SetAnchorY( float value )
{
	ChangeAnchorOffset( fAnchorOffsetY, value - 0.5f );
}

void
DisplayObject::SetReferencePoint( int index )
{
	SetProperty( kIsReferencePoint, true );
	// An index out of range falls back to the centre. Index 3, the top right, has the pair (1, 0)
	// and is stored as the offsets 0.5 and -0.5.
	if ( index < kReferenceTopLeft || index > kReferenceCenterLeft ) { index = kReferenceCenter; }
	ChangeAnchorOffset( fAnchorOffsetX, kReferencePoints[index][0] - 0.5f );
	ChangeAnchorOffset( fAnchorOffsetY, kReferencePoints[index][1] - 0.5f );
}

void
DisplayObject::ResetReferencePoint()
{
	ChangeAnchorOffset( fAnchorOffsetX, 0.0f );
	ChangeAnchorOffset( fAnchorOffsetY, 0.0f );
	SetProperty( kIsReferencePoint, false );
}

Vertex2
DisplayObject::GetAnchorOffset() const
{
	Vertex2 offset = { 0.0f, 0.0f };
	Rect r;
	GetSelfBoundsForAnchor( r );
	if ( r.NotEmpty() )
	{
		// The offset moves the anchor point of the bounds to the local origin. For bounds from -50
		// to 50 and an anchor X of 0 it is -(-50 + 0 * 100) = 50, which brings the left edge to 0.
		// Empty bounds give no offset.
		offset.x = -( r.xMin + GetAnchorX() * r.Width() );
		offset.y = -( r.yMin + GetAnchorY() * r.Height() );
	}
	return offset;
}

// ----------------------------------------------------------------------------
// Geometry
// ----------------------------------------------------------------------------

const char* const*
DisplayObject::GeometricPropertyKeys( U32& count )
{
	count = kNumGeometricKeys;
	return kGeometricKeys;
}

DisplayObject::GeometricProperty
DisplayObject::GeometricPropertyKindForName( const char* name )
{
	static const PerfectKeyHash sHash( nullptr, kGeometricKeys, kNumGeometricKeys );
	S32 index = sHash.Lookup( name );
	return ( index >= 0 && index < (S32)kNumGeometricKeys ) ? (GeometricProperty)index : kNumGeometricProperties;
}

float
DisplayObject::GetGeometricProperty( GeometricProperty kind )
{
	switch ( kind )
	{
		case kOriginX:
		case kOriginY:
		case kScaleX:
		case kScaleY:
		case kRotation:
			// The cast relies on the first five values of GeometricProperty having the same
			// numbers as those of Transform::Property. SetGeometricProperty and the mask setters
			// rely on it too.
			return fTransform.GetProperty( (Transform::Property)kind );
		case kWidth:
		case kHeight:
		{
			Rect r;
			// Width and height are measured in the object's own space, before its scale and
			// rotation; the stage sizes below are taken from the transformed bounds.
			GetSelfBounds( r );
			if ( r.IsEmpty() ) { return 0.0f; }
			return kWidth == kind ? r.Width() : r.Height();
		}
		case kStageWidth:
		case kStageHeight:
		{
			const Rect& r = GetStageBounds();
			if ( r.IsEmpty() ) { return 0.0f; }
			return kStageWidth == kind ? r.Width() : r.Height();
		}
		default:
			return 0.0f;
	}
}

void
DisplayObject::SetGeometricProperty( GeometricProperty kind, float value )
{
	// Positions and rotations change by a difference; from a value that is not finite
	// (a game once set it so) no difference leads back, so the new value is set whole.
	if ( ( kOriginX == kind || kOriginY == kind || kRotation == kind )
		&& ! std::isfinite( fTransform.GetProperty( (Transform::Property)kind ) ) )
	{
		fTransform.SetProperty( (Transform::Property)kind, value );
		SyncBody( kRotation == kind );
		Invalidate( kRotation == kind ? kTransformRequest : kTranslateRequest );
		return;
	}
	switch ( kind )
	{
		case kOriginX:
		{
			float dx = value - fTransform.GetX();
			// Going through Translate also moves the physics body. Translate itself drops a
			// difference smaller than kEpsilon.
			if ( 0.0f != dx ) { Translate( dx, 0.0f ); }
			break;
		}
		case kOriginY:
		{
			float dy = value - fTransform.GetY();
			if ( 0.0f != dy ) { Translate( 0.0f, dy ); }
			break;
		}
		case kScaleX:
		case kScaleY:
			// A scale near zero is ignored and the old one stays. It would flatten the matrix,
			// which then has no inverse for ContentToLocal and GetMaskMatrix to use.
			if ( ! IsNearZero( value ) )
			{
				fTransform.SetProperty( (Transform::Property)kind, value );
				Invalidate( kTranslateRequest );
			}
			break;
		case kRotation:
		{
			float delta = value - fTransform.GetRotation();
			if ( 0.0f != delta ) { Rotate( delta ); }
			break;
		}
		case kWidth:
			// The -1 marks the axis to leave alone. Both the base SetSelfBounds and the
			// container's ignore a negative size.
			SetSelfBounds( value, -1.0f );
			break;
		case kHeight:
			SetSelfBounds( -1.0f, value );
			break;
		default:
			break;
	}
}

void
DisplayObject::ResetTransform()
{
	// The reset transform holds an identity matrix marked current; the local matrix must
	// still be rebuilt with the anchor offset.
	fTransform.Reset();
	fTransform.Invalidate();
	Invalidate( kTransformRequest );
}

void
DisplayObject::CopyTransform( const Transform& source )
{
	// The compatibility bit belongs to this object and not to the copied position, so it is saved
	// across the assignment and put back.
	bool v1 = fTransform.IsV1Compatibility();
	fTransform = source;
	fTransform.SetV1Compatibility( v1 );
	fTransform.Invalidate();
	Invalidate( kStageTransformFlag );
}

const Matrix&
DisplayObject::GetLocalMatrix()
{
	// The offsets are handed to fTransform, which caches the matrix it builds from them. Code that
	// changes an anchor, the bounds or a trim offset therefore has to call fTransform.Invalidate,
	// or the old matrix would be returned. A null pointer stands for no offset.
	Vertex2 anchor = { 0.0f, 0.0f };
	const Vertex2* anchorOffset = nullptr;
	if ( ShouldOffsetWithAnchor() )
	{
		anchor = GetAnchorOffset();
		anchorOffset = &anchor;
	}

	Vertex2 trim = { 0.0f, 0.0f };
	const Vertex2* trimOffset = nullptr;
	if ( GetTrimmedFrameOffsetForAnchor( trim.x, trim.y ) )
	{
		trimOffset = &trim;
	}
	return fTransform.GetMatrix( anchorOffset, trimOffset );
}

void
DisplayObject::GetMaskedSelfBounds( Rect& rect ) const
{
	GetSelfBounds( rect );
	// The mask narrows the bounds when it also limits hits; otherwise the whole of the object's
	// own bounds count.
	if ( fMask && IsHitTestMasked() )
	{
		Rect maskBounds;
		fMask->GetSelfBounds( maskBounds );
		rect.Intersect( maskBounds );
	}
}

void
DisplayObject::BuildStageBounds()
{
	// Uses fStageMatrix as it stands, so it belongs after UpdateTransform. GetStageBounds is the
	// one to call when the matrix may be out of date.
	if ( ! IsDirty( kStageBoundsFlag ) ) { return; }
	Rect r;
	GetMaskedSelfBounds( r );
	fStageMatrix.ApplyToRect( r );
	fStageBounds = r;
	fDirtyFlags &= ~kStageBoundsFlag;
}

const Rect&
DisplayObject::GetStageBounds()
{
	// Bounds are stale when they are marked so, or when the transform of this object or of an
	// ancestor has changed since. The search goes up through the first render-target root and no
	// further, because positions below it are relative to that root.
	bool stale = IsDirty( kStageBoundsFlag );
	if ( ! stale && ! IsRenderTargetRoot() )
	{
		stale = IsDirty( kStageTransformFlag );
		for ( GroupObject* p = fParent; p && ! stale; p = p->GetParent() )
		{
			stale = p->IsDirty( kStageTransformFlag );
			if ( p->IsRenderTargetRoot() ) { break; }
		}
	}
	if ( ! stale ) { return fStageBounds; }

	Rect r;
	GetMaskedSelfBounds( r );

	// Passes an ancestor's stale transform down to this object, so that the test below chooses the
	// path that does not trust fStageMatrix.
	PullStageTransformFlag();

	if ( IsDirty( kStageTransformFlag ) )
	{
		float dx, dy;
		if ( GetTrimmedFrameOffset( dx, dy, false ) ) { r.Translate( dx, dy ); }

		// Local matrices up to the first ancestor whose stage matrix is current.
		Matrix m( GetLocalMatrix() );
		if ( ! IsRenderTargetRoot() )
		{
			// Each step puts the parent's matrix in front of what has been gathered. With a stale
			// parent and a current grandparent, m becomes grandparent stage * parent local * own
			// local, and the walk ends there because a stage matrix already includes everything
			// above it.
			for ( GroupObject* p = fParent; p; p = p->GetParent() )
			{
				Matrix outer;
				if ( p->IsDirty( kStageTransformFlag ) )
				{
					outer = p->GetLocalMatrix();
					outer.Concat( m );
					m = outer;
					if ( p->IsRenderTargetRoot() ) { break; }
				}
				else
				{
					outer = p->fStageMatrix;
					outer.Concat( m );
					m = outer;
					break;
				}
			}
		}
		m.ApplyToRect( r );
	}
	else
	{
		fStageMatrix.ApplyToRect( r );
	}

	fStageBounds = r;
	// The transform flag is left set, since fStageMatrix has not been rebuilt. Until
	// UpdateTransform does that, the next call finds the bounds stale again and works them out
	// anew.
	fDirtyFlags &= ~kStageBoundsFlag;
	return fStageBounds;
}

void
DisplayObject::PullStageTransformFlag()
{
	// Top first, up to the first render-target root.
	if ( IsRenderTargetRoot() || ! fParent ) { return; }
	// The parent is brought up to date first, so a stale grandparent marks the parent, and the
	// parent then marks this object. In the other order a change two levels up would be missed.
	fParent->PullStageTransformFlag();
	if ( fParent->IsDirty( kStageTransformFlag ) && ! IsDirty( kStageTransformFlag ) )
	{
		Invalidate( kStageTransformFlag );
	}
}

void
DisplayObject::CullOffscreen( const Rect& screenBounds )
{
	if ( ! ( IsVisible() && 0 != fAlpha ) ) { return; }

	bool culled = IsOffScreen();
	// Empty screen bounds switch culling off: an object culled earlier is brought back and then
	// left alone.
	if ( screenBounds.IsEmpty() )
	{
		if ( culled )
		{
			WillReturnToStage();
			SetProperty( kIsOffScreen, false );
		}
		return;
	}

	bool onScreen = screenBounds.Intersects( GetStageBounds() );
	if ( ! onScreen && ! culled )
	{
		// The off-screen property is already set when DidLeaveStage runs, and still set when
		// WillReturnToStage runs. Both are called just when the state changes, not on each pass.
		SetProperty( kIsOffScreen, true );
		DidLeaveStage();
	}
	else if ( onScreen && culled )
	{
		WillReturnToStage();
		SetProperty( kIsOffScreen, false );
	}
}

void
DisplayObject::LocalToContent( Vertex2& p )
{
	// Applies the trim offset and then the local matrices from this object outwards, so it gives
	// the current position even when the stage matrices are stale. It ends at the first
	// render-target root, whose own matrix is still applied.
	float dx, dy;
	if ( GetTrimmedFrameOffset( dx, dy, false ) )
	{
		p.x += dx;
		p.y += dy;
	}
	GetLocalMatrix().ApplyToPoint( p );
	if ( IsRenderTargetRoot() ) { return; }
	for ( GroupObject* g = fParent; g; g = g->GetParent() )
	{
		g->GetLocalMatrix().ApplyToPoint( p );
		if ( g->IsRenderTargetRoot() ) { break; }
	}
}

void
DisplayObject::ContentToLocal( Vertex2& p )
{
	// m = the local matrices from the top (or the first render-target root) down to this.
	Matrix m( GetLocalMatrix() );
	if ( ! IsRenderTargetRoot() )
	{
		for ( GroupObject* g = fParent; g; g = g->GetParent() )
		{
			// The outer matrix has to stand in front, since the product applies this object's
			// matrix first. For one parent g the result is g local * own local, the order in which
			// LocalToContent applies them.
			Matrix outer( g->GetLocalMatrix() );
			outer.Concat( m );
			m = outer;
			if ( g->IsRenderTargetRoot() ) { break; }
		}
	}
	Matrix inverse;
	m.Invert( inverse );
	inverse.ApplyToPoint( p );

	// The trim offset was the first thing LocalToContent added, so it is the last thing taken away
	// here.
	float dx, dy;
	if ( GetTrimmedFrameOffset( dx, dy, false ) )
	{
		p.x -= dx;
		p.y -= dy;
	}
}

// ----------------------------------------------------------------------------
// Tree
// ----------------------------------------------------------------------------

void
DisplayObject::SetParent( GroupObject* parent )
{
	fParent = parent;
	GroupObject* group = AsGroupObject();
	if ( group )
	{
		// A group keeps its stage in a field, so it has to be told at once when it moves. A null
		// parent clears the field.
		group->SetStageField( parent ? parent->GetStage() : nullptr );
	}
	// By now fParent and the stage field are new, so this marks the new ancestors and tells the
	// new stage.
	Invalidate( kTransformRequest );
}

StageObject*
DisplayObject::GetStage() const
{
	const GroupObject* group = AsGroupObject();
	// A group that knows its stage ends the search; other objects ask their parent, and an object
	// without either has no stage.
	if ( group && group->GetStageField() ) { return group->GetStageField(); }
	return fParent ? fParent->GetStage() : nullptr;
}

Scene*
DisplayObject::GetScene() const
{
	StageObject* stage = GetStage();
	return stage ? &stage->GetScene() : nullptr;
}

void
DisplayObject::QueueRelease( CPUResource* resource )
{
	if ( ! resource ) { return; }
	Scene* scene = GetScene();
	if ( scene )
	{
		scene->QueueRelease( resource );
	}
	else
	{
		// Never drawn from a stage: nothing can still refer to it.
		delete resource;
	}
}

// Allocated on the first change only; later changes overwrite it in place.
struct DisplayObject::ChangeLocation
{
	int line;
	uint64_t serial; // the serial of the chunk name below
	char source[LUA_IDSIZE]; // as lua_Debug::short_src
};

namespace
{

// The short name of the Lua function that made the latest change, kept for the function
// so that further changes from the same function (the usual case: one loop moving many
// objects) find it without asking Lua to format it again. The function is held in the
// registry, so its address cannot be reused while it is cached; a userdata held there too
// forgets the cache when its state closes.
struct ChangeSourceCache
{
	// Part of the cache test, because a function address says nothing without its state: another
	// state may hold a different function at the same address.
	const void* registry; // the state's registry; null: nothing cached
	const void* function;
	uint64_t serial; // changes with the name cached; 0: none yet
	char source[LUA_IDSIZE];
};

// One cache for each thread, so no lock is needed around it.
thread_local ChangeSourceCache sChangeSource = { nullptr, nullptr, 0, { 0 } };

// Registry keys: the function named in the cache, and the state's closing guard.
char kChangeSourceFunctionKey;
char kChangeSourceGuardKey;
const char kChangeSourceGuardKind[] = "DisplayObject.changeSourceGuard";

int
ForgetChangeSource( lua_State* L )
{
	// Runs when the guard is collected. The guard holds its registry's address, and the cache is
	// cleared only if it still belongs to that state; a cache that has moved on to another state
	// is kept.
	const void* const* guarded = static_cast< const void* const* >( Lua::ToKind( L, 1, kChangeSourceGuardKind ) );
	if ( guarded && sChangeSource.registry == *guarded )
	{
		sChangeSource.registry = nullptr;
		sChangeSource.function = nullptr;
	}
	return 0;
}

// With the function at the top of the stack (popped): its short name, formatted only when
// it is not the cached function already.
const ChangeSourceCache&
ChangeSourceOf( lua_State* L )
{
	const void* registry = lua_topointer( L, LUA_REGISTRYINDEX );
	const void* function = lua_topointer( L, -1 );
	if ( function == sChangeSource.function && registry == sChangeSource.registry )
	{
		lua_pop( L, 1 );
		return sChangeSource;
	}

	// A state met for the first time (or again after another) gets its guard.
	bool guarded = registry == sChangeSource.registry;
	if ( ! guarded )
	{
		// Leaving a state and coming back to it must not add a second guard, so the registry is
		// asked before one is made.
		lua_pushlightuserdata( L, &kChangeSourceGuardKey );
		lua_rawget( L, LUA_REGISTRYINDEX );
		guarded = ! lua_isnil( L, -1 );
		lua_pop( L, 1 );
	}
	if ( ! guarded )
	{
		// The guard's value is the registry's address, to tell its state's cache from others.
		lua_pushlightuserdata( L, &kChangeSourceGuardKey );
		*static_cast< const void** >( Lua::NewUserdata( L, sizeof( void* ), kChangeSourceGuardKind ) ) = registry;
		lua_newtable( L );
		lua_pushcfunction( L, &ForgetChangeSource );
		lua_setfield( L, -2, "__gc" );
		lua_setmetatable( L, -2 );
		lua_rawset( L, LUA_REGISTRYINDEX );
	}

	// Storing the function under this key replaces the one held before, which can then be
	// collected. lua_pushvalue copies the function from below the key, so it stays on the stack
	// for lua_getinfo to take.
	lua_pushlightuserdata( L, &kChangeSourceFunctionKey );
	lua_pushvalue( L, -2 );
	lua_rawset( L, LUA_REGISTRYINDEX );
	lua_Debug ar;
	lua_getinfo( L, ">S", &ar ); // pops the function
	// Two functions from one file share a short name, so moving between them keeps the serial and
	// objects that already hold that name need no new copy. A change of state counts as a new
	// name, even when the text is equal.
	const bool sameName = registry == sChangeSource.registry && 0 == strcmp( sChangeSource.source, ar.short_src );
	sChangeSource.registry = registry;
	sChangeSource.function = function;
	if ( ! sameName )
	{
		++sChangeSource.serial;
		static_assert( sizeof( ar.short_src ) == sizeof( sChangeSource.source ), "short_src size" );
		memcpy( sChangeSource.source, ar.short_src, sizeof( sChangeSource.source ) );
	}
	return sChangeSource;
}

} // namespace

void
DisplayObject::NoteLastChange( lua_State* L )
{
	lua_Debug ar;
	// Level 1 is the function that called the running C function. The "f" option leaves that
	// function on the stack, so each path from here has to take it off: the early returns pop it,
	// and otherwise ChangeSourceOf does.
	if ( ! lua_getstack( L, 1, &ar ) || ! lua_getinfo( L, "fl", &ar ) ) { return; }
	// A caller that is a C function, or has no line information, gives -1; the location noted
	// before is then kept.
	if ( ar.currentline <= 0 )
	{
		lua_pop( L, 1 );
		return;
	}
	if ( ! fLastChange )
	{
		fLastChange = static_cast< ChangeLocation* >( malloc( sizeof( ChangeLocation ) ) );
		if ( ! fLastChange )
		{
			lua_pop( L, 1 );
			return;
		}
		// The cache's serial is at least 1 once it holds a name, so 0 cannot match and the first
		// change copies the name.
		fLastChange->serial = 0;
	}
	const ChangeSourceCache& source = ChangeSourceOf( L );
	fLastChange->line = ar.currentline;
	// With an unchanged name the line number alone is written. A loop moving many objects thus
	// copies the name once for each object and then stores just an integer.
	if ( fLastChange->serial != source.serial )
	{
		memcpy( fLastChange->source, source.source, sizeof( fLastChange->source ) );
		fLastChange->serial = source.serial;
	}
}

void
DisplayObject::PushLastChangeLocation( lua_State* L ) const
{
	if ( fLastChange )
	{
		// The text luaL_where gives for that position.
		lua_pushfstring( L, "%s:%d: ", fLastChange->source, fLastChange->line );
	}
	else
	{
		lua_pushnil( L );
	}
}

// ----------------------------------------------------------------------------
// Lua
// ----------------------------------------------------------------------------

int
DisplayObject::DispatchEvent( lua_State* L, const MEvent& event, int nresults )
{
	if ( ! fProxy ) { return 0; }

	fProxy->PushTable( L ); // t
	int table = lua_gettop( L );
	lua_getfield( L, table, "dispatchEvent" ); // t f
	lua_pushvalue( L, table ); // t f t
	lua_remove( L, table ); // f t
	// The call needs exactly one event value. Nothing pushed becomes nil, and extra values are
	// popped until the first one is left.
	int pushed = event.Push( L ); // f t e
	if ( pushed < 1 ) { lua_pushnil( L ); }
	else if ( pushed > 1 ) { lua_pop( L, pushed - 1 ); }
	if ( lua_istable( L, -1 ) )
	{
		// The object's own table lies just below the event and becomes its target field.
		lua_pushvalue( L, -2 );
		lua_setfield( L, -2, "target" );
	}
	lua_pushboolean( L, 1 ); // each listener called by itself
	return LuaContext::DoCall( L, 3, nresults );
}

bool
DisplayObject::DispatchEventHandled( lua_State* L, const MEvent& event )
{
	// Tested here as well, because DispatchEvent answers 0 without a proxy. That would look like a
	// successful call, and the two results read below would not be on the stack.
	if ( ! fProxy ) { return false; }
	// Two results: whether a listener answered true, and whether one failed.
	int status = DispatchEvent( L, event, 2 );
	// A failed call leaves one error value in place of the two results. It counts as handled, as
	// does a listener that failed by itself.
	if ( 0 != status )
	{
		lua_pop( L, 1 );
		return true;
	}
	bool handled = lua_toboolean( L, -2 ) || lua_toboolean( L, -1 );
	lua_pop( L, 2 );
	return handled;
}

void
DisplayObject::AddEventListener( lua_State* L, int index, const char* name )
{
	if ( ! fProxy || ! name || ! Lua::IsListener( L, index, name ) ) { return; }
	// The pushes below would shift an index counted from the top, so it is made absolute first.
	index = Lua::Normalize( L, index );
	fProxy->PushTable( L );
	lua_getfield( L, -1, "addEventListener" );
	lua_insert( L, -2 ); // f t
	lua_pushstring( L, name );
	lua_pushvalue( L, index );
	LuaContext::DoCall( L, 3, 0 );
}

// ----------------------------------------------------------------------------
// Mask
// ----------------------------------------------------------------------------

void
DisplayObject::SetMask( Rtt_Allocator* allocator, BitmapMask* mask )
{
	// Setting the same mask again must end here, because the mask belongs to this object and the
	// next step deletes the old one.
	if ( mask == fMask ) { return; }

	delete fMask;
	fMask = mask;
	if ( ! mask )
	{
		if ( fMaskUniform )
		{
			QueueRelease( fMaskUniform );
			fMaskUniform = nullptr;
		}
	}
	else if ( ! fMaskUniform )
	{
		// The uniform is kept when one mask replaces another, and given up when the mask is
		// removed.
		fMaskUniform = new Uniform( allocator, Uniform::kMat3 );
	}
	DidSetMask( fMask, fMaskUniform );
	Invalidate( kMaskRequest );
}

void
DisplayObject::SetMaskGeometricProperty( GeometricProperty kind, float value )
{
	// The mask has an origin, a scale and a rotation, but its width and height cannot be set here;
	// a kind outside that range is ignored.
	if ( ! fMask || kind < kOriginX || kind > kRotation ) { return; }
	Transform& t = fMask->GetTransform();
	if ( t.GetProperty( (Transform::Property)kind ) != value )
	{
		t.SetProperty( (Transform::Property)kind, value );
		Invalidate( kMaskRequest );
	}
}

float
DisplayObject::GetMaskGeometricProperty( GeometricProperty kind ) const
{
	if ( ! fMask || kind < kOriginX || kind > kRotation ) { return 0.0f; }
	return fMask->GetTransform().GetProperty( (Transform::Property)kind );
}

void
DisplayObject::GetMaskMatrix( Matrix& out, const Matrix& source, const BitmapMask& mask )
{
	// Builds the matrix from source's target space to mask texture coordinates, by inverting the
	// mask's placement and then fitting its size to 0..1. For a mask 64 wide, x = -32 gives (-32 +
	// 32) / 64 = 0, the centre gives 0.5 and x = 32 gives 1.
	float w, h;
	mask.GetSize( w, h );
	if ( ! ( std::isfinite( w ) && std::isfinite( h ) && w >= kEpsilon && h >= kEpsilon ) )
	{
		// A mask without area shows nothing: every point lands outside its texture.
		out.Set( 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, -1.0f );
		return;
	}

	Matrix m( source );
	Transform maskTransform( mask.GetTransform() ); // GetMatrix caches: work on a copy
	m.Concat( maskTransform.GetMatrix() );
	m.Invert( out );
	out.Translate( 0.5f * w, 0.5f * h );
	out.Scale( 1.0f / w, 1.0f / h );
}

void
DisplayObject::UpdateMaskUniform( Uniform& uniform, const Matrix& source, const BitmapMask& mask )
{
	Matrix m;
	GetMaskMatrix( m, source, mask );
	float values[9];
	m.ToMatrix3( values );
	uniform.SetValues( values );
}

// ----------------------------------------------------------------------------
// Physics
// ----------------------------------------------------------------------------

bool
DisplayObject::InitializeExtensions()
{
	// Calling this again keeps the extensions that exist and answers true. Without a create hook,
	// or when the hook gives null, the answer is false.
	if ( ! fExtensions && sExtensionsHooks && sExtensionsHooks->create )
	{
		fExtensions = sExtensionsHooks->create( *this );
		if ( fExtensions && fProxy && sExtensionsHooks->proxyTable )
		{
			fProxy->SetExtensionDelegate( sExtensionsHooks->proxyTable( fExtensions ) );
		}
	}
	return nullptr != fExtensions;
}

void
DisplayObject::RemoveExtensions()
{
	if ( ! fExtensions ) { return; }
	DisplayObjectExtensions* extensions = fExtensions;
	// The field is cleared and the proxy's delegate taken off before the destroy hook runs, so
	// neither leads to the extensions while they are being destroyed.
	fExtensions = nullptr;
	if ( fProxy ) { fProxy->SetExtensionDelegate( nullptr ); }
	if ( sExtensionsHooks && sExtensionsHooks->destroy ) { sExtensionsHooks->destroy( extensions ); }
}

void
DisplayObject::SyncBody( bool rotate )
{
	// The kIsUpdatingFromPhysics test keeps a move that came from physics from being sent back to
	// the body. Without a stage the body is not synchronised either.
	if ( fExtensions && ! IsProperty( kIsUpdatingFromPhysics ) && GetStage()
		&& sExtensionsHooks && sExtensionsHooks->syncBody )
	{
		sExtensionsHooks->syncBody( *fExtensions, *this, rotate );
	}
}

} // namespace Rtt
