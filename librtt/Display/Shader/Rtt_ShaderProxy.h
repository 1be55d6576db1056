// Stands in a graph for another shader, which can be replaced after the graph is linked:
// the graph's paint texture inputs are reached through proxies, so that a graph used as a
// node of another graph samples that graph's input instead.
#ifndef _Rtt_ShaderProxy_H__
#define _Rtt_ShaderProxy_H__

#include "Display/Shader/Rtt_Shader.h"

#include <memory>

namespace Rtt
{

class ShaderProxy : public Shader
{
	public:
		typedef Shader Super;

	public:
		explicit ShaderProxy( const std::shared_ptr< Shader >& target );
		~ShaderProxy() override;

		// The index is ignored: the target becomes shader.
		void SetInput( int index, const std::shared_ptr< Shader >& shader );
		const std::shared_ptr< Shader >& GetTarget() const { return fTarget; }

	public:
		bool HasChildren() const override;
		Texture* GetOutputTexture() const override;
		void PrepareOffscreen( const TargetOptions& options, const RenderData& paintData ) override;
		void RenderToTexture( Renderer& renderer ) override;
		void Log( const char* prefix, bool isLast ) const override;

	private:
		std::shared_ptr< Shader > fTarget;
};

} // namespace Rtt

#endif // _Rtt_ShaderProxy_H__
