// The GL twin of a geometry. A geometry stored on the GPU keeps a vertex array object and
// vertex, index and instance buffers; any other geometry gets no GL objects and is drawn
// from client-side pointers into its own vertex data.
#ifndef _Rtt_GLGeometry_H__
#define _Rtt_GLGeometry_H__

#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_Geometry.h"

#include <GLES2/gl2.h>

namespace Rtt
{

class GLGeometry : public GPUResource
{
	public:
		GLGeometry();
		~GLGeometry() override;

		void Create( CPUResource* resource ) override;
		void Update( CPUResource* resource ) override;
		void Destroy() override;

		void Bind();
		// The four stock attribute pointers with the given stride; client-side pointers are
		// moved by byteOffset, buffer offsets are the stock ones.
		void BindStockAttributes( uint32_t stride, uint32_t byteOffset );
		void ResolveVertexFormat( const FormatExtensionList* list, uint32_t stride, uint32_t firstVertex,
			const Geometry::Vertex* instanceData, uint32_t instanceCount );

		bool HasVertexBuffer() const { return fVBO != 0; }
		bool HasVertexArrayObject() const { return fVAO != 0; }
		GLuint GetVertexArrayObject() const { return fVAO; }
		GLuint GetVertexBuffer() const { return fVBO; }
		GLuint GetIndexBuffer() const { return fIBO; }
		GLuint GetInstanceBuffer() const { return fInstancesVBO; }

	public:
		// Instancing support of the current context, read once from its extension string.
		static bool SupportsInstancing();
		static bool SupportsDivisors();
		// "*EXT" when only GL_EXT_draw_instanced is present (the shader reads gl_InstanceIDEXT),
		// else null. The text after '*' is the suffix.
		static const char* InstanceIDSuffix();
		// Forget what was read, so the next query reads the current context again.
		static void ResetInstancingSupport();

		static void DrawArraysInstanced( GLenum mode, GLint first, GLsizei count, GLsizei instanceCount );
		static void DrawElementsInstanced( GLenum mode, GLsizei count, GLenum type, const void* indices,
			GLsizei instanceCount );
		static void VertexAttribDivisor( GLuint index, GLuint divisor );

		// Points the stock attributes of the context's default vertex array at client memory
		// a few times, with draws of no vertices; call once a context is current, before it
		// draws.
		static void SettleClientArrays();

	private:
		void CreateBuffers( const Geometry* geometry, bool withVertexArrayObject );
		void DeleteBuffers();
		void CreateInstanceBuffer( const Geometry* geometry );
		void RecordClientPointers( const Geometry* geometry );
		void UploadVertices( const Geometry* geometry, bool allocate );
		uint32_t InstanceBufferSize( const Geometry* geometry, uint32_t instanceCount ) const;

		const uint8_t* fPositionStart;
		const uint8_t* fTexCoordStart;
		const uint8_t* fColorScaleStart;
		const uint8_t* fUserDataStart;
		bool fCompact; // the buffer holds Geometry::CompactVertex records
		GLuint fVAO;
		GLuint fVBO;
		GLuint fIBO;
		GLuint fInstancesVBO;
		int32_t fInstanceCount;
		uint32_t fVertexCount;
		uint32_t fIndexCount;
};

} // namespace Rtt

#endif // _Rtt_GLGeometry_H__
