// What a paint draws with when it has an effect: the effect's shared resource (its
// programs) bound to this paint's own parameter values. Each paint owns its own shader,
// a clone of the effect's prototype.
//
// Inside a multi-pass effect a shader is also one pass: it renders into its own output
// texture (through its own frame buffer and quad), which the pass that consumes it samples.
#ifndef _Rtt_Shader_H__
#define _Rtt_Shader_H__

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_Types.h"
#include "Display/Paint/Rtt_PaintEffect.h"
#include "renderer/Rtt_Texture.h"

#include <memory>

namespace Rtt
{

class FrameBufferObject;
class ObjectHandleKind;
class Geometry;
class MPaintObserver;
class Program;
class ShaderData;
class ShaderResource;
class TextureVolatile;
struct RenderData;

class Shader : public MPaintEffect
{
	public:
		// The size and sampling of the textures that the passes of one draw render into:
		// those of the paint's first texture.
		struct TargetOptions
		{
			U32 width;
			U32 height;
			Texture::Format format;
			Texture::Filter filter;
		};

	public:
		// Kinds of the handles that plug-in callbacks get for a shader and a render data.
		static const ObjectHandleKind& HandleKind();
		static const ObjectHandleKind& RenderDataHandleKind();

	public:
		// Takes over data (may be null) and becomes its owner.
		Shader( const std::shared_ptr< ShaderResource >& resource, ShaderData* data );
		~Shader() override;

		Shader( const Shader& ) = delete;
		Shader& operator=( const Shader& ) = delete;

		// A new shader on the same resource with a copy of the parameter values.
		virtual Shader* Clone( Rtt_Allocator* allocator ) const;
		// Called once a graph is linked: from then on its inputs stay.
		virtual void Finalize() {}

		// The effect's program of the version (ShaderResource::kPlainVersion or
		// kTextureDepthVersion) into data; false, data untouched, when there is none.
		bool Prepare( RenderData& data, int version ) const;
		// Tells the effect's data type (when it has a prepare callback) that data draws with
		// this shader for an object of the pixel size.
		void DidPrepare( RenderData& data, int width, int height, int version );
		Program* GetProgram( int version ) const;

		const std::shared_ptr< ShaderResource >& GetResource() const { return fResource; }
		ShaderData* GetData() const { return fData; }
		// The paint of this shader, or of the nearest shader up the graph that has one.
		Paint* GetPaint() const;

		// The shader that consumes this one in a graph; only the first one sticks.
		void SetParent( Shader* parent );
		Shader* GetParent() const { return fParent; }

		// Whether the geometry's extra vertex data (none for a null geometry) fits this
		// effect's declared vertex extension.
		bool IsCompatibleWith( const Geometry* geometry ) const;

		// Passes: whether this shader has inputs to render first.
		virtual bool HasChildren() const { return false; }
		// What a consumer samples: the texture this pass rendered into.
		virtual Texture* GetOutputTexture() const;
		// Makes this pass (and those it consumes) ready to render for a draw whose paint
		// textures are those of paintData.
		virtual void PrepareOffscreen( const TargetOptions& options, const RenderData& paintData );
		// Renders the inputs and then this pass into the output texture, once per preparation.
		virtual void RenderToTexture( Renderer& renderer );

		// Debug print of the shader (and of its graph) to standard output.
		virtual void Log( const char* prefix, bool isLast ) const;
		void Log() const { Log( "", true ); }

	public:
		bool HasEffectData() const override;
		bool UsesUniforms() const override;
		Uniform* GetEffectUniform( int index ) const override;
		void GetEffectVertexData( float out[4] ) const override;
		void SetOwnerPaint( Paint* paint ) override { fPaint = paint; }
		void PushEffectProxy( lua_State* L ) override;
		// The data type's before-draw callback, the shader's own draw (unless the type skips
		// it) and its after-draw callback; a draw that a callback sets off runs without them.
		void Draw( Renderer& renderer, const RenderData& data ) override;
		// The shader's own draw alone, whatever its data type: how a data-type callback that
		// skips the effect's draw draws it itself.
		void RawDraw( Renderer& renderer, const RenderData& data ) { DrawOwn( renderer, data ); }

	protected:
		// What this shader itself hands to the renderer for data.
		virtual void DrawOwn( Renderer& renderer, const RenderData& data );
		// The display object that draws this shader's paint, or null.
		MPaintObserver* GetObserver() const;
		// Drops a child of this shader. A child that other nodes of the graph still hold
		// keeps its way to the paint without naming this shader, which may go first.
		void ReleaseChild( std::shared_ptr< Shader >& child );

	private:
		// Output texture and frame buffer of the options' size (made again when it changes).
		void SetupOffscreenTarget( const TargetOptions& options );
		void ReleaseOffscreenTarget();

	protected:
		// Filled by PrepareOffscreen: the program, the quad and the textures of this pass.
		RenderData* fOffscreenData;
		bool fPrepared;

	private:
		std::shared_ptr< ShaderResource > fResource;
		ShaderData* fData;
		Paint* fPaint;
		Shader* fParent;
		TextureVolatile* fOutputTexture;
		FrameBufferObject* fFrameBuffer;
		Geometry* fQuad;
		bool fDrawing;
};

} // namespace Rtt

#endif // _Rtt_Shader_H__
