// A paint that draws the camera picture. The picture arrives turned a quarter, so the
// texture coordinates are turned back.
#ifndef _Rtt_CameraPaint_H__
#define _Rtt_CameraPaint_H__

#include "Display/Paint/Rtt_Paint.h"

namespace Rtt
{

class CameraPaint : public Paint
{
	public:
		typedef Paint Super;

	public:
		// The texture is the registry's camera texture.
		explicit CameraPaint( const SharedPtr< TextureResource >& texture );

	public:
		Paint* AsPaint( Type kind ) const override;
		// Turns t by +90 degrees.
		void ApplyTextureTransform( Transform& t ) const override;
};

} // namespace Rtt

#endif // _Rtt_CameraPaint_H__
