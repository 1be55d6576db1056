// The GL twin of a frame-buffer object: a frame buffer with one texture as its colour
// attachment.
#ifndef _Rtt_GLFrameBufferObject_H__
#define _Rtt_GLFrameBufferObject_H__

#include "renderer/Rtt_GPUResource.h"

#include <GLES2/gl2.h>

namespace Rtt
{

class GLFrameBufferObject : public GPUResource
{
	public:
		GLFrameBufferObject();

		void Create( CPUResource* resource ) override;
		// Attaches the texture's GL twin, which must already exist.
		void Update( CPUResource* resource ) override;
		void Destroy() override;

		// Binds the frame buffer (the blit form, asDrawBuffer true, is not offered by this
		// back end and binds the same way).
		virtual void Bind( bool asDrawBuffer );
		GLuint GetName() const { return HandleToName( fHandle ); }
		GLuint GetTextureName() const;
		// The status glCheckFramebufferStatus answered at the last attachment.
		GLenum GetStatus() const { return fStatus; }

		// Frame-buffer blits are not offered: false (also written through supportsScaled).
		static bool HasFramebufferBlit( bool* supportsScaled );

	private:
		GLenum fStatus;
};

} // namespace Rtt

#endif // _Rtt_GLFrameBufferObject_H__
