// Base of the tesselators: objects that turn a shape's parameters into the vertex
// arrays of its fill and its stroke.
//
// Positions are in the object's local coordinates (origin at the shape's centre, y
// pointing down). Every generator appends to the array it is given; the caller empties
// it first. Strokes are triangle strips that alternate an inner and an outer point.
#ifndef _Rtt_ShapeTesselator_H__
#define _Rtt_ShapeTesselator_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_Rect.h"
#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"

namespace Rtt
{

class ShapeTesselator
{
	public:
		typedef Array< Vertex2 > ArrayVertex2;

		typedef enum _Type
		{
			kNone = 0,
			kLine,
			kCircle,
			kPolygon,
			kRect,
			kRoundedRect,
			kMesh,

			kNumTypes
		}
		Type;

		// Primitive modes, numbered as the renderer's geometry modes.
		typedef enum _Primitive
		{
			kTriangleStrip = 0,
			kTriangleFan,
			kTriangles,
			kIndexedTriangles,
			kLineLoop,
			kLines,

			kNumPrimitives
		}
		Primitive;

		// Widths, radii and turns below this are treated as zero (2^-23).
		static constexpr float kEpsilon = 1.1920929e-7f;

	public:
		ShapeTesselator();
		virtual ~ShapeTesselator();

		ShapeTesselator( const ShapeTesselator& ) = delete;
		ShapeTesselator& operator=( const ShapeTesselator& ) = delete;

	public:
		virtual void GenerateStroke( ArrayVertex2& vertices ) = 0;
		// For each whole pair of the numVertices stroke vertices: (0.5, 1) then (0.5, 0).
		virtual void GenerateStrokeTexture( ArrayVertex2& texCoords, S32 numVertices );
		virtual void GetSelfBounds( Rect& rect ) = 0;
		virtual Primitive GetStrokePrimitive() const;
		virtual U32 GetStrokeVertexCount() = 0;
		virtual Type GetType() const;

	public:
		// A negative width is ignored (widths within the epsilon of 0 are accepted).
		void SetInnerWidth( float width );
		void SetOuterWidth( float width );
		// Half of width inside the outline, half outside.
		void SetWidth( float width );

		float GetInnerWidth() const { return fInnerWidth; }
		float GetOuterWidth() const { return fOuterWidth; }

	public:
		// Bisection depth of an arc of that radius, 1..8: 1 below radius 4, 2 up to 16,
		// then one more for each doubling, 8 from 512 on.
		static S32 SubdivisionLevel( float radius );

	protected:
		// Arc generators over the unit directions (1, 0), (0, 1), (-1, 0), (0, -1), (1, 0);
		// quadrant k runs from direction k to direction k + 1 (quadrant 0 is the
		// bottom-right one on screen). They bisect to the depth in fLevel.

		// A fan from p to q written as a strip: each point is followed by the centre.
		void FanSubdivide( ArrayVertex2& out, const Vertex2& p, const Vertex2& q, S32 depth ) const;
		// Ring points from p (inclusive) to q (exclusive), each once or twice.
		void RingSubdivide( ArrayVertex2& out, const Vertex2& p, const Vertex2& q, S32 depth, bool twice ) const;

		// The unit disc as one strip: (1, 0), the centre, then the four quadrant fans.
		void AppendUnitCircleFill( ArrayVertex2& out ) const;
		// The unit ring, every point twice; with cornerRepeat each quadrant also ends on
		// its own end direction, so that the quadrants can be moved apart.
		void AppendUnitRing( ArrayVertex2& out, bool cornerRepeat ) const;

		// A strip alternating inner points (radius - inner, never below 0) and outer points
		// (radius + outer), at the subdivision level of the radius.
		void GenerateAnnulus( ArrayVertex2& out, bool cornerRepeat, float radius, float inner, float outer );

		static const Vertex2 kDirections[5];

	protected:
		S32 fLevel; // bisection depth during one generation, 0 outside it
		float fInnerWidth;
		float fOuterWidth;
};

} // namespace Rtt

#endif // _Rtt_ShapeTesselator_H__
