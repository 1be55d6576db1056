// Fill and stroke of a circle centred on the origin.
#ifndef _Rtt_CircleTesselator_H__
#define _Rtt_CircleTesselator_H__

#include "Display/Paths/Rtt_FillTesselator.h"

namespace Rtt
{

// Stores only the radius and computes the subdivision from it on each call, so fill, texture
// coordinates and counts agree as long as the radius stays the same between calls.
class CircleTesselator : public FillTesselator
{
	public:
		typedef FillTesselator Super;

	public:
		explicit CircleTesselator( float radius );

	public:
		void GenerateStroke( ArrayVertex2& vertices ) override;
		void GetSelfBounds( Rect& rect ) override;
		U32 GetStrokeVertexCount() override;
		Type GetType() const override { return kCircle; }

		void GenerateFill( ArrayVertex2& vertices ) override;
		void GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t ) override;
		U32 GetFillVertexCount() override;

	public:
		float GetRadius() const { return fRadius; }
		// Does not touch vertices generated earlier: the path must regenerate fill and stroke
		// afterwards.
		void SetRadius( float radius ) { fRadius = radius; }

	private:
		float fRadius;
};

} // namespace Rtt

#endif // _Rtt_CircleTesselator_H__
