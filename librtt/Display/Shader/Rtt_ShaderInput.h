// A leaf of a multi-pass effect: stands for one of the paint's own textures ("paint1" the
// first, "paint2" the second), which it hands to the pass that consumes it.
#ifndef _Rtt_ShaderInput_H__
#define _Rtt_ShaderInput_H__

#include "Display/Shader/Rtt_Shader.h"

#include <string>

namespace Rtt
{

class ShaderInput : public Shader
{
	public:
		typedef Shader Super;

		// Whether name is one of the reserved paint texture names.
		static bool IsInputName( const char* name );

	public:
		explicit ShaderInput( const char* name );

		const std::string& GetName() const { return fName; }

	public:
		Shader* Clone( Rtt_Allocator* allocator ) const override;
		Texture* GetOutputTexture() const override { return fTexture; }
		void PrepareOffscreen( const TargetOptions& options, const RenderData& paintData ) override;
		void RenderToTexture( Renderer& ) override {}
		void Log( const char* prefix, bool isLast ) const override;

	private:
		std::string fName;
		Texture* fTexture;
};

} // namespace Rtt

#endif // _Rtt_ShaderInput_H__
