/*
 * Makes the GL object that matches a CPU resource's type and answers questions about the GPU's
 * limits and strings. The constructor hands the base class two GL command buffers; the rest is
 * static queries and error logging that go through GL(). Some answers are kept in function
 * statics, so their first call needs a current GL context and later calls repeat the first result.
 */
#include "renderer/Rtt_GLRenderer.h"

#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_GLCommandBuffer.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLProgram.h"
#include "renderer/Rtt_GLTexture.h"
#include "renderer/Rtt_GLVideoTexture.h"
#include "renderer/Rtt_RenderLog.h"

#include <cstring>

namespace Rtt
{

GLRenderer::GLRenderer( Rtt_Allocator* allocator )
:	Super( allocator )
{
	SetCommandBuffers( new GLCommandBuffer( allocator ), new GLCommandBuffer( allocator ) );
}

GPUResource* GLRenderer::Create( const CPUResource* resource )
{
	switch ( resource->GetType() )
	{
		case CPUResource::kFrameBufferObject: return new GLFrameBufferObject;
		case CPUResource::kGeometry: return new GLGeometry;
		case CPUResource::kProgram: return new GLProgram;
		case CPUResource::kTexture: return new GLTexture;
		case CPUResource::kVideoTexture: return new GLVideoTexture;
		default:
			return nullptr;
	}
}

uint32_t GLRenderer::GetMaxTextureSize()
{
	static GLint sMaxTextureSize = -1;
	if ( sMaxTextureSize < 0 )
	{
		// Starts at -1 because a failed glGetIntegerv leaves the variable untouched. The 1024
		// fallback is cached too, so the query is not tried again.
		GLint value = -1;
		GL().GetIntegerv( GL_MAX_TEXTURE_SIZE, &value );
		sMaxTextureSize = value > 0 ? value : 1024;
	}
	return uint32_t( sMaxTextureSize );
}

const char* GLRenderer::GetGlString( const char* name )
{
	static const struct { const char* name; GLenum value; } kStrings[] =
	{
		{ "GL_VENDOR", GL_VENDOR },
		{ "GL_RENDERER", GL_RENDERER },
		{ "GL_VERSION", GL_VERSION },
		{ "GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION },
		{ "GL_EXTENSIONS", GL_EXTENSIONS }
	};
	if ( name )
	{
		for ( const auto& entry : kStrings )
		{
			if ( 0 == strcmp( name, entry.name ) )
			{
				// glGetString returns null on an error; the empty string spares callers a null
				// check. The text belongs to GL and must not be freed.
				const char* value = reinterpret_cast<const char*>( GL().GetString( entry.value ) );
				return value ? value : "";
			}
		}
	}
	return "";
}

bool GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders()
{
	static int sSupported = -1;
	if ( sSupported < 0 )
	{
		GLint range[2] = { 0, 0 };
		GLint precision = 0;
		const GLenum kinds[] = { GL_LOW_FLOAT, GL_MEDIUM_FLOAT, GL_HIGH_FLOAT };
		// Each query overwrites the one before, so GL_HIGH_FLOAT must stay last: its numbers
		// decide the answer. GL reports zero range and precision for a format the stage lacks.
		for ( GLenum kind : kinds )
		{
			GL().GetShaderPrecisionFormat( GL_FRAGMENT_SHADER, kind, range, &precision );
		}
		sSupported = ( range[0] != 0 || range[1] != 0 || precision != 0 ) ? 1 : 0;
	}
	return sSupported > 0;
}

uint32_t GLRenderer::GetMaxUniformVectorsCount()
{
	GLint value = 0;
	GL().GetIntegerv( GL_MAX_VERTEX_UNIFORM_VECTORS, &value );
	// Holds back 20 vectors, so a limit of 128 gives 108. The test keeps a limit below 20 from
	// wrapping to a huge unsigned number.
	return value > 20 ? uint32_t( value - 20 ) : 0;
}

int GLRenderer::GetMaxVertexTextureUnits()
{
	static GLint sUnits = -1;
	if ( sUnits < 0 )
	{
		GLint value = -1;
		GL().GetIntegerv( GL_MAX_TEXTURE_IMAGE_UNITS, &value );
		sUnits = value >= 0 ? value : 0;
	}
	return sUnits;
}

void GLCheckError( const char* file, int line )
{
	// Reading the error also clears it, so a second check straight after does not report the same
	// one again.
	const GLenum error = GL().GetError();
	switch ( error )
	{
		case GL_NO_ERROR: break;
		case GL_INVALID_ENUM: GLLogError( "GL_INVALID_ENUM (%s:%d)\n", file, line ); break;
		case GL_INVALID_VALUE: GLLogError( "GL_INVALID_VALUE (%s:%d)\n", file, line ); break;
		case GL_INVALID_OPERATION: GLLogError( "GL_INVALID_OPERATION (%s:%d)\n", file, line ); break;
		case GL_INVALID_FRAMEBUFFER_OPERATION: GLLogError( "GL_INVALID_FRAMEBUFFER_OPERATION (%s:%d)\n", file, line ); break;
		case GL_OUT_OF_MEMORY: GLLogError( "GL_OUT_OF_MEMORY (%s:%d)\n", file, line ); break;
		default: GLLogError( "Unknown OpenGL error (%s:%d)\n", file, line ); break;
	}
}

void GLLogError( const char* format, const char* file, int line )
{
	// The format must take a string and then an int, in that order. Null strings become empty
	// because printing null with %s is undefined.
	RenderLogPrintf( format ? format : "", file ? file : "", line );
}

} // namespace Rtt
