// The GL twin of a texture: one OpenGL ES 2 texture object.
#ifndef _Rtt_GLTexture_H__
#define _Rtt_GLTexture_H__

#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_Texture.h"

#include <GLES2/gl2.h>

namespace Rtt
{

class GLTexture : public GPUResource
{
	public:
		GLTexture();

		void Create( CPUResource* resource ) override;
		void Update( CPUResource* resource ) override;
		void Destroy() override;

		virtual void Bind( uint32_t unit );
		GLuint GetName() const { return HandleToName( fHandle ); }

		// The GL format a texture format is uploaded as (formats 4 to 6 after conversion to
		// RGBA); GL_ALPHA for formats the back end cannot upload.
		static GLenum GLFormatForFormat( int format );
		// Whether the back end uploads the format's pixels (1 to 6).
		static bool IsUploadableFormat( int format );
		// The unpack alignment for a row of width pixels in a GL format.
		static GLint CalculateOptimalAlignment( uint32_t width, GLenum glFormat );

	private:
		void ApplySampling( const Texture* texture );
		void Upload( const Texture* texture, bool wholeImage );

		GLenum fFormat;
		uint32_t fWidth;
		uint32_t fHeight;
};

} // namespace Rtt

#endif // _Rtt_GLTexture_H__
