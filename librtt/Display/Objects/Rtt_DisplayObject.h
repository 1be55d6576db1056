// The base of everything in the display tree: shapes, images, lines, text, sprites,
// snapshots, emitters, native widgets, groups, containers and the stage.
//
// An object keeps its transform, its cached object-to-stage matrix and stage bounds, its
// alpha, visibility and hit-test switches, its anchor, an optional mask, its Lua proxy and
// its physics extensions. Changes never redraw at once: they set dirty bits, and the
// per-frame walk of the stage (UpdateTransform, then Prepare, then Draw) does only the
// work the bits name.
//
// The virtual operations are declared in the order of the display-object operation table;
// plug-in display objects override them by that order (method ids in the comments).
#ifndef _Rtt_DisplayObject_H__
#define _Rtt_DisplayObject_H__

#include "Core/Rtt_Rect.h"
#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"
#include "Display/Rtt_Matrix.h"
#include "Display/Rtt_Transform.h"
#include "Lua/Rtt_MLuaProxyable.h"

#include <cstdint>

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class BitmapMask;
class CPUResource;
class Display;
class DisplayObjectExtensions;
class GroupObject;
struct GroupLeaf;
class LuaProxy;
class LuaProxyVTable;
class MEvent;
class Renderer;
class Scene;
class StageObject;
class Uniform;

class DisplayObject : public MLuaProxyable
{
	public:
		// Bits of the dirty word: work pending for the next frame.
		enum DirtyFlag
		{
			kGeometryFlag = 0x0001, // vertices must be transformed to stage space again
			kPaintFlag = 0x0002, // the paint's render data (shape kinds)
			kColorFlag = 0x0004, // alpha or tint changed
			kStageTransformFlag = 0x0008, // the object-to-stage matrix is out of date
			kProgramFlag = 0x0010, // shader program data (shape kinds)
			kProgramDataFlag = 0x0020, // further per-kind data (shape kinds)
			kMaskFlag = 0x0040, // the mask's uniform; only ever set while a mask exists
			kStageBoundsFlag = 0x0080, // the cached stage bounds are out of date
			kContentsFlag = 0x0100, // further per-kind data (shape kinds)

			kInitialDirtyFlags = 0x001F,
			// The "prepared" test of the draw operations: every bit but the stage bounds.
			kPreparedMask = 0x017F,
			// Requests made by the operations of this class.
			kTranslateRequest = kGeometryFlag | kStageTransformFlag | kMaskFlag, // 0x0049
			kTransformRequest = kGeometryFlag | kStageTransformFlag | kStageBoundsFlag, // 0x0089
			kAnchorRequest = kStageTransformFlag | kStageBoundsFlag, // 0x0088
			kMaskRequest = kMaskFlag | kStageBoundsFlag // 0x00C0
		};

		// Bits of the property word.
		enum PropertyFlag
		{
			kIsVisible = 0x0001,
			kIsHitTestable = 0x0002, // hit-tested and updated even when invisible
			kIsHeldByDispatch = 0x0004, // an ongoing hit-test dispatch refers to it
			kIsForceDraw = 0x0008, // drawn even when invisible or transparent
			kIsHitTestMasked = 0x0010, // the mask clips bounds and hit tests
			kIsOffScreen = 0x0020, // culled
			kIsUpdatingFromPhysics = 0x0040, // moves are not pushed back to the body
			kIsV1Compatibility = 0x0080,
			kIsReferencePoint = 0x0100, // the anchor came from a legacy reference point
			kIsAnchorChildren = 0x0200, // groups offset their children by the anchor
			kIsRenderTargetRoot = 0x0400, // upward invalidation and matrix walks stop here
			kIsRestricted = 0x0800,
			kSkipsCulling = 0x1000,
			kSkipsHitTesting = 0x2000,
			kIsFinalizing = 0x4000, // its finalization (on an orphanage: a collection) is under way

			kInitialProperties = kIsVisible | kIsHitTestMasked // 0x0011
		};

		// Bits of the listener mask.
		enum ListenerFlag
		{
			kTouchListener = 0x01,
			kTapListener = 0x02,
			kSpriteListener = 0x04,
			kMouseListener = 0x08,
			kFinalizeListener = 0x10
		};

		// Geometric property kinds; kNumGeometricProperties means none.
		enum GeometricProperty
		{
			kOriginX = 0,
			kOriginY,
			kScaleX,
			kScaleY,
			kRotation,
			kWidth,
			kHeight,
			kStageWidth,
			kStageHeight,

			kNumGeometricProperties
		};

		// Legacy reference points (1..8; anything else is the centre).
		enum ReferencePoint
		{
			kReferenceCenter = 0,
			kReferenceTopLeft,
			kReferenceTopCenter,
			kReferenceTopRight,
			kReferenceCenterRight,
			kReferenceBottomRight,
			kReferenceBottomCenter,
			kReferenceBottomLeft,
			kReferenceCenterLeft
		};

		// Change tests of floats use this tolerance (2^-23).
		static constexpr float kEpsilon = 1.1920929e-7f;

	public:
		// The physics extensions are made and kept by the physics library; the display
		// objects reach them only through these hooks. A null create leaves objects without
		// extensions.
		struct ExtensionsHooks
		{
			// A new extensions record for owner (null when none can be made).
			DisplayObjectExtensions* ( *create )( DisplayObject& owner );
			void ( *destroy )( DisplayObjectExtensions* extensions );
			// The property table the proxy consults for the extensions' keys.
			const LuaProxyVTable* ( *proxyTable )( DisplayObjectExtensions* extensions );
			// Moves the body (if any) to the object's position and, with rotate, its angle
			// (degrees in the transform), when the physics world is not stepping.
			void ( *syncBody )( DisplayObjectExtensions& extensions, DisplayObject& owner, bool rotate );
		};
		static void SetExtensionsHooks( const ExtensionsHooks* hooks );

		// The property tables of the engine kinds come from the Lua library. Until one is
		// set for a kind, proxies of that kind answer no key of their own.
		enum ProxyKind
		{
			kDisplayObjectProxy = 0,
			kGroupObjectProxy,
			kStageObjectProxy,

			kNumProxyKinds
		};
		static void SetProxyVTable( ProxyKind kind, const LuaProxyVTable* table );
		static const LuaProxyVTable& GetProxyVTable( ProxyKind kind );

	public:
		DisplayObject();
		~DisplayObject() override;

		DisplayObject( const DisplayObject& ) = delete;
		DisplayObject& operator=( const DisplayObject& ) = delete;

	public:
		// --- The display-object operation table (plug-in method ids in brackets) ---

		// Recomputes the stage matrix from the parent's when it is out of date and the
		// object renders; answers whether it did. [20]
		virtual bool UpdateTransform( const Matrix& parentToStage );
		// Brings the mask uniform up to date. [15]
		virtual void Prepare( const Display& display );
		// Moves the object (and its physics body). [19]
		virtual void Translate( float dx, float dy );
		// [1]
		virtual void Draw( Renderer& renderer ) const = 0;
		// Bounds in the object's own space. [11]
		virtual void GetSelfBounds( Rect& rect ) const = 0;
		// The bounds the anchor refers to; the base answers GetSelfBounds. [12]
		virtual void GetSelfBoundsForAnchor( Rect& rect ) const;
		// Dispatches "finalize" (when listened for) and cuts the Lua proxy loose. [7]
		virtual void FinalizeSelf( lua_State* L );
		// The offset of a trimmed image-sheet frame; the base has none.
		virtual bool GetTrimmedFrameOffset( float& dx, float& dy, bool force = false ) const;
		virtual bool GetTrimmedFrameOffsetForAnchor( float& dx, float& dy ) const;
		// Point in content coordinates; the base is never hit. [13]
		virtual bool HitTest( float contentX, float contentY );
		// The new stage matrix, which the object may change. [10]
		virtual void DidUpdateTransform( Matrix& stageMatrix );
		// isNewValue: the scale becomes (sx, sy); otherwise it is multiplied. [18]
		virtual void Scale( float sx, float sy, bool isNewValue );
		// [17]
		virtual void Rotate( float deltaDegrees );
		// Culled, or removed from its group. [9]
		virtual void DidLeaveStage();
		// No longer culled, or back from the orphanage. [21]
		virtual void WillReturnToStage();
		// [2]
		virtual bool CanCull() const;
		// [3]
		virtual bool CanHitTest() const;
		// MLuaProxyable
		void InitProxy( lua_State* L ) override;
		LuaProxy* GetProxy() const override;
		void ReleaseProxy() override;
		// Called once by the display constructors after the first insertion. [8]
		virtual void AddedToParent( lua_State* L, GroupObject* parent );
		// Called by the Lua removal, after the object left parent. [16]
		virtual void RemovedFromParent( lua_State* L, GroupObject* parent );
		// Messages from plug-ins. [4]
		virtual void OnMessage( uintptr_t a, uintptr_t b, uintptr_t c );
		// The property table of the object's Lua proxy.
		virtual const LuaProxyVTable& ProxyVTable() const;
		// Groups, containers and stages answer themselves.
		virtual GroupObject* AsGroupObject();
		virtual const GroupObject* AsGroupObject() const;
		virtual void DidSetMask( BitmapMask* mask, Uniform* uniform );
		virtual void WillDraw( Renderer& renderer ) const;
		virtual void DidDraw( Renderer& renderer ) const;
		// Scales the object so that its self bounds get this size; values <= 0 leave that
		// axis alone.
		virtual void SetSelfBounds( float width, float height );
		virtual bool ShouldOffsetWithAnchor() const;
		virtual void SetV1Compatibility( bool newValue );

	public:
		// --- Invalidation ---

		// Sets dirty bits; stage-bounds work also marks the ancestors; invalidates the scene.
		void Invalidate( U16 bits );
		// Marks the stage bounds of the object and its ancestors (no scene invalidation).
		void InvalidateStageBounds();
		void InvalidateScene();

		U16 GetDirtyFlags() const { return fDirtyFlags; }
		bool IsDirty( U16 mask ) const { return 0 != ( fDirtyFlags & mask ); }
		// Clears dirty bits without further effect (the walks use it).
		void ClearDirty( U16 mask ) { fDirtyFlags &= ~mask; }

	public:
		// --- Properties ---

		U16 GetProperties() const { return fProperties; }
		bool IsProperty( U16 mask ) const { return 0 != ( fProperties & mask ); }
		// Sets or clears bits with no further effect.
		void SetProperty( U16 mask, bool on );

		bool IsVisible() const { return IsProperty( kIsVisible ); }
		bool IsHitTestable() const { return IsProperty( kIsHitTestable ); }
		bool IsHitTestMasked() const { return IsProperty( kIsHitTestMasked ); }
		bool IsOffScreen() const { return IsProperty( kIsOffScreen ); }
		bool IsRenderTargetRoot() const { return IsProperty( kIsRenderTargetRoot ); }
		bool IsV1Compatibility() const { return IsProperty( kIsV1Compatibility ); }
		bool IsAnchorChildren() const { return IsProperty( kIsAnchorChildren ); }
		// Hit-testable, or visible with a non-zero alpha.
		bool Renders() const;

		void SetVisible( bool newValue );
		void SetHitTestMasked( bool newValue );
		void SetAnchorChildren( bool newValue );
		void SetUpdatingFromPhysics( bool newValue );

		U8 GetAlpha() const { return fAlpha; }
		void SetAlpha( U8 newValue );
		U8 GetEffectiveAlpha() const { return fEffectiveAlpha; }
		// Combines the object's alpha with the parent's effective alpha.
		void UpdateEffectiveAlpha( U8 parentAlpha );

		U8 GetListenerMask() const { return fListenerMask; }
		void SetHasListener( U8 mask, bool on );
		// The listener bit of an event name (0 for any other name and for null).
		static U8 ListenerMaskForName( const char* name );

		// --- Anchors ---

		float GetAnchorX() const { return fAnchorOffsetX + 0.5f; }
		float GetAnchorY() const { return fAnchorOffsetY + 0.5f; }
		void SetAnchorX( float value );
		void SetAnchorY( float value );
		void SetReferencePoint( int index );
		void ResetReferencePoint();
		// The translation the anchor adds to the local matrix ((0, 0) for empty bounds).
		Vertex2 GetAnchorOffset() const;

		// --- Geometry ---

		float GetGeometricProperty( GeometricProperty kind );
		void SetGeometricProperty( GeometricProperty kind, float value );
		// The kind of a property name; kNumGeometricProperties for any other name.
		static GeometricProperty GeometricPropertyKindForName( const char* name );
		// The key list of the geometric properties ("xOrigin#", ... "stageHeight#").
		static const char* const* GeometricPropertyKeys( U32& count );

		const Transform& GetTransform() const { return fTransform; }
		void ResetTransform();
		// Copies another transform; its cached matrix must be rebuilt.
		void CopyTransform( const Transform& source );

		// The local matrix, with the anchor and trim offsets.
		const Matrix& GetLocalMatrix();
		const Matrix& GetStageMatrix() const { return fStageMatrix; }

		// The stage bounds, recomputed when out of date.
		const Rect& GetStageBounds();
		// The cached stage bounds, rebuilt from the stage matrix when marked out of date.
		void BuildStageBounds();
		// Marks the object culled or not against the screen bounds (empty: no culling).
		void CullOffscreen( const Rect& screenBounds );

		void LocalToContent( Vertex2& p );
		void ContentToLocal( Vertex2& p );

		// --- Tree ---

		GroupObject* GetParent() const { return fParent; }
		// Stores the parent (a group also takes the parent's stage), then marks the
		// transform and stage bounds out of date.
		void SetParent( GroupObject* parent );
		StageObject* GetStage() const;
		// The scene of the object's stage, or null.
		Scene* GetScene() const;

		uintptr_t GetFocusId() const { return fFocusId; }
		void SetFocusId( uintptr_t id ) { fFocusId = id; }

		// Hands a render resource to the scene for release after the renderer is done with
		// it; deletes it at once when the object has no stage.
		void QueueRelease( CPUResource* resource );

		const char* GetTypeName() const { return fTypeName; }
		void SetTypeName( const char* name ) { fTypeName = name; }

		const char* GetCreationLocation() const { return fCreationLocation; }
		// Notes the Lua code at stack level 1 as the last to change the object: its chunk's
		// short name and line. The name is formatted only when the function differs from
		// the one of the previous change (of any object). Code without line information
		// leaves the old location.
		void NoteLastChange( lua_State* L );
		// Pushes the last change's location as "chunk:line: ", or nil when there is none.
		void PushLastChangeLocation( lua_State* L ) const;

		// --- Lua ---

		// Calls the proxy's dispatchEvent with the event (its "target" set to the proxy
		// table); leaves nresults results (or the error) on the stack and answers the Lua
		// status. Without a proxy answers 0 and pushes nothing.
		int DispatchEvent( lua_State* L, const MEvent& event, int nresults = 1 );
		// DispatchEvent; true when the call or one of the listeners failed or a listener
		// answered true. Pops the results.
		bool DispatchEventHandled( lua_State* L, const MEvent& event );
		// Registers the value at index as a listener of name when it is one.
		void AddEventListener( lua_State* L, int index, const char* name );

		// --- Mask ---

		BitmapMask* GetMask() const { return fMask; }
		Uniform* GetMaskUniform() const { return fMaskUniform; }
		// Takes ownership of mask (null removes the current one).
		void SetMask( Rtt_Allocator* allocator, BitmapMask* mask );
		void SetMaskGeometricProperty( GeometricProperty kind, float value );
		float GetMaskGeometricProperty( GeometricProperty kind ) const;
		// The matrix that maps points of the space source maps to onto the mask's texture
		// coordinates 0..1. A mask of zero size maps every point to (-1, -1), outside the
		// mask, so that nothing shows through it; the result is always finite.
		static void GetMaskMatrix( Matrix& out, const Matrix& source, const BitmapMask& mask );
		// Writes GetMaskMatrix into the uniform as a 3 x 3 column-major matrix.
		static void UpdateMaskUniform( Uniform& uniform, const Matrix& source, const BitmapMask& mask );

		// --- Physics ---

		DisplayObjectExtensions* GetExtensions() const { return fExtensions; }
		bool InitializeExtensions();
		void RemoveExtensions();

	protected:
		Transform& GetWritableTransform() { return fTransform; }

	private:
		// Sets the anchor offset component when it changes; answers whether it did.
		bool ChangeAnchorOffset( float& offset, float value );
		// Self bounds, clipped by the mask when it clips hit tests.
		void GetMaskedSelfBounds( Rect& rect ) const;
		// Sets the stage-matrix bit when an ancestor (up to the first render-target root)
		// has it.
		void PullStageTransformFlag();
		// The physics extensions move the body with the object.
		void SyncBody( bool rotate );

	private:
		// The leaf of the parent's list that holds the child (null while no group lists it),
		// so that the parent finds the child without a search from the top (GroupObject
		// alone reads and writes it).
		friend class GroupObject;
		GroupLeaf* fLeafInParent;

		GroupObject* fParent;
		Matrix fStageMatrix;
		Transform fTransform;
		Rect fStageBounds;
		LuaProxy* fProxy;
		DisplayObjectExtensions* fExtensions;
		uintptr_t fFocusId;
		const char* fTypeName;
		char* fCreationLocation;
		struct ChangeLocation;
		ChangeLocation* fLastChange;
		BitmapMask* fMask;
		Uniform* fMaskUniform;
		float fAnchorOffsetX;
		float fAnchorOffsetY;
		U16 fDirtyFlags;
		U16 fProperties;
		U8 fAlpha;
		U8 fEffectiveAlpha;
		U8 fListenerMask;
};

} // namespace Rtt

#endif // _Rtt_DisplayObject_H__
