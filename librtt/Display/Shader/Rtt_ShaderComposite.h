// A shader that may consume other shaders: a node of a multi-pass effect. Before it draws,
// its inputs render into their output textures (their own inputs first), and it samples
// those instead of the paint's textures. The root of a graph also knows every node by
// name, so that Lua reaches a node's parameters as fill.effect.<node>.<parameter>.
#ifndef _Rtt_ShaderComposite_H__
#define _Rtt_ShaderComposite_H__

#include "Display/Shader/Rtt_Shader.h"

#include <map>
#include <memory>
#include <string>

namespace Rtt
{

class LuaUserdataProxy;

class ShaderComposite : public Shader
{
	public:
		typedef Shader Super;

		enum { kNumInputs = 2 };

	public:
		ShaderComposite( const std::shared_ptr< ShaderResource >& resource, ShaderData* data );
		~ShaderComposite() override;

		Shader* Clone( Rtt_Allocator* allocator ) const override;
		void Finalize() override { fFinalized = true; }
		bool IsFinalized() const { return fFinalized; }

		// Before Finalize: input index (0 or 1) becomes shader. After: the paint texture
		// stand-in named "paint1" (index 0) or "paint2" (index 1) forwards to shader instead.
		void SetInput( int index, const std::shared_ptr< Shader >& shader );
		const std::shared_ptr< Shader >& GetInput( int index ) const { return fInputs[index & 1]; }

		// Node name -> shader of the graph (not owned: the graph's inputs own them).
		Shader* FindNamedShader( const char* name ) const;
		void AddNamedShader( const char* name, Shader* shader );
		bool HasNamedShaders() const { return ! fNamedShaders.empty(); }

		LuaUserdataProxy* GetProxy() const { return fProxy; }
		void SetProxy( LuaUserdataProxy* proxy ) { fProxy = proxy; }
		void DetachProxy() { fProxy = nullptr; }

	public:
		bool HasChildren() const override;
		void PrepareOffscreen( const TargetOptions& options, const RenderData& paintData ) override;
		void RenderToTexture( Renderer& renderer ) override;
		void Log( const char* prefix, bool isLast ) const override;
		void PushEffectProxy( lua_State* L ) override;

	protected:
		void DrawOwn( Renderer& renderer, const RenderData& data ) override;

	private:
		// The inputs' output textures in place of data's paint textures (a missing input keeps its texture).
		void UseInputTextures( RenderData& data ) const;

	private:
		LuaUserdataProxy* fProxy;
		std::map< std::string, Shader*, std::less<> > fNamedShaders;
		std::shared_ptr< Shader > fInputs[kNumInputs];
		bool fFinalized;
};

} // namespace Rtt

#endif // _Rtt_ShaderComposite_H__
