/*
 * Builds the single table of OpenGL ES function pointers and fills in its optional part from the
 * current context. GL() makes the table at its first call, with the core functions set and the
 * extension pointers null. LoadExtensions then needs a current context, since it reads the
 * extension string before it asks EGL for addresses. The table is shared and writable, so an entry
 * replaced through GL() changes what later callers reach.
 */
#include "renderer/Rtt_GLEntryPoints.h"

#include <EGL/egl.h>

#include <cstring>

namespace Rtt
{

namespace
{

// Core entries take the addresses of the linked functions, so this step needs no context.
GLEntryPoints MakeDefaultTable()
{
	GLEntryPoints t;
	// Nulls the extension pointers too, which nothing below sets; HasVertexArrayObjects and the
	// instanced draw fallbacks test them for null.
	memset( &t, 0, sizeof( t ) );
	t.ActiveTexture = &glActiveTexture;
	t.AttachShader = &glAttachShader;
	t.BindAttribLocation = &glBindAttribLocation;
	t.BindBuffer = &glBindBuffer;
	t.BindFramebuffer = &glBindFramebuffer;
	t.BindTexture = &glBindTexture;
	t.BlendEquation = &glBlendEquation;
	t.BlendFunc = &glBlendFunc;
	t.BlendFuncSeparate = &glBlendFuncSeparate;
	t.BufferData = &glBufferData;
	t.BufferSubData = &glBufferSubData;
	t.CheckFramebufferStatus = &glCheckFramebufferStatus;
	t.Clear = &glClear;
	t.ClearColor = &glClearColor;
	t.ClearDepthf = &glClearDepthf;
	t.ClearStencil = &glClearStencil;
	t.CompileShader = &glCompileShader;
	t.CopyTexSubImage2D = &glCopyTexSubImage2D;
	t.CreateProgram = &glCreateProgram;
	t.CreateShader = &glCreateShader;
	t.DeleteBuffers = &glDeleteBuffers;
	t.DeleteFramebuffers = &glDeleteFramebuffers;
	t.DeleteProgram = &glDeleteProgram;
	t.DeleteShader = &glDeleteShader;
	t.DeleteTextures = &glDeleteTextures;
	t.Disable = &glDisable;
	t.DisableVertexAttribArray = &glDisableVertexAttribArray;
	t.DrawArrays = &glDrawArrays;
	t.DrawElements = &glDrawElements;
	t.Enable = &glEnable;
	t.EnableVertexAttribArray = &glEnableVertexAttribArray;
	t.Finish = &glFinish;
	t.FramebufferTexture2D = &glFramebufferTexture2D;
	t.GenBuffers = &glGenBuffers;
	t.GenFramebuffers = &glGenFramebuffers;
	t.GenTextures = &glGenTextures;
	t.GetActiveUniform = &glGetActiveUniform;
	t.GetError = &glGetError;
	t.GetFramebufferAttachmentParameteriv = &glGetFramebufferAttachmentParameteriv;
	t.GetIntegerv = &glGetIntegerv;
	t.GetProgramInfoLog = &glGetProgramInfoLog;
	t.GetProgramiv = &glGetProgramiv;
	t.GetShaderInfoLog = &glGetShaderInfoLog;
	t.GetShaderiv = &glGetShaderiv;
	t.GetShaderPrecisionFormat = &glGetShaderPrecisionFormat;
	t.GetString = &glGetString;
	t.GetUniformLocation = &glGetUniformLocation;
	t.LinkProgram = &glLinkProgram;
	t.PixelStorei = &glPixelStorei;
	t.ReadPixels = &glReadPixels;
	t.Scissor = &glScissor;
	t.ShaderSource = &glShaderSource;
	t.TexImage2D = &glTexImage2D;
	t.TexParameteri = &glTexParameteri;
	t.TexSubImage2D = &glTexSubImage2D;
	t.Uniform1f = &glUniform1f;
	t.Uniform1fv = &glUniform1fv;
	t.Uniform1i = &glUniform1i;
	t.Uniform2fv = &glUniform2fv;
	t.Uniform3fv = &glUniform3fv;
	t.Uniform4fv = &glUniform4fv;
	t.UniformMatrix2fv = &glUniformMatrix2fv;
	t.UniformMatrix3fv = &glUniformMatrix3fv;
	t.UniformMatrix4fv = &glUniformMatrix4fv;
	t.UseProgram = &glUseProgram;
	t.VertexAttribPointer = &glVertexAttribPointer;
	t.Viewport = &glViewport;
	return t;
}

// F is deduced from the slot, so the untyped EGL address is cast to that slot's own signature.
template < typename F >
void Lookup( F& slot, const char* name )
{
	slot = reinterpret_cast<F>( eglGetProcAddress( name ) );
}

} // anonymous namespace

GLEntryPoints& GL()
{
	// A function-local static is initialised once, even when several threads make the first call
	// together.
	static GLEntryPoints sTable = MakeDefaultTable();
	return sTable;
}

bool GLEntryPoints::HasExtension( const char* name )
{
	const char* extensions = reinterpret_cast<const char*>( GL().GetString( GL_EXTENSIONS ) );
	if ( ! extensions || ! name || ! name[0] )
	{
		return false;
	}
	const size_t length = strlen( name );
	// A substring hit is not enough: GL_EXT_draw inside GL_EXT_draw_instanced starts a word but is
	// followed by '_', so the search goes on one character later.
	for ( const char* p = strstr( extensions, name ); p; p = strstr( p + 1, name ) )
	{
		const bool startsWord = ( p == extensions ) || ( ' ' == p[-1] );
		const bool endsWord = ( '\0' == p[length] ) || ( ' ' == p[length] );
		if ( startsWord && endsWord )
		{
			return true;
		}
	}
	return false;
}

void GLEntryPoints::LoadExtensions()
{
	// Cleared first so that a repeat call for a context with fewer extensions keeps no pointer
	// from the earlier one.
	BindVertexArrayOES = nullptr;
	DeleteVertexArraysOES = nullptr;
	GenVertexArraysOES = nullptr;
	DrawArraysInstancedEXT = nullptr;
	DrawElementsInstancedEXT = nullptr;
	VertexAttribDivisorEXT = nullptr;

	// The string is checked before the lookup because eglGetProcAddress may return a non-null
	// address for a function the context does not support.
	if ( HasExtension( "GL_OES_vertex_array_object" ) )
	{
		Lookup( BindVertexArrayOES, "glBindVertexArrayOES" );
		Lookup( DeleteVertexArraysOES, "glDeleteVertexArraysOES" );
		Lookup( GenVertexArraysOES, "glGenVertexArraysOES" );
	}
	// Either extension brings the instanced draws, but the divisor below depends on
	// GL_EXT_instanced_arrays alone.
	if ( HasExtension( "GL_EXT_instanced_arrays" ) || HasExtension( "GL_EXT_draw_instanced" ) )
	{
		Lookup( DrawArraysInstancedEXT, "glDrawArraysInstancedEXT" );
		Lookup( DrawElementsInstancedEXT, "glDrawElementsInstancedEXT" );
	}
	if ( HasExtension( "GL_EXT_instanced_arrays" ) )
	{
		Lookup( VertexAttribDivisorEXT, "glVertexAttribDivisorEXT" );
	}
}

} // namespace Rtt
