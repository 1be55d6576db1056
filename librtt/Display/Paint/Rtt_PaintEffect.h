// What a paint needs of the shader effect it owns. The effect's parameters live either in
// four uniforms or in the four per-vertex user-data floats.
#ifndef _Rtt_PaintEffect_H__
#define _Rtt_PaintEffect_H__

struct lua_State;

namespace Rtt
{

class Paint;
class Renderer;
class Uniform;
struct RenderData;

class MPaintEffect
{
	public:
		virtual ~MPaintEffect() {}

		// Whether the effect has parameters at all.
		virtual bool HasEffectData() const = 0;
		// True when the parameters are uniforms, false when they are per-vertex data.
		virtual bool UsesUniforms() const = 0;
		// Parameter uniform 0..3, null where there is none.
		virtual Uniform* GetEffectUniform( int index ) const = 0;
		// The four per-vertex parameter values.
		virtual void GetEffectVertexData( float out[4] ) const = 0;
		// The paint that took the effect over (it deletes the effect).
		virtual void SetOwnerPaint( Paint* paint ) = 0;
		// Pushes the Lua proxy of the effect's parameters.
		virtual void PushEffectProxy( lua_State* L ) = 0;
		// Hands data to the renderer; effects of several passes render those first and
		// draw data with the textures they rendered.
		virtual void Draw( Renderer& renderer, const RenderData& data );
};

} // namespace Rtt

#endif // _Rtt_PaintEffect_H__
