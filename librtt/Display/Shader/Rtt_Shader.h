// What a paint draws with when it has an effect: the effect's shared resource (its
// programs) bound to this paint's own parameter values. Each paint owns its own shader,
// a clone of the effect's prototype.
#ifndef _Rtt_Shader_H__
#define _Rtt_Shader_H__

#include "Core/Rtt_Allocator.h"
#include "Display/Paint/Rtt_PaintEffect.h"

#include <memory>

namespace Rtt
{

class Program;
class ShaderData;
class ShaderResource;
struct RenderData;

class Shader : public MPaintEffect
{
	public:
		// Takes over data (may be null) and becomes its owner.
		Shader( const std::shared_ptr< ShaderResource >& resource, ShaderData* data );
		~Shader() override;

		Shader( const Shader& ) = delete;
		Shader& operator=( const Shader& ) = delete;

		// A new shader on the same resource with a copy of the parameter values.
		Shader* Clone( Rtt_Allocator* allocator ) const;

		// The effect's program of the version (ShaderResource::kPlainVersion or
		// kTextureDepthVersion) into data; false, data untouched, when there is none.
		bool Prepare( RenderData& data, int version ) const;
		Program* GetProgram( int version ) const;

		const std::shared_ptr< ShaderResource >& GetResource() const { return fResource; }
		ShaderData* GetData() const { return fData; }
		Paint* GetPaint() const { return fPaint; }

	public:
		bool HasEffectData() const override;
		bool UsesUniforms() const override;
		Uniform* GetEffectUniform( int index ) const override;
		void GetEffectVertexData( float out[4] ) const override;
		void SetOwnerPaint( Paint* paint ) override { fPaint = paint; }
		void PushEffectProxy( lua_State* L ) override;

	private:
		std::shared_ptr< ShaderResource > fResource;
		ShaderData* fData;
		Paint* fPaint;
};

} // namespace Rtt

#endif // _Rtt_Shader_H__
