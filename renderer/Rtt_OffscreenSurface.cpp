/*
 * Gives drawing a texture-backed frame buffer of its own, made in the constructor and deleted in
 * the destructor. Construction ends either with a complete frame buffer and its texture or with
 * both names 0, in which case SetCurrent binds frame buffer 0, the default one.
 */
#include "renderer/Rtt_OffscreenSurface.h"

#include "Core/Rtt_Integer.h"

namespace Rtt
{

OffscreenSurface::OffscreenSurface( const PlatformSurface& parent )
:	fFrameBuffer( 0 ),
	fTexture( 0 ),
	fWidth( parent.Width() ),
	fHeight( parent.Height() )
{
	if ( fWidth <= 0 || fHeight <= 0 || fWidth > kMaxSide || fHeight > kMaxSide ) { return; }

	// The renderer keeps track of what it bound: both bindings are put back.
	GLint previous = 0, previousTexture = 0;
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &previous );
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &previousTexture );
	glGenFramebuffers( 1, &fFrameBuffer );
	glGenTextures( 1, &fTexture );
	glBindTexture( GL_TEXTURE_2D, fTexture );
	// Only the storage is rounded up: a 1000 x 600 parent gets 1024 x 1024 texels, while Width and
	// Height still report 1000 and 600.
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)Rtt_NextPowerOfTwo( (U32)fWidth ),
		(GLsizei)Rtt_NextPowerOfTwo( (U32)fHeight ), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr );
	glBindFramebuffer( GL_FRAMEBUFFER, fFrameBuffer );
	glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fTexture, 0 );
	// The check applies to the bound frame buffer, so it has to come before the old binding
	// returns.
	const GLenum status = glCheckFramebufferStatus( GL_FRAMEBUFFER );
	glBindFramebuffer( GL_FRAMEBUFFER, (GLuint)previous );
	glBindTexture( GL_TEXTURE_2D, (GLuint)previousTexture );
	if ( GL_FRAMEBUFFER_COMPLETE != status )
	{
		// No context, or a size the driver refuses: nothing to draw into.
		glDeleteTextures( 1, &fTexture );
		glDeleteFramebuffers( 1, &fFrameBuffer );
		fTexture = 0;
		fFrameBuffer = 0;
	}
}

OffscreenSurface::~OffscreenSurface()
{
	if ( fTexture ) { glDeleteTextures( 1, &fTexture ); }
	if ( fFrameBuffer ) { glDeleteFramebuffers( 1, &fFrameBuffer ); }
}

void
OffscreenSurface::SetCurrent() const
{
	glBindFramebuffer( GL_FRAMEBUFFER, fFrameBuffer );
}

void
OffscreenSurface::Flush() const
{
}

} // namespace Rtt
