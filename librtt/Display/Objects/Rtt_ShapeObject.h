// The display object of every filled shape: circles, rectangles, rounded rectangles,
// polygons and meshes; ImageObject is the rectangle kind whose corners may be offset.
//
// A shape owns its path (which holds the fill and stroke paints and their geometry) and one
// render data for the fill and one for the stroke. Before each frame it turns its dirty
// bits into path updates, paint updates and program preparation; when drawn it hands the
// render data to the renderer.
#ifndef _Rtt_ShapeObject_H__
#define _Rtt_ShapeObject_H__

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_RenderTypes.h"

namespace Rtt
{

class TesselatedPath;
class Paint;
class RectTesselatedPath;

class ShapeObject : public DisplayObject, public MPaintObserver
{
	public:
		typedef DisplayObject Super;

		// Prepares the program of a paint for its render data (w, h: the integer size of
		// the path's bounds). The shader system sets it; without one the render data keeps
		// the program it has (null: the renderer skips the drawable).
		typedef void ( *ProgramPreparer )( const Display& display, Paint& paint, RenderData& data, int w, int h,
			bool hasCornerOffsets );
		static void SetProgramPreparer( ProgramPreparer preparer );
		static ProgramPreparer GetProgramPreparer();

	public:
		// Takes the path over and becomes its observer.
		explicit ShapeObject( TesselatedPath* path );
		~ShapeObject() override;

	public:
		// DisplayObject
		bool UpdateTransform( const Matrix& parentToStage ) override;
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		void GetSelfBounds( Rect& rect ) const override;
		bool GetTrimmedFrameOffset( float& dx, float& dy, bool force = false ) const override;
		// Point in content coordinates (tested in the object's local space).
		bool HitTest( float contentX, float contentY ) override;
		void DidUpdateTransform( Matrix& stageMatrix ) override;
		void DidSetMask( BitmapMask* mask, Uniform* uniform ) override;
		void SetSelfBounds( float width, float height ) override;
		const LuaProxyVTable& ProxyVTable() const override;
		// Added after the display-object table: image rectangles with offset corners.
		virtual bool HasCornerOffsets() const;

		// MPaintObserver
		void Invalidate( U16 bits ) override { DisplayObject::Invalidate( bits ); }
		void InvalidateScene() override { DisplayObject::InvalidateScene(); }
		void QueueRelease( CPUResource* resource ) override { DisplayObject::QueueRelease( resource ); }
		void QueueReleaseProxy( LuaUserdataProxy* proxy ) override;

	public:
		// Local-space hit test of the fill, then of the stroke.
		bool HitTestLocal( float x, float y ) const;

		void SetFill( Paint* paint );
		// Shows a paint that the caller keeps alive and deletes (the shape never does).
		void SetFillReference( Paint* paint );
		void SetStroke( Paint* paint );
		// Colour words (red in the lowest byte); nothing without that paint.
		void SetFillColor( U32 color );
		void SetStrokeColor( U32 color );
		Paint* GetFill() const;
		Paint* GetStroke() const;

		void SetInnerStrokeWidth( U8 width );
		void SetOuterStrokeWidth( U8 width );
		U8 GetInnerStrokeWidth() const;
		U8 GetOuterStrokeWidth() const;
		U8 GetStrokeWidth() const;

		// Given to both paints, without invalidation.
		void SetBlend( RenderTypes::BlendType mode );
		// The fill's blend type; 0 without fill.
		RenderTypes::BlendType GetBlend() const;

		TesselatedPath& GetPath() const { return *fPath; }
		const RenderData& GetFillData() const { return fFillData; }
		const RenderData& GetStrokeData() const { return fStrokeData; }

	protected:
		static void ClearPaintEntries( RenderData& data );

	private:
		void ReplaceFill( Paint* paint, bool owned );

	private:
		RenderData fFillData;
		RenderData fStrokeData;
		TesselatedPath* fPath;
};

// A rectangle shape on a rectangle path whose corners may be offset; the object of
// display.newRect, newImage and newImageRect.
class ImageObject : public ShapeObject
{
	public:
		typedef ShapeObject Super;

		static ImageObject* New( Rtt_Allocator* allocator, float width, float height );

	public:
		explicit ImageObject( RectTesselatedPath* path );

		// The rectangle's bounds without corner offsets.
		void GetSelfBoundsForAnchor( Rect& rect ) const override;
		bool HasCornerOffsets() const override;
};

} // namespace Rtt

#endif // _Rtt_ShapeObject_H__
