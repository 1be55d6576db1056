// A command buffer that records the calls it receives instead of a byte stream, and a
// renderer that uses two of them with inert GPU twins: the renderer's decisions (what is
// bound, drawn, batched) can be read back call by call without a GL context.
#ifndef _RecordingCommandBuffer_H__
#define _RecordingCommandBuffer_H__

#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_Renderer.h"

#include <string>
#include <vector>

namespace RenderTest
{

struct RecordedCall
{
	enum Op
	{
		kBindFrameBufferObject,
		kCaptureRect,
		kBindGeometry,
		kBindTexture,
		kBindUniform,
		kBindProgram,
		kBindInstancing,
		kBindVertexFormat,
		kSetBlendEnabled,
		kSetBlendFunction,
		kSetBlendEquation,
		kSetViewport,
		kSetScissorEnabled,
		kSetScissorRegion,
		kSetMultisampleEnabled,
		kClearDepth,
		kClearStencil,
		kClear,
		kDraw,
		kDrawIndexed,
		kAddCommand,
		kIssueCommand,
		kClearUserUniforms,
		kBeginDrawing
	};

	Op op;
	const void* object; // the CPU resource (or data pointer) the call names
	const void* other; // a second object (the capture's texture)
	int64_t a, b, c, d; // integer operands in call order
	float f[4]; // float operands in call order
	Rtt::Rect captured;
	Rtt::Rect target;
};

class RecordingCommandBuffer : public Rtt::CommandBuffer
{
	public:
		RecordingCommandBuffer() : Rtt::CommandBuffer( nullptr ) {}

		bool HasFramebufferBlit( bool* supportsScaled ) const override;
		void GetVertexAttributes( VertexAttributeSupport& support ) const override;

		void Initialize() override {}
		void Denitialize() override {}
		void ClearUserUniforms() override { Add( RecordedCall::kClearUserUniforms ); }

		void BindFrameBufferObject( Rtt::FrameBufferObject* fbo, bool asDrawBuffer ) override;
		void CaptureRect( Rtt::FrameBufferObject* fbo, Rtt::Texture& texture, const Rtt::Rect& captured,
			const Rtt::Rect& target ) override;
		void BindGeometry( Rtt::Geometry* geometry ) override;
		void BindTexture( Rtt::Texture* texture, uint32_t unit ) override;
		void BindUniform( Rtt::Uniform* uniform, uint32_t slot ) override;
		void BindProgram( Rtt::Program* program, Rtt::Program::Version version ) override;
		void BindInstancing( uint32_t count, Rtt::Geometry::Vertex* instanceData ) override;
		void BindVertexFormat( Rtt::FormatExtensionList* list, uint16_t geometryAttributeCount, uint16_t stride,
			uint32_t firstVertex ) override;
		void SetBlendEnabled( bool enabled ) override;
		void SetBlendFunction( const Rtt::BlendMode& mode ) override;
		void SetBlendEquation( Rtt::RenderTypes::BlendEquation equation ) override;
		void SetViewport( int x, int y, int width, int height ) override;
		void SetScissorEnabled( bool enabled ) override;
		void SetScissorRegion( int x, int y, int width, int height ) override;
		void SetMultisampleEnabled( bool enabled ) override;
		void ClearDepth( float depth ) override;
		void ClearStencil( uint32_t stencil ) override;
		void Clear( float r, float g, float b, float a ) override;
		void Draw( uint32_t offset, uint32_t count, Rtt::Geometry::Mode mode ) override;
		void DrawIndexed( uint32_t offset, uint32_t count, Rtt::Geometry::Mode mode ) override;
		int32_t GetCachedParam( QueryableParams ) override { return -1; }

		void AddCommand( const LumoraCommand* command ) override;
		void IssueCommand( uint16_t index, const void* data, uint32_t size ) override;

		const uint8_t* GetBaseAddress() const override { return nullptr; }
		bool WriteNamedUniform( const char*, const void*, uint32_t ) override { return false; }
		void BeginDrawing() override { Add( RecordedCall::kBeginDrawing ); }

		// Forgets the recorded calls, as executing a real buffer empties it.
		float Execute( bool ) override;

	protected:
		void InitializeFBO() override {}
		void InitializeCachedParams() override {}
		void CacheQueryParam( QueryableParams ) override {}

	public:
		// Calls of one kind, in order.
		std::vector<RecordedCall> Of( RecordedCall::Op op ) const;
		size_t Count( RecordedCall::Op op ) const { return Of( op ).size(); }
		// The index of the first call of a kind at or after `from` (calls.size() when none).
		size_t Find( RecordedCall::Op op, size_t from = 0 ) const;

		std::vector<RecordedCall> calls;
		std::vector<LumoraCommand> commands; // as added
		bool blits = false;
		int executions = 0;

	private:
		RecordedCall& Add( RecordedCall::Op op );
		void AddRect( RecordedCall::Op op, int x, int y, int width, int height );
};

// A GPU twin that does nothing.
class InertGPUResource : public Rtt::GPUResource
{
	public:
		void Create( Rtt::CPUResource* ) override {}
		void Update( Rtt::CPUResource* ) override {}
		void Destroy() override {}
};

class RecordingRenderer : public Rtt::Renderer
{
	public:
		RecordingRenderer();

		Rtt::GPUResource* Create( const Rtt::CPUResource* resource ) override;

		RecordingCommandBuffer& Back() const { return *static_cast<RecordingCommandBuffer*>( GetBackCommandBuffer() ); }
		RecordingCommandBuffer& Front() const { return *static_cast<RecordingCommandBuffer*>( GetFrontCommandBuffer() ); }
};

} // namespace RenderTest

#endif // _RecordingCommandBuffer_H__
