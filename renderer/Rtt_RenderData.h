// What one drawable asks the renderer for: its geometry and program, the textures and
// uniforms the program samples, and the blend state. The renderer keeps the previous one
// by value and records only what changed.
#ifndef _Rtt_RenderData_H__
#define _Rtt_RenderData_H__

#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_RenderTypes.h"

namespace Rtt
{

class Geometry;
class Program;
class Texture;
class Uniform;

struct RenderData
{
	// Everything null, the default blend mode and the "add" equation.
	RenderData();

	// Prints the state and every used vertex through the renderer log.
	void Log( const char* label = nullptr ) const;

	Geometry* fGeometry;
	Program* fProgram;
	Texture* fFillTexture0;
	Texture* fFillTexture1;
	Texture* fMaskTexture;
	Uniform* fMaskUniform; // the mask's mat3
	Uniform* fUserUniform0;
	Uniform* fUserUniform1;
	Uniform* fUserUniform2;
	Uniform* fUserUniform3;
	BlendMode fBlendMode;
	RenderTypes::BlendEquation fBlendEquation;
};

// The plug-in hook of a drawable's effect data, called whenever a program is bound for it
// (it may write state blocks through the renderer handle it is given).
struct RenderShaderData
{
	typedef void ( *ProgramBoundFunction )( const void* rendererHandle, void* userData );

	ProgramBoundFunction programBound; // null: nothing to call
	void* userData;
};

} // namespace Rtt

#endif // _Rtt_RenderData_H__
