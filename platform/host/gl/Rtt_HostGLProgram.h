// The host's own small GL programs (the splash, the native layer): a vertex and a fragment
// shader linked with the attributes aPosition at 0 and aTexCoord at 1.
#ifndef _Rtt_HostGLProgram_H__
#define _Rtt_HostGLProgram_H__

namespace Rtt
{

namespace HostGLProgram
{
	// The linked program, or 0 when a shader does not compile or the program does not link.
	unsigned Make( const char* vertexSource, const char* fragmentSource );
}

} // namespace Rtt

#endif // _Rtt_HostGLProgram_H__
