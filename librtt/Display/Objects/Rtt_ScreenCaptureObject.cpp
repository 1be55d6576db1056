#include "Display/Objects/Rtt_ScreenCaptureObject.h"

#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Rtt_Display.h"
#include "Display/Texture/Rtt_TextureResourceCapture.h"
#include "renderer/Rtt_Renderer.h"

#include <cmath>

namespace Rtt
{

ScreenCaptureObject*
ScreenCaptureObject::New( Display& display, TextureResourceCapture& capture )
{
	return new ScreenCaptureObject( RectTesselatedPath::NewRect( display.GetAllocator(), 10.0f, 10.0f ), display,
		capture );
}

ScreenCaptureObject::ScreenCaptureObject( RectTesselatedPath* path, Display& display, TextureResourceCapture& capture )
:	Super( path ),
	fDisplay( display ),
	fCapture( capture.GetWeakSelf() )
{
}

ScreenCaptureObject::~ScreenCaptureObject()
{
	fCapture.Reset();
}

bool
ScreenCaptureObject::CanCull() const
{
	return false;
}

bool
ScreenCaptureObject::GetCaptureRegion( Rect& unclipped, Rect& clipped ) const
{
	const SharedPtr< TextureResource > resource = fCapture.Lock();
	if ( resource.IsNull() ) { return false; }
	const TextureResourceCapture& capture = static_cast< const TextureResourceCapture& >( *resource );

	const float windowWidth = (float)fDisplay.WindowWidth(), windowHeight = (float)fDisplay.WindowHeight();
	const float screenWidth = (float)fDisplay.ScreenWidth(), screenHeight = (float)fDisplay.ScreenHeight();
	if ( ! ( screenWidth > 0.0f && screenHeight > 0.0f ) ) { return false; }

	// The stage bounds follow the object's transform; Draw runs after the frame's update.
	const Rect& bounds = const_cast< ScreenCaptureObject* >( this )->GetStageBounds();
	if ( bounds.IsEmpty() ) { return false; }
	Vertex2 centre = bounds.GetCenter();
	fDisplay.ContentToScreenUnrounded( centre.x, centre.y );
	centre.x *= windowWidth / screenWidth;
	centre.y *= windowHeight / screenHeight;

	float width = (float)capture.GetPixelWidth(), height = (float)capture.GetPixelHeight();
	bool scaled = false;
	if ( fDisplay.HasFramebufferBlit( &scaled ) && scaled )
	{
		width = std::fabs( width * GetTransform().GetXScale() );
		height = std::fabs( height * GetTransform().GetYScale() );
	}

	// Whole pixels covering the region; the end is exclusive, so the region is exactly the
	// texture's size and its last row and column are copied too.
	unclipped = Rect( std::floor( centre.x - 0.5f * width ), std::floor( centre.y - 0.5f * height ),
		std::ceil( centre.x + 0.5f * width ), std::ceil( centre.y + 0.5f * height ) );
	clipped = unclipped;
	clipped.Intersect( Rect( 0.0f, 0.0f, windowWidth, windowHeight ) );
	return clipped.NotEmpty();
}

void
ScreenCaptureObject::Draw( Renderer& renderer ) const
{
	if ( ! IsVisible() ) { return; }
	Rect unclipped, clipped;
	if ( ! GetCaptureRegion( unclipped, clipped ) ) { return; }
	const SharedPtr< TextureResource > resource = fCapture.Lock();
	const TextureResourceCapture& capture = static_cast< const TextureResourceCapture& >( *resource );
	renderer.InsertCaptureRect( capture.GetFrameBuffer(), capture.GetTexture(), clipped, unclipped );
	// The texture changes with every copy: objects that show it are drawn again next frame.
	renderer.TallyTimeDependency( true );
}

} // namespace Rtt
