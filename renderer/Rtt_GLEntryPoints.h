// The one table through which the renderer reaches OpenGL ES.
//
// Core ES 2.0 functions are linked directly; the extension functions (vertex array
// objects, instanced draws, attribute divisors) are looked up with eglGetProcAddress once
// a context is current. Tests replace entries to count or inspect calls.
#ifndef _Rtt_GLEntryPoints_H__
#define _Rtt_GLEntryPoints_H__

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace Rtt
{

// Must stay a plain struct of pointers, because the default table is cleared with memset before it
// is filled. A core function added here also needs its line in MakeDefaultTable, or its entry
// stays null; an extension function needs a reset and a lookup in LoadExtensions.
struct GLEntryPoints
{
	// OpenGL ES 2.0
	void ( GL_APIENTRY *ActiveTexture )( GLenum texture );
	void ( GL_APIENTRY *AttachShader )( GLuint program, GLuint shader );
	void ( GL_APIENTRY *BindAttribLocation )( GLuint program, GLuint index, const GLchar* name );
	void ( GL_APIENTRY *BindBuffer )( GLenum target, GLuint buffer );
	// Replaces the one current binding, so code that binds a frame buffer just to inspect or
	// change it reads the old name first and restores it.
	void ( GL_APIENTRY *BindFramebuffer )( GLenum target, GLuint framebuffer );
	void ( GL_APIENTRY *BindTexture )( GLenum target, GLuint texture );
	void ( GL_APIENTRY *BlendEquation )( GLenum mode );
	void ( GL_APIENTRY *BlendFunc )( GLenum sfactor, GLenum dfactor );
	void ( GL_APIENTRY *BlendFuncSeparate )( GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha );
	// Makes new storage for the buffer bound to target. A null data pointer reserves the bytes
	// without filling them, as the instance buffer does.
	void ( GL_APIENTRY *BufferData )( GLenum target, GLsizeiptr size, const void* data, GLenum usage );
	// Writes into storage that BufferData made earlier; offset plus size must stay inside it,
	// which is why GLGeometry clamps its counts before calling.
	void ( GL_APIENTRY *BufferSubData )( GLenum target, GLintptr offset, GLsizeiptr size, const void* data );
	// Answers for the frame buffer bound at the time of the call, not for a named one.
	GLenum ( GL_APIENTRY *CheckFramebufferStatus )( GLenum target );
	void ( GL_APIENTRY *Clear )( GLbitfield mask );
	void ( GL_APIENTRY *ClearColor )( GLfloat r, GLfloat g, GLfloat b, GLfloat a );
	void ( GL_APIENTRY *ClearDepthf )( GLfloat depth );
	void ( GL_APIENTRY *ClearStencil )( GLint s );
	void ( GL_APIENTRY *CompileShader )( GLuint shader );
	void ( GL_APIENTRY *CopyTexSubImage2D )( GLenum target, GLint level, GLint xoffset, GLint yoffset,
		GLint x, GLint y, GLsizei width, GLsizei height );
	GLuint ( GL_APIENTRY *CreateProgram )();
	GLuint ( GL_APIENTRY *CreateShader )( GLenum type );
	void ( GL_APIENTRY *DeleteBuffers )( GLsizei n, const GLuint* buffers );
	void ( GL_APIENTRY *DeleteFramebuffers )( GLsizei n, const GLuint* framebuffers );
	void ( GL_APIENTRY *DeleteProgram )( GLuint program );
	void ( GL_APIENTRY *DeleteShader )( GLuint shader );
	void ( GL_APIENTRY *DeleteTextures )( GLsizei n, const GLuint* textures );
	void ( GL_APIENTRY *Disable )( GLenum cap );
	void ( GL_APIENTRY *DisableVertexAttribArray )( GLuint index );
	// Also the fallback for DrawArraysInstancedEXT. A count of 0 is valid and draws nothing, which
	// GLGeometry::SettleClientArrays relies on.
	void ( GL_APIENTRY *DrawArrays )( GLenum mode, GLint first, GLsizei count );
	// The indices argument is a byte offset while an index buffer is bound and a client address
	// otherwise.
	void ( GL_APIENTRY *DrawElements )( GLenum mode, GLsizei count, GLenum type, const void* indices );
	void ( GL_APIENTRY *Enable )( GLenum cap );
	// The enabled state belongs to the bound vertex array object, or to the context's default
	// state when none is bound.
	void ( GL_APIENTRY *EnableVertexAttribArray )( GLuint index );
	void ( GL_APIENTRY *Finish )();
	void ( GL_APIENTRY *FramebufferTexture2D )( GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
		GLint level );
	void ( GL_APIENTRY *GenBuffers )( GLsizei n, GLuint* buffers );
	void ( GL_APIENTRY *GenFramebuffers )( GLsizei n, GLuint* framebuffers );
	void ( GL_APIENTRY *GenTextures )( GLsizei n, GLuint* textures );
	void ( GL_APIENTRY *GetActiveUniform )( GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,
		GLint* size, GLenum* type, GLchar* name );
	// Returns one recorded error and clears it, so emptying the record takes repeated calls until
	// GL_NO_ERROR.
	GLenum ( GL_APIENTRY *GetError )();
	void ( GL_APIENTRY *GetFramebufferAttachmentParameteriv )( GLenum target, GLenum attachment, GLenum pname,
		GLint* params );
	void ( GL_APIENTRY *GetIntegerv )( GLenum pname, GLint* data );
	void ( GL_APIENTRY *GetProgramInfoLog )( GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog );
	void ( GL_APIENTRY *GetProgramiv )( GLuint program, GLenum pname, GLint* params );
	void ( GL_APIENTRY *GetShaderInfoLog )( GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog );
	void ( GL_APIENTRY *GetShaderiv )( GLuint shader, GLenum pname, GLint* params );
	void ( GL_APIENTRY *GetShaderPrecisionFormat )( GLenum shadertype, GLenum precisiontype, GLint* range,
		GLint* precision );
	// HasExtension reads the extension string through this entry of the shared table, so replacing
	// it changes which extensions appear to be present.
	const GLubyte* ( GL_APIENTRY *GetString )( GLenum name );
	GLint ( GL_APIENTRY *GetUniformLocation )( GLuint program, const GLchar* name );
	void ( GL_APIENTRY *LinkProgram )( GLuint program );
	void ( GL_APIENTRY *PixelStorei )( GLenum pname, GLint param );
	void ( GL_APIENTRY *ReadPixels )( GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
		void* pixels );
	void ( GL_APIENTRY *Scissor )( GLint x, GLint y, GLsizei width, GLsizei height );
	void ( GL_APIENTRY *ShaderSource )( GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length );
	void ( GL_APIENTRY *TexImage2D )( GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
		GLint border, GLenum format, GLenum type, const void* pixels );
	void ( GL_APIENTRY *TexParameteri )( GLenum target, GLenum pname, GLint param );
	void ( GL_APIENTRY *TexSubImage2D )( GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
		GLsizei height, GLenum format, GLenum type, const void* pixels );
	void ( GL_APIENTRY *Uniform1f )( GLint location, GLfloat v0 );
	void ( GL_APIENTRY *Uniform1fv )( GLint location, GLsizei count, const GLfloat* value );
	void ( GL_APIENTRY *Uniform1i )( GLint location, GLint v0 );
	void ( GL_APIENTRY *Uniform2fv )( GLint location, GLsizei count, const GLfloat* value );
	void ( GL_APIENTRY *Uniform3fv )( GLint location, GLsizei count, const GLfloat* value );
	void ( GL_APIENTRY *Uniform4fv )( GLint location, GLsizei count, const GLfloat* value );
	void ( GL_APIENTRY *UniformMatrix2fv )( GLint location, GLsizei count, GLboolean transpose, const GLfloat* value );
	void ( GL_APIENTRY *UniformMatrix3fv )( GLint location, GLsizei count, GLboolean transpose, const GLfloat* value );
	void ( GL_APIENTRY *UniformMatrix4fv )( GLint location, GLsizei count, GLboolean transpose, const GLfloat* value );
	void ( GL_APIENTRY *UseProgram )( GLuint program );
	// Captures the buffer bound to GL_ARRAY_BUFFER at the time of the call. With a buffer bound,
	// pointer is a byte offset into it; with none, it is a client address that must still be valid
	// when the draw happens.
	void ( GL_APIENTRY *VertexAttribPointer )( GLuint index, GLint size, GLenum type, GLboolean normalized,
		GLsizei stride, const void* pointer );
	void ( GL_APIENTRY *Viewport )( GLint x, GLint y, GLsizei width, GLsizei height );

	// Extensions (null until LoadExtensions found them).
	void ( GL_APIENTRY *BindVertexArrayOES )( GLuint array );
	// The name 0 is not an object, so GLGeometry uses 0 to mean that it has none.
	void ( GL_APIENTRY *DeleteVertexArraysOES )( GLsizei n, const GLuint* arrays );
	void ( GL_APIENTRY *GenVertexArraysOES )( GLsizei n, GLuint* arrays );
	// May be null even after LoadExtensions; GLGeometry::DrawArraysInstanced tests it and falls
	// back to a plain draw.
	void ( GL_APIENTRY *DrawArraysInstancedEXT )( GLenum mode, GLint start, GLsizei count, GLsizei primcount );
	// The indexed counterpart, tested in the same way by GLGeometry::DrawElementsInstanced.
	void ( GL_APIENTRY *DrawElementsInstancedEXT )( GLenum mode, GLsizei count, GLenum type, const void* indices,
		GLsizei primcount );
	// Looked up only for GL_EXT_instanced_arrays, so it can be null while the two instanced draws
	// above are present.
	void ( GL_APIENTRY *VertexAttribDivisorEXT )( GLuint index, GLuint divisor );

	// Looks up the extension functions of the current context (only those whose extension
	// the context lists). Called by the command buffer's initialisation.
	void LoadExtensions();

	// All three pointers are required, because a geometry that makes an object must also be able
	// to bind and delete it. The answer is false until LoadExtensions has run.
	bool HasVertexArrayObjects() const { return GenVertexArraysOES && BindVertexArrayOES && DeleteVertexArraysOES; }

	// Whether the current context's extension string holds this exact name.
	static bool HasExtension( const char* name );
};

// The process's table.
GLEntryPoints& GL();

} // namespace Rtt

#endif // _Rtt_GLEntryPoints_H__
