/*
 * Builds a GL program from two shader sources, handing back 0 on failure with the shaders and
 * program it made deleted. It needs a current GL context.
 */
#include "Rtt_HostGLProgram.h"

#include <GLES2/gl2.h>

namespace Rtt
{

namespace
{

GLuint
Compile( GLenum type, const char* source )
{
	GLuint shader = glCreateShader( type );
	glShaderSource( shader, 1, &source, nullptr );
	glCompileShader( shader );
	GLint ok = 0;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &ok );
	if ( ! ok )
	{
		glDeleteShader( shader );
		return 0;
	}
	return shader;
}

} // namespace

unsigned
HostGLProgram::Make( const char* vertexSource, const char* fragmentSource )
{
	GLuint program = 0;
	GLuint vs = Compile( GL_VERTEX_SHADER, vertexSource );
	GLuint fs = Compile( GL_FRAGMENT_SHADER, fragmentSource );
	if ( vs && fs )
	{
		program = glCreateProgram();
		glAttachShader( program, vs );
		glAttachShader( program, fs );
		// Attribute locations take effect only at linking, so they are bound before it.
		glBindAttribLocation( program, 0, "aPosition" );
		glBindAttribLocation( program, 1, "aTexCoord" );
		glLinkProgram( program );
		GLint linked = 0;
		glGetProgramiv( program, GL_LINK_STATUS, &linked );
		if ( ! linked )
		{
			glDeleteProgram( program );
			program = 0;
		}
	}
	// A shader attached to a linked program is only flagged here; GL frees it when the program
	// goes.
	if ( vs ) { glDeleteShader( vs ); }
	if ( fs ) { glDeleteShader( fs ); }
	return program;
}

} // namespace Rtt
