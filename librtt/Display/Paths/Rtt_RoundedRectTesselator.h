// Fill and stroke of a rectangle with rounded corners, centred on the origin.
//
// The fill clamps the corner radius to half the smaller side; the stroke uses the
// radius as stored, so a too large radius makes its corners bulge past the fill.
#ifndef _Rtt_RoundedRectTesselator_H__
#define _Rtt_RoundedRectTesselator_H__

#include "Display/Paths/Rtt_BoxTesselator.h"

namespace Rtt
{

class RoundedRectTesselator : public BoxTesselator
{
	public:
		typedef BoxTesselator Super;

	public:
		RoundedRectTesselator( float width, float height, float radius );

	public:
		void GenerateStroke( ArrayVertex2& vertices ) override;
		void GetSelfBounds( Rect& rect ) override;
		U32 GetStrokeVertexCount() override;
		Type GetType() const override { return kRoundedRect; }

		void GenerateFill( ArrayVertex2& vertices ) override;
		void GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t ) override;
		U32 GetFillVertexCount() override;

	public:
		float GetRadius() const { return fRadius; }
		void SetRadius( float radius ) { fRadius = radius; }

	private:
		// The radius clamped to [0, min(half width, half height)] (0 for a negative size).
		float ClampedRadius() const;

	private:
		float fRadius;
};

} // namespace Rtt

#endif // _Rtt_RoundedRectTesselator_H__
