/*
 * Delivers pointer events to the display tree. Without a global focus, DispatchToTree refreshes
 * the stage transforms, Traverse gathers the objects under the point into nodes, and Deliver
 * offers the event from the leaves up until one handles it. With a global focus the traversal is
 * skipped and DispatchFocusChain walks from that object to its ancestors. Both ways set the held
 * mark before a listener runs, because a listener may change the tree. ReleaseHeld empties the
 * holding group into the orphanage.
 */
#include "Display/Rtt_HitResultNode.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Rtt_Display.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Rtt_Matrix.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Events/Rtt_PointerEvent.h"
#include "Runtime/Rtt_Runtime.h"

#include <cmath>

namespace Rtt
{

HitResultNode::HitResultNode( DisplayObject& target )
:	fTarget( target ),
	fParent( nullptr ),
	fFirstChild( nullptr ),
	fNext( nullptr ),
	fChildCount( 0 )
{
	fTarget.SetProperty( DisplayObject::kIsHeldByDispatch, true );
}

// A node owns its children, so deleting the root frees the whole tree. The next pointer is read
// before the delete that would destroy it.
HitResultNode::~HitResultNode()
{
	HitResultNode* child = fFirstChild;
	while ( child )
	{
		HitResultNode* next = child->fNext;
		delete child;
		child = next;
	}
	fTarget.SetProperty( DisplayObject::kIsHeldByDispatch, false );
}

// Takes ownership of child and overwrites its links, so it must not be in another list. Appending
// A, B, C in that order leaves C, B, A.
void
HitResultNode::AppendChild( HitResultNode* child )
{
	if ( ! child ) { return; }
	child->fParent = this;
	child->fNext = fFirstChild;
	fFirstChild = child;
	++fChildCount;
}

bool
HitResultNode::MaskHitTest( Rtt_Allocator* allocator, DisplayObject& object, const Matrix& objectMatrix, float x, float y )
{
	PaintMask* mask = dynamic_cast< PaintMask* >( object.GetMask() );
	BitmapPaint* paint = mask ? mask->GetPaint() : nullptr;
	if ( ! paint ) { return false; }
	// A canvas keeps its pixels on the GPU only: its whole rectangle hits.
	BitmapSource* bitmap = paint->GetBitmap();
	float width = 0.0f, height = 0.0f;
	mask->GetPictureSize( width, height );

	// Mask space to content space is the object's matrix times the mask's own transform; its
	// inverse takes the content point into the mask's picture.
	Matrix toMask = objectMatrix;
	toMask.Concat( mask->GetTransform().GetMatrix() );
	Matrix inverse;
	toMask.Invert( inverse );
	Vertex2 p = { x, y };
	inverse.ApplyToPoint( p );

	// The mask is centred on its origin.
	float px = std::floor( 0.5f * width + p.x );
	float py = std::floor( p.y + 0.5f * height );
	// For a width of 64, p.x = -32 gives pixel 0, 31.5 gives 63, and 32 gives 64, which is
	// outside. The negated form also turns away NaN, for which every comparison is false.
	if ( ! ( px >= 0.0f && py >= 0.0f && px < width && py < height ) ) { return false; }
	return ! bitmap || mask->HitTestPixel( allocator, (S32)px, (S32)py );
}

// Walks the children from index 0 upwards, so that prepending puts later ones first. The matrix
// serves the mask tests and the recursion; HitTest itself gets the content point.
void
HitResultNode::Traverse( const Display& display, Rtt_Allocator* allocator, HitResultNode& node, const Matrix& parentMatrix,
	float x, float y )
{
	GroupObject* group = node.Target().AsGroupObject();
	if ( ! group ) { return; }

	Matrix matrix = parentMatrix;
	matrix.Concat( group->GetLocalMatrix() );

	for ( S32 i = 0; i < group->NumChildren(); i++ )
	{
		DisplayObject& child = group->ChildAt( i );
		// A hit-testable object passes even when hidden or fully transparent. The other conditions
		// have no such exception: an object with a focus id is left out of the traversal.
		bool candidate = ( child.IsHitTestable() || ( child.IsVisible() && 0 != child.GetAlpha() ) )
			&& ! child.IsProperty( DisplayObject::kSkipsHitTesting )
			&& 0 == child.GetFocusId()
			&& child.CanHitTest();
		if ( ! candidate ) { continue; }

		bool masked = child.GetMask() && child.IsHitTestMasked();
		if ( ! child.AsGroupObject() )
		{
			// The cheap rejections come first, so Prepare and the object's own test run just for
			// objects whose bounds contain the point.
			if ( child.IsOffScreen() ) { continue; }
			if ( ! child.GetStageBounds().HitTest( x, y ) ) { continue; }
			child.Prepare( display );
			// Bit 0x0008 also marks a hit test in progress while the object answers it.
			bool wasInProgress = child.IsProperty( DisplayObject::kIsForceDraw );
			child.SetProperty( DisplayObject::kIsForceDraw, true );
			bool hit = child.HitTest( x, y );
			// Puts back the earlier state instead of clearing it, so a forced draw that was
			// already requested is kept.
			child.SetProperty( DisplayObject::kIsForceDraw, wasInProgress );
			if ( ! hit ) { continue; }
			if ( masked )
			{
				Matrix childMatrix = matrix;
				childMatrix.Concat( child.GetLocalMatrix() );
				if ( ! MaskHitTest( allocator, child, childMatrix, x, y ) ) { continue; }
			}
			node.AppendChild( new HitResultNode( child ) );
		}
		else
		{
			if ( ! child.HitTest( x, y ) ) { continue; }
			if ( masked )
			{
				// The bounds are built right before they are read, as this branch has not called
				// Prepare.
				child.BuildStageBounds();
				if ( ! child.GetStageBounds().HitTest( x, y ) ) { continue; }
				Matrix childMatrix = matrix;
				childMatrix.Concat( child.GetLocalMatrix() );
				if ( ! MaskHitTest( allocator, child, childMatrix, x, y ) ) { continue; }
			}
			HitResultNode* childNode = new HitResultNode( child );
			// Passes the matrix of this group, not one that includes the child: Traverse adds the
			// child's local matrix itself, and it would otherwise count twice.
			Traverse( display, allocator, *childNode, matrix, x, y );
			// A group without hit descendants is dropped, so a point in a gap between its children
			// does not reach the group's listeners.
			if ( childNode->ChildCount() > 0 ) { node.AppendChild( childNode ); } else { delete childNode; }
		}
	}
}

// Depth first, stopping at the first handler. For a group G with A above B the order is A, B, G;
// if B handles the event, neither G nor its ancestors see it. With no hits at all, the root's
// target is still offered the event.
bool
HitResultNode::Deliver( lua_State* L, HitResultNode& node, const PointerEvent& event )
{
	U32 bit = event.ListenerBit();
	for ( HitResultNode* child = node.fFirstChild; child; child = child->fNext )
	{
		bool handled = false;
		if ( child->fFirstChild )
		{
			handled = Deliver( L, *child, event );
		}
		else if ( 0 != ( child->Target().GetListenerMask() & bit ) )
		{
			handled = child->Target().DispatchEventHandled( L, event );
		}
		if ( handled ) { return true; }
	}
	return node.Target().DispatchEventHandled( L, event );
}

bool
HitResultNode::DispatchFocusChain( lua_State* L, DisplayObject& object, const PointerEvent& event )
{
	// Mark the whole chain first: a listener that removes one of them must not get it
	// deleted before the chain is done with it.
	enum { kMaxDepth = 256 };
	DisplayObject* chainStack[kMaxDepth];
	S32 count = 0;
	for ( DisplayObject* o = &object; o && count < kMaxDepth; o = o->GetParent() )
	{
		chainStack[count++] = o;
		// The render root itself is part of the chain; its ancestors are not. A chain is also cut
		// after kMaxDepth objects.
		if ( o->IsRenderTargetRoot() ) { break; }
	}
	bool wasHeld[kMaxDepth];
	for ( S32 i = 0; i < count; i++ )
	{
		// The old mark is saved because an outer dispatch may already hold the object; clearing it
		// at the end would drop that hold.
		wasHeld[i] = chainStack[i]->IsProperty( DisplayObject::kIsHeldByDispatch );
		chainStack[i]->SetProperty( DisplayObject::kIsHeldByDispatch, true );
	}

	U32 bit = event.ListenerBit();
	bool handled = false;
	for ( S32 i = 0; i < count && ! handled; i++ )
	{
		DisplayObject* o = chainStack[i];
		if ( 0 != ( o->GetListenerMask() & bit ) ) { handled = o->DispatchEventHandled( L, event ); }
	}

	for ( S32 i = 0; i < count; i++ )
	{
		chainStack[i]->SetProperty( DisplayObject::kIsHeldByDispatch, wasHeld[i] );
	}
	return handled;
}

namespace
{

Display*
DisplayOf( Runtime& runtime )
{
	return dynamic_cast< Display* >( runtime.GetDisplay() );
}

bool
DispatchToTree( lua_State* L, Runtime& runtime, const PointerEvent& event )
{
	Display* display = DisplayOf( runtime );
	if ( ! display ) { return false; }
	StageObject& stage = display->GetStage();

	DisplayObject* focus = stage.GetGlobalFocus();
	// The focused object gets the event wherever the point lies.
	if ( focus ) { return HitResultNode::DispatchFocusChain( L, *focus, event ); }

	Matrix identity;
	// Must precede the traversal, which reads local matrices and stage bounds.
	stage.UpdateTransform( identity );
	HitResultNode root( stage );
	HitResultNode::Traverse( *display, runtime.Allocator(), root, identity, event.X(), event.Y() );
	// The result is computed before root is destroyed, so the held marks last until the listeners
	// have returned.
	return HitResultNode::Deliver( L, root, event );
}

bool
FocusChain( lua_State* L, DisplayObject& object, const PointerEvent& event )
{
	return HitResultNode::DispatchFocusChain( L, object, event );
}

// Without a display, stageOut is left untouched; otherwise it is set even when no object has this
// touch's focus.
DisplayObject*
TouchFocus( Runtime& runtime, void* touchId, StageObject** stageOut )
{
	Display* display = DisplayOf( runtime );
	if ( ! display ) { return nullptr; }
	StageObject& stage = display->GetStage();
	if ( stageOut ) { *stageOut = &stage; }
	return stage.GetFocus( (uintptr_t)touchId );
}

// Passes id 0, the value that Traverse requires of a candidate's focus id.
void
ReleaseTouchFocus( StageObject& stage, DisplayObject& object )
{
	stage.SetFocus( &object, 0 );
}

void
ReleaseHeld( Runtime& runtime )
{
	Display* display = DisplayOf( runtime );
	if ( ! display ) { return; }
	GroupObject& held = display->GetStageAux();
	GroupObject& orphanage = display->GetOrphanage();
	// Counting down keeps the indices still to be visited valid while children leave the group.
	for ( S32 i = held.NumChildren() - 1; i >= 0; i-- )
	{
		orphanage.Insert( -1, &held.ChildAt( i ), false );
	}
}

// Filled by position, so the order must follow the members of DisplayHooks.
const PointerEvent::DisplayHooks kHooks =
{
	&DispatchToTree,
	&FocusChain,
	&TouchFocus,
	&ReleaseTouchFocus,
	&ReleaseHeld
};

} // namespace

void
HitResultNode::InstallPointerHooks()
{
	// kHooks has static storage, so the address handed over stays valid.
	PointerEvent::SetDisplayHooks( &kHooks );
}

} // namespace Rtt
