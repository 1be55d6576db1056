// The OpenGL ES 2 renderer: the front end with two GL command buffers and the factory of
// the GL twin of each resource type, plus the GPU's limits and strings.
#ifndef _Rtt_GLRenderer_H__
#define _Rtt_GLRenderer_H__

#include "renderer/Rtt_Renderer.h"

#include <cstdint>

namespace Rtt
{

class GLRenderer : public Renderer
{
	public:
		typedef Renderer Super;

		GLRenderer( Rtt_Allocator* allocator );

		// A bare GL twin by resource type (its own Create runs at the next swap); null for
		// uniforms.
		GPUResource* Create( const CPUResource* resource ) override;

	public:
		// GL_MAX_TEXTURE_SIZE, read once per process (1024 when the query leaves it).
		static uint32_t GetMaxTextureSize();
		// The GL string for "GL_VENDOR", "GL_RENDERER", "GL_VERSION", "GL_SHADING_LANGUAGE_VERSION"
		// or "GL_EXTENSIONS"; "" for any other name.
		static const char* GetGlString( const char* name );
		// Whether the fragment stage has high precision, computed once.
		static bool GetGpuSupportsHighPrecisionFragmentShaders();
		// GL_MAX_VERTEX_UNIFORM_VECTORS - 20, queried every time.
		static uint32_t GetMaxUniformVectorsCount();
		// GL_MAX_TEXTURE_IMAGE_UNITS, read once (0 when the query leaves it).
		static int GetMaxVertexTextureUnits();
};

// Reads glGetError once and logs the error with file and line.
void GLCheckError( const char* file, int line );
void GLLogError( const char* format, const char* file, int line );

} // namespace Rtt

#endif // _Rtt_GLRenderer_H__
