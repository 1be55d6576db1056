// The engine's default program: the shell that every effect is assembled around and the
// default kernel (the paint's first texture times the vertex colour, premultiplied), as
// GLSL ES 1.00 sources.
//
// Each Display gets one DefaultShader when it initialises: the plain program and the
// texture-depth program (for image rectangles with offset corners). It is installed as the
// shapes' program preparer, so shapes and lines draw until effects choose other programs.
#ifndef _Rtt_DefaultShader_H__
#define _Rtt_DefaultShader_H__

#include "Core/Rtt_Allocator.h"

namespace Rtt
{

class Display;
class Paint;
class Program;
class ProgramHeader;
struct RenderData;

class DefaultShader
{
	public:
		// The shell: declares the attributes, uniforms, samplers, varyings and macros a
		// kernel may use, calls VertexKernel and FragmentKernel, and applies the masks.
		static const char* ShellVertexSource();
		static const char* ShellFragmentSource();
		// The default kernel: position unchanged; texture of fill sampler 0 times the
		// vertex colour.
		static const char* KernelVertexSource();
		static const char* KernelFragmentSource();

		// A program of shell + kernel (each stage: shell source immediately followed by the
		// kernel source) with the ES header of the given precisions; with textureDepth the
		// header also defines TEX_COORD_Z, so the fragment divides the texture coordinate by
		// its depth. Null kernel sources are replaced by the default kernel's.
		static Program* NewProgram( Rtt_Allocator* allocator, const ProgramHeader& header, bool textureDepth,
			const char* kernelVertex = nullptr, const char* kernelFragment = nullptr );

		// Gives display its default programs (made with its allocator and program header)
		// and installs Prepare as the shapes' program preparer. Replaces earlier programs of
		// the same display.
		static void Install( Display& display );
		// Deletes the display's programs (call while its renderer still exists). The
		// preparer is cleared with the last display, when it is still this one.
		static void Uninstall( const Display& display );

		// The program preparer: the default program of the display, the texture-depth one
		// for offset corners. Leaves the data unchanged for a display without programs.
		static void Prepare( const Display& display, Paint& paint, RenderData& data, int w, int h,
			bool hasCornerOffsets );

		// The display's program (textureDepth: the texture-depth one); null when none.
		static Program* GetProgram( const Display& display, bool textureDepth );
};

} // namespace Rtt

#endif // _Rtt_DefaultShader_H__
