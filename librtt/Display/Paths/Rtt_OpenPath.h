// The path of a line object: an open polyline drawn as a stroke only, in the object's
// local coordinates, with a stroke width centred on the points.
#ifndef _Rtt_OpenPath_H__
#define _Rtt_OpenPath_H__

#include "Display/Paths/Rtt_DisplayPath.h"
#include "Display/Paths/Rtt_VertexCache.h"
#include "renderer/Rtt_Color.h"

struct Rtt_Allocator;

namespace Rtt
{

class Paint;

class StrokePath : public DisplayPath
{
	public:
		typedef DisplayPath Super;
		typedef Array< Vertex2 > ArrayVertex2;

		typedef enum _DirtyFlags
		{
			kCopyVertices = 0x01,
			kCopyTexCoords = 0x02,
			kRegenVertices = 0x04,
			kRegenTexCoords = 0x08,

			kInitialDirtyFlags = kRegenVertices
		}
		DirtyFlags;

	public:
		explicit StrokePath( Rtt_Allocator* allocator );
		~StrokePath() override;

	public:
		// Stores the geometry in data.
		void Update( RenderData& data, const Matrix& srcToDst ) override;
		// Nothing: the geometry is not stored on the GPU.
		void UpdateResources( Renderer& renderer ) const override;
		void Translate( float dx, float dy ) override;
		// The points' bounds grown by width + 1 on every side.
		void GetSelfBounds( Rect& rect ) const override;

	public:
		void SetObserver( MPaintObserver* observer ) override;

		// Takes the paint over and gives it the observer.
		void SetStroke( Paint* paint );
		Paint* GetStroke() const { return fStroke; }

		// A negative (or NaN) width becomes 0.
		void SetWidth( float width );
		float GetWidth() const { return fWidth; }

		// Inserts before entry index; a negative index appends.
		void Insert( S32 index, const Vertex2& p );
		const ArrayVertex2& GetPoints() const { return fPoints; }

		// A stroke paint whose colour is not fully transparent, with a width above 0.
		bool IsStrokeVisible() const;

		bool SetStrokeVertexColor( U32 index, Color color );
		// points x 2 + 2 while the vertices are due, else the geometry's count.
		U32 GetStrokeVertexCount() const;

		Geometry* GetGeometry() const { return fGeometry; }
		VertexCache& GetCache() { return fCache; }

		U8 GetDirtyFlags() const { return fDirtyFlags; }
		void Invalidate( U8 flags ) { fDirtyFlags |= flags; }
		bool IsValid( U8 flags ) const { return 0 == ( fDirtyFlags & flags ); }
		void SetValid( U8 flags ) { fDirtyFlags &= ~flags; }

	private:
		Paint* fStroke;
		Geometry* fGeometry;
		VertexCache fCache;
		ArrayVertex2 fPoints;
		Rect fBounds;
		float fWidth;
		U8 fDirtyFlags;
};

} // namespace Rtt

#endif // _Rtt_OpenPath_H__
