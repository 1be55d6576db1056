// Paths of the filled shapes: a fill and a stroke paint, stroke widths inside and outside
// the outline, and the dirty bits that say what to regenerate and what to copy.
//
// FilledPath holds the paints and bits; TesselatedPath generates the fill and the stroke
// with a tesselator (circles, rounded rectangles, polygons, meshes); RectTesselatedPath is
// a rectangle whose corners may be offset, with projective texture coordinates.
#ifndef _Rtt_ClosedPath_H__
#define _Rtt_ClosedPath_H__

#include "Display/Paths/Rtt_DisplayPath.h"
#include "Display/Paths/Rtt_VertexCache.h"
#include "renderer/Rtt_Color.h"

struct Rtt_Allocator;

namespace Rtt
{

class FillTesselator;
class Paint;
class RectTesselator;

class FilledPath : public DisplayPath
{
	public:
		typedef DisplayPath Super;

		typedef enum _DirtyFlags
		{
			kCopyStrokeVertices = 0x001,
			kCopyStrokeTexCoords = 0x002,
			kRegenStrokeVertices = 0x004,
			kRegenStrokeTexCoords = 0x008,
			kCopyFillVertices = 0x010,
			kCopyFillTexCoords = 0x020,
			kRegenFillVertices = 0x040,
			kRegenFillTexCoords = 0x080,
			kCopyFillIndices = 0x100,
			kRegenFillIndices = 0x200,

			kInitialDirtyFlags = kRegenFillVertices
		}
		DirtyFlags;

		typedef enum _Properties
		{
			kIsFillWeakReference = 0x02, // the fill paint is not owned
			kIsFillLocked = 0x04 // offered fills are refused (and deleted)
		}
		Properties;

	public:
		FilledPath();
		~FilledPath() override;

	public:
		// Resizes the shape; the base is not resizable.
		virtual bool SetSelfBounds( float width, float height );

	public:
		void SetObserver( MPaintObserver* observer ) override;

		// Takes the paint over and gives it the observer.
		void SetFill( Paint* paint );
		// Shows a paint that its owner keeps: the path never deletes it.
		void SetFillReference( Paint* paint );
		void SetStroke( Paint* paint );
		Paint* GetFill() const { return fFill; }
		Paint* GetStroke() const { return fStroke; }

		void SetInnerStrokeWidth( U8 width );
		void SetOuterStrokeWidth( U8 width );
		U8 GetInnerStrokeWidth() const { return fInnerStrokeWidth; }
		U8 GetOuterStrokeWidth() const { return fOuterStrokeWidth; }
		// The sum of both widths as a byte (wraps at 256).
		U8 GetStrokeWidth() const { return U8( fInnerStrokeWidth + fOuterStrokeWidth ); }

		// A fill paint whose colour is not fully transparent.
		bool HasFill() const;
		// A stroke paint whose colour is not fully transparent, with a non-zero width.
		bool IsStrokeVisible() const;

		// The paints' render-data updates (the stroke's into the stroke render data).
		void UpdatePaint( RenderData& fillData );
		// The paints' colour updates with the object's alpha.
		void UpdateColor( RenderData& fillData, U8 alpha );

		// The owner's stroke render data, set while it prepares a frame.
		void SetStrokeData( RenderData* data ) { fStrokeData = data; }
		RenderData* GetStrokeData() const { return fStrokeData; }

		bool IsProperty( U8 mask ) const { return 0 != ( fProperties & mask ); }
		void SetProperty( U8 mask, bool value );

		U16 GetDirtyFlags() const { return fDirtyFlags; }
		void Invalidate( U16 flags ) { fDirtyFlags |= flags; }
		bool IsValid( U16 flags ) const { return 0 == ( fDirtyFlags & flags ); }
		void SetValid( U16 flags ) { fDirtyFlags &= ~flags; }

	protected:
		void InvalidateObserver( U16 bits ) const;

	private:
		void ReplaceFill( Paint* paint, bool owned );

	private:
		Paint* fFill;
		Paint* fStroke;
		RenderData* fStrokeData;
		U8 fProperties;
		U16 fDirtyFlags;
		U8 fInnerStrokeWidth;
		U8 fOuterStrokeWidth;
};

class TesselatedPath : public FilledPath
{
	public:
		typedef FilledPath Super;

		// Paths of the shape kinds, each on a new tesselator and with the adapter registered
		// for its kind.
		static TesselatedPath* NewCircle( Rtt_Allocator* allocator, float radius );
		static TesselatedPath* NewRoundedRect( Rtt_Allocator* allocator, float width, float height, float radius );
		static TesselatedPath* NewPolygon( Rtt_Allocator* allocator );
		// mode: a geometry primitive mode (ShapeTesselator::Primitive).
		static TesselatedPath* NewMesh( Rtt_Allocator* allocator, int mode );

		// The adapter the factories give the paths of a tesselator type (the Lua side
		// registers the shape adapters; null until then).
		static void SetAdapterForType( int tesselatorType, const MUserdataAdapter* adapter );
		static const MUserdataAdapter* AdapterForType( int tesselatorType );

	public:
		// Takes the tesselator over.
		TesselatedPath( Rtt_Allocator* allocator, FillTesselator* tesselator );
		~TesselatedPath() override;

	public:
		void Update( RenderData& fillData, const Matrix& srcToDst ) override;
		void UpdateResources( Renderer& renderer ) const override;
		void Translate( float dx, float dy ) override;
		void GetSelfBounds( Rect& rect ) const override;
		bool SetSelfBounds( float width, float height ) override;

	public:
		FillTesselator* GetTesselator() const { return fTesselator; }

		// Per-vertex colours: the cache's colour array is attached to the geometry on first
		// use (filled with white). True when index is within it and the colour changed.
		bool SetFillVertexColor( U32 index, Color color );
		bool SetStrokeVertexColor( U32 index, Color color );
		// The fill colour array attached as above, and its length.
		U32* GetWritableFillVertexColors( U32& count );

		// The generated vertices, or the tesselator's count while they are due.
		U32 GetFillVertexCount() const;
		U32 GetStrokeVertexCount() const;

		Geometry* GetFillGeometry() const { return fFillGeometry; }
		Geometry* GetStrokeGeometry() const { return fStrokeGeometry; }
		VertexCache& GetFillCache() { return fFillCache; }
		const VertexCache& GetFillCache() const { return fFillCache; }
		VertexCache& GetStrokeCache() { return fStrokeCache; }
		Array< U16 >& GetFillIndices() { return fFillIndices; }

	protected:
		// The two halves of Update. pullPaintBits: a changed texture transform of a paint
		// asks for new texture coordinates.
		void UpdateFill( RenderData& fillData, const Matrix& srcToDst, bool pullPaintBits );
		void UpdateStroke( const Matrix& srcToDst, bool pullPaintBits );

		void SetGeometryUpdater( const GeometryUpdater* updater ) { fGeometryUpdater = updater; }

	private:
		void UpdateFillTexCoords( Paint& paint, bool textured );
		void CopyIntoGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst, U32 flags,
			const Array< U16 >* indices );
		U32 AttachColors( Geometry& geometry, VertexCache& cache, U32 fallbackCount );

	private:
		Geometry* fFillGeometry;
		Geometry* fStrokeGeometry;
		Array< U16 > fFillIndices;
		VertexCache fFillCache;
		VertexCache fStrokeCache;
		FillTesselator* fTesselator;
		const GeometryUpdater* fGeometryUpdater;
};

class RectTesselatedPath : public TesselatedPath, public GeometryUpdater
{
	public:
		typedef TesselatedPath Super;

		// A path over a new rectangle tesselator of that size.
		static RectTesselatedPath* NewRect( Rtt_Allocator* allocator, float width, float height );

	public:
		// Takes the tesselator over.
		RectTesselatedPath( Rtt_Allocator* allocator, RectTesselator* tesselator );

	public:
		void Update( RenderData& fillData, const Matrix& srcToDst ) override;

		// The standard copy without indices, depth read directly, and projective texture
		// coordinates in the fill geometry when the corners are offset.
		void UpdateGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst,
			U32 flags ) const override;

	public:
		RectTesselator* GetRectTesselator() const;
};

} // namespace Rtt

#endif // _Rtt_ClosedPath_H__
