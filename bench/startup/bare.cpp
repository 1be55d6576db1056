// The start-up benchmark's yardstick: the least a program that draws does, with plain
// EGL/GLES2 and no engine. It opens a 320x480 off-screen context, draws one orange
// rectangle, reads one pixel back (so the frame is really drawn) and exits.
#include "../HeadlessGl.h"

#include <cstdio>
#include <initializer_list>

int
main()
{
	HeadlessGl::Context gl;
	if ( const char* problem = gl.Open( 320, 480 ) )
	{
		fprintf( stderr, "bare: %s\n", problem );
		return 1;
	}
	static const char kVertex[] = "attribute vec2 a_Position;\nvoid main() { gl_Position = vec4( a_Position, 0.0, 1.0 ); }\n";
	static const char kFragment[] = "precision mediump float;\nvoid main() { gl_FragColor = vec4( 1.0, 0.5, 0.0, 1.0 ); }\n";
	GLuint program = glCreateProgram();
	for ( GLenum type : { (GLenum)GL_VERTEX_SHADER, (GLenum)GL_FRAGMENT_SHADER } )
	{
		const char* source = GL_VERTEX_SHADER == type ? kVertex : kFragment;
		GLuint shader = glCreateShader( type );
		glShaderSource( shader, 1, &source, nullptr );
		glCompileShader( shader );
		glAttachShader( program, shader );
	}
	glBindAttribLocation( program, 0, "a_Position" );
	glLinkProgram( program );
	glUseProgram( program );
	const GLfloat kQuad[] = { -0.3f, -0.2f, 0.3f, -0.2f, -0.3f, 0.2f, 0.3f, 0.2f };
	glClearColor( 0.0f, 0.0f, 0.0f, 1.0f );
	glClear( GL_COLOR_BUFFER_BIT );
	glEnableVertexAttribArray( 0 );
	glVertexAttribPointer( 0, 2, GL_FLOAT, GL_FALSE, 0, kQuad );
	glDrawArrays( GL_TRIANGLE_STRIP, 0, 4 );
	unsigned char pixel[4] = {};
	glReadPixels( 160, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel );
	if ( pixel[0] < 200 || pixel[2] > 50 )
	{
		fprintf( stderr, "bare: the rectangle was not drawn\n" );
		return 1;
	}
	return 0;
}
