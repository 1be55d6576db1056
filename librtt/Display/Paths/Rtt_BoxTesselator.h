// Base of the rectangle-shaped tesselators: a half width and a half height around the
// origin, and the plain rectangle strip.
#ifndef _Rtt_BoxTesselator_H__
#define _Rtt_BoxTesselator_H__

#include "Display/Paths/Rtt_FillTesselator.h"

namespace Rtt
{

class BoxTesselator : public FillTesselator
{
	public:
		typedef FillTesselator Super;

	public:
		BoxTesselator( float width, float height );

	public:
		// A negative (or NaN) size is ignored, per axis. Always answers true.
		bool SetSelfBounds( float width, float height ) override;

	public:
		float GetWidth() const { return fHalfWidth * 2.0f; }
		float GetHeight() const { return fHalfHeight * 2.0f; }
		float GetHalfWidth() const { return fHalfWidth; }
		float GetHalfHeight() const { return fHalfHeight; }

	protected:
		// Top-left, bottom-left, top-right, bottom-right (y down).
		void AppendRectStrip( ArrayVertex2& out ) const;

	protected:
		float fHalfWidth;
		float fHalfHeight;
};

} // namespace Rtt

#endif // _Rtt_BoxTesselator_H__
