// The display object of display.newLine: an open polyline drawn only as a stroke. Points
// are appended in the coordinates of the line's parent and stored relative to the line's
// position.
#ifndef _Rtt_LineObject_H__
#define _Rtt_LineObject_H__

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_RenderTypes.h"

namespace Rtt
{

class Paint;
class StrokePath;

class LineObject : public DisplayObject, public MPaintObserver
{
	public:
		typedef DisplayObject Super;

		// A path holding the two points, in this order, and a line on it.
		static LineObject* New( Rtt_Allocator* allocator, float x1, float y1, float x2, float y2 );

	public:
		// Takes the path over and becomes its observer.
		explicit LineObject( StrokePath* path );
		~LineObject() override;

	public:
		// DisplayObject
		bool UpdateTransform( const Matrix& parentToStage ) override;
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		void GetSelfBounds( Rect& rect ) const override;
		bool ShouldOffsetWithAnchor() const override;
		const LuaProxyVTable& ProxyVTable() const override;
		// Added after the display-object table.
		virtual void SetAnchorSegments( bool newValue );

		// MPaintObserver
		void Invalidate( U16 bits ) override { DisplayObject::Invalidate( bits ); }
		void InvalidateScene() override { DisplayObject::InvalidateScene(); }
		void QueueRelease( CPUResource* resource ) override { DisplayObject::QueueRelease( resource ); }
		void QueueReleaseProxy( LuaUserdataProxy* proxy ) override;

	public:
		void SetStroke( Paint* paint );
		Paint* GetStroke() const;
		void SetStrokeColor( U32 color );
		// A negative width becomes 0.
		void SetStrokeWidth( float width );
		float GetStrokeWidth() const;
		// (x, y) in the parent's coordinates; the line's translation is taken off.
		void Append( float x, float y );
		// Given to the stroke paint, without invalidation.
		void SetBlend( RenderTypes::BlendType mode );
		RenderTypes::BlendType GetBlend() const;
		bool GetAnchorSegments() const { return fAnchorSegments; }

		StrokePath& GetPath() const { return *fPath; }
		const RenderData& GetStrokeData() const { return fStrokeData; }

	private:
		RenderData fStrokeData;
		StrokePath* fPath;
		bool fAnchorSegments;
};

} // namespace Rtt

#endif // _Rtt_LineObject_H__
