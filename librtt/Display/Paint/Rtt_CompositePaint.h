// Two paints drawn together: the first one's texture in texture unit 0, the second one's
// in unit 1, for composite effects. The paint owns both.
#ifndef _Rtt_CompositePaint_H__
#define _Rtt_CompositePaint_H__

#include "Display/Paint/Rtt_Paint.h"

namespace Rtt
{

class CompositePaint : public Paint
{
	public:
		typedef Paint Super;

	public:
		// Takes both paints over (neither may be null).
		CompositePaint( Paint* paint1, Paint* paint2 );
		~CompositePaint() override;

	public:
		void UpdatePaint( RenderData& data ) override;
		Texture* GetTexture() const override;
		// This paint for the colour kind, else the first paint's answer, else the second's.
		Paint* AsPaint( Type kind ) const override;
		void AdjustTextureCoordinates( ArrayVertex2& texCoords ) const override;

	public:
		Paint* GetPaint1() const { return fPaint1; }
		Paint* GetPaint2() const { return fPaint2; }

	private:
		Paint* fPaint1;
		Paint* fPaint2;
};

} // namespace Rtt

#endif // _Rtt_CompositePaint_H__
