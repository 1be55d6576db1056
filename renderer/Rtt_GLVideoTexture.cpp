/*
 * Shows camera frames through a GL texture by uploading the current frame of its source on each
 * Bind, so Create and Update only have to record which source to ask for.
 */
#include "renderer/Rtt_GLVideoTexture.h"

#include "renderer/Rtt_CameraFeed.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_VideoTexture.h"

namespace Rtt
{

GLVideoTexture::GLVideoTexture()
:	fSource( 0 ),
	fFrameWidth( 0 ),
	fFrameHeight( 0 )
{
}

void GLVideoTexture::Create( CPUResource* resource )
{
	Super::Create( resource );
	fSource = static_cast< VideoTexture* >( resource )->GetSource();
}

void GLVideoTexture::Update( CPUResource* resource )
{
	fSource = static_cast< VideoTexture* >( resource )->GetSource();
}

void GLVideoTexture::Bind( uint32_t unit )
{
	Super::Bind( unit );
	CameraFeed* feed = CameraFeed::GetCurrent();
	CameraFeed::Frame frame;
	// With no usable frame the texture stays bound with the image it already had.
	if ( ! feed || ! feed->GetFrame( fSource, frame ) || ! frame.pixels || 0 == frame.width || 0 == frame.height )
	{
		return;
	}
	GLEntryPoints& gl = GL();
	// RGBA rows are multiples of 4 bytes, so this alignment fits any width.
	gl.PixelStorei( GL_UNPACK_ALIGNMENT, 4 );
	// The remembered size starts at 0 x 0, which no accepted frame has, so the first frame
	// allocates its own storage.
	if ( frame.width == fFrameWidth && frame.height == fFrameHeight )
	{
		gl.TexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, GLsizei( frame.width ), GLsizei( frame.height ), GL_RGBA,
			GL_UNSIGNED_BYTE, frame.pixels );
		return;
	}
	gl.TexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, GLsizei( frame.width ), GLsizei( frame.height ), 0, GL_RGBA,
		GL_UNSIGNED_BYTE, frame.pixels );
	fFrameWidth = frame.width;
	fFrameHeight = frame.height;
}

} // namespace Rtt
