// A group with a fixed width and height that clips its children to that rectangle, centred
// on its origin. The clipping goes through the renderer's mask stack with the registry's
// small shared container texture, whose opaque centre half is stretched over the rectangle.
// The rectangle is also the container's bounds (for culling as a whole) and its hit area.
#ifndef _Rtt_ContainerObject_H__
#define _Rtt_ContainerObject_H__

#include "Display/Objects/Rtt_GroupObject.h"

namespace Rtt
{

class BitmapMask;
class Display;
class Uniform;

class ContainerObject : public GroupObject
{
	public:
		typedef GroupObject Super;

	public:
		ContainerObject( Rtt_Allocator* allocator, StageObject* stage, float width, float height );
		~ContainerObject() override;

	public:
		// Makes the clip mask over the display's shared container texture (once).
		void InitializeClipMask( Display& display );

	public:
		// DisplayObject
		bool UpdateTransform( const Matrix& parentToStage ) override;
		void Draw( Renderer& renderer ) const override;
		void GetSelfBounds( Rect& rect ) const override;
		void GetSelfBoundsForAnchor( Rect& rect ) const override;
		// Whether the point (content coordinates) lies inside the container's rectangle.
		bool HitTest( float contentX, float contentY ) override;
		bool CanCull() const override;
		// A negative value leaves that axis as it is.
		void SetSelfBounds( float width, float height ) override;

	private:
		// Whether the clip rectangle follows the anchor instead of the children.
		bool IsClipOffsetByAnchor() const;

	private:
		Rtt_Allocator* fAllocator;
		BitmapMask* fClipMask;
		Uniform* fClipUniform;
		float fWidth;
		float fHeight;
};

} // namespace Rtt

#endif // _Rtt_ContainerObject_H__
