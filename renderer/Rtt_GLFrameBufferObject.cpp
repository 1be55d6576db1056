/*
 * Manages a GL frame buffer that draws into one texture. Create makes the name and hands over to
 * Update, which attaches the texture and keeps the resulting status. Update and GetTextureName
 * work on the bound frame buffer, so both save the current binding and put it back, while Bind
 * leaves its own in place.
 */
#include "renderer/Rtt_GLFrameBufferObject.h"

#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_GLTexture.h"
#include "renderer/Rtt_RenderLog.h"
#include "renderer/Rtt_Texture.h"

namespace Rtt
{

GLFrameBufferObject::GLFrameBufferObject()
:	fStatus( 0 )
{
}

void GLFrameBufferObject::Create( CPUResource* resource )
{
	GLuint name = 0;
	GL().GenFramebuffers( 1, &name );
	// Stored before Update, which binds the frame buffer through GetName.
	fHandle = NameToHandle( name );
	Update( resource );
}

void GLFrameBufferObject::Update( CPUResource* resource )
{
	GLEntryPoints& gl = GL();
	const FrameBufferObject* fbo = static_cast<const FrameBufferObject*>( resource );
	const Texture* texture = fbo->GetTexture();
	// Null when there is no texture or it has no GPU twin yet; both cases reach the error below.
	const GLTexture* glTexture = texture ? static_cast<const GLTexture*>( texture->GetGPUResource() ) : nullptr;

	GLint previous = 0;
	gl.GetIntegerv( GL_FRAMEBUFFER_BINDING, &previous );
	gl.BindFramebuffer( GL_FRAMEBUFFER, GetName() );
	if ( glTexture )
	{
		gl.FramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture->GetName(), 0 );
	}
	else
	{
		RenderLogPrintf( "ERROR: frame buffer %p has no texture on the GPU to draw into\n", (const void*)fbo );
	}
	// Asked while this frame buffer is still bound, and stored even after the error above.
	fStatus = gl.CheckFramebufferStatus( GL_FRAMEBUFFER );
	gl.BindFramebuffer( GL_FRAMEBUFFER, GLuint( previous ) );
}

void GLFrameBufferObject::Destroy()
{
	GLuint name = GetName();
	if ( name )
	{
		GL().DeleteFramebuffers( 1, &name );
		fHandle = 0;
	}
}

void GLFrameBufferObject::Bind( bool )
{
	GL().BindFramebuffer( GL_FRAMEBUFFER, GetName() );
}

GLuint GLFrameBufferObject::GetTextureName() const
{
	GLEntryPoints& gl = GL();
	GLint previous = 0;
	gl.GetIntegerv( GL_FRAMEBUFFER_BINDING, &previous );
	gl.BindFramebuffer( GL_FRAMEBUFFER, GetName() );
	// Starts at 0, which is the answer if the query writes nothing.
	GLint name = 0;
	gl.GetFramebufferAttachmentParameteriv( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
		GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name );
	gl.BindFramebuffer( GL_FRAMEBUFFER, GLuint( previous ) );
	return GLuint( name );
}

bool GLFrameBufferObject::HasFramebufferBlit( bool* supportsScaled )
{
	if ( supportsScaled )
	{
		*supportsScaled = false;
	}
	return false;
}

} // namespace Rtt
