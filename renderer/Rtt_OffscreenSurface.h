// A drawing surface of its own frame buffer: an RGBA texture the size of a parent surface
// (rounded up to powers of two) that drawing goes to while the surface is current.
#ifndef _Rtt_OffscreenSurface_H__
#define _Rtt_OffscreenSurface_H__

#include "Platform/Rtt_PlatformSurface.h"

#include <GLES2/gl2.h>

namespace Rtt
{

class OffscreenSurface : public PlatformSurface
{
	public:
		// Sides above this many pixels get no frame buffer.
		static const S32 kMaxSide = 3379;

	public:
		// Needs a current GL context. Makes no frame buffer when a side of the parent is
		// above kMaxSide or not positive; the bound frame buffer is left as it was.
		explicit OffscreenSurface( const PlatformSurface& parent );
		~OffscreenSurface() override;

		OffscreenSurface( const OffscreenSurface& ) = delete;
		OffscreenSurface& operator=( const OffscreenSurface& ) = delete;

	public:
		// Binds the frame buffer.
		void SetCurrent() const override;
		// Nothing to present.
		void Flush() const override;
		S32 Width() const override { return fWidth; }
		S32 Height() const override { return fHeight; }

		// 0 when no frame buffer could be made.
		GLuint GetFrameBuffer() const { return fFrameBuffer; }
		GLuint GetTexture() const { return fTexture; }

	private:
		GLuint fFrameBuffer;
		GLuint fTexture;
		S32 fWidth;
		S32 fHeight;
};

} // namespace Rtt

#endif // _Rtt_OffscreenSurface_H__
