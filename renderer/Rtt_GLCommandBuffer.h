// The OpenGL ES 2 command buffer: records the frame's commands into the byte stream and
// replays them on the current context.
#ifndef _Rtt_GLCommandBuffer_H__
#define _Rtt_GLCommandBuffer_H__

#include "renderer/Rtt_CommandBuffer.h"

#include <GLES2/gl2.h>

#include <vector>

namespace Rtt
{

class GLExtraUniforms;
class GLProgram;

class GLCommandBuffer : public CommandBuffer
{
	public:
		typedef CommandBuffer Super;

		// The size word of a custom command issued while restoring state blocks carries this
		// bit (command sizes are far below it).
		static const uint32_t kRestoringCommandFlag = 0x80000000u;

		// Stream opcodes. Custom command n is kCustomCommand + n.
		typedef enum _Opcode : uint32_t
		{
			kBindFrameBufferObject = 0,
			kUnbindFrameBufferObject,
			kCaptureRect,
			kBindGeometry,
			kBindTexture,
			kBindProgram,
			kBindInstancing,
			kBindVertexFormat,
			kTimeTransform,
			kUniformScalar, // by location, 9 to 14 by data type
			kUniformVec2,
			kUniformVec3,
			kUniformVec4,
			kUniformMat3,
			kUniformMat4,
			kUniformFromSlotScalar, // by program slot, 15 to 20 by data type
			kUniformFromSlotVec2,
			kUniformFromSlotVec3,
			kUniformFromSlotVec4,
			kUniformFromSlotMat3,
			kUniformFromSlotMat4,
			kEnableBlend,
			kDisableBlend,
			kSetBlendFunction,
			kSetBlendEquation,
			kSetViewport,
			kEnableScissor,
			kDisableScissor,
			kSetScissorRegion,
			kEnableMultisample,
			kDisableMultisample,
			kClearDepth,
			kClearStencil,
			kClear,
			kDraw,
			kDrawIndexed,
			kCustomCommand
		}
		Opcode;

		// Uniform slots and the GLSL uniforms they feed.
		typedef enum _UniformSlot : int
		{
			kViewProjectionMatrixSlot = 0,
			kMaskMatrix0Slot,
			kMaskMatrix1Slot,
			kMaskMatrix2Slot,
			kTotalTimeSlot,
			kDeltaTimeSlot,
			kTexelSizeSlot,
			kContentScaleSlot,
			kUnusedSlot,
			kUserData0Slot,
			kUserData1Slot,
			kUserData2Slot,
			kUserData3Slot,

			kNumUniformSlots
		}
		UniformSlot;

	public:
		GLCommandBuffer( Rtt_Allocator* allocator );
		~GLCommandBuffer() override;

		bool HasFramebufferBlit( bool* supportsScaled ) const override;
		void GetVertexAttributes( VertexAttributeSupport& support ) const override;

		void Initialize() override;
		void Denitialize() override;
		void ClearUserUniforms() override;

		void BindFrameBufferObject( FrameBufferObject* fbo, bool asDrawBuffer ) override;
		void CaptureRect( FrameBufferObject* fbo, Texture& texture, const Rect& captured, const Rect& target ) override;
		void BindGeometry( Geometry* geometry ) override;
		void BindTexture( Texture* texture, uint32_t unit ) override;
		void BindUniform( Uniform* uniform, uint32_t slot ) override;
		void BindProgram( Program* program, Program::Version version ) override;
		void BindInstancing( uint32_t count, Geometry::Vertex* instanceData ) override;
		void BindVertexFormat( FormatExtensionList* list, uint16_t geometryAttributeCount, uint16_t stride,
			uint32_t firstVertex ) override;
		void SetBlendEnabled( bool enabled ) override;
		void SetBlendFunction( const BlendMode& mode ) override;
		void SetBlendEquation( RenderTypes::BlendEquation equation ) override;
		void SetViewport( int x, int y, int width, int height ) override;
		void SetScissorEnabled( bool enabled ) override;
		void SetScissorRegion( int x, int y, int width, int height ) override;
		void SetMultisampleEnabled( bool enabled ) override;
		void ClearDepth( float depth ) override;
		void ClearStencil( uint32_t stencil ) override;
		void Clear( float r, float g, float b, float a ) override;
		void Draw( uint32_t offset, uint32_t count, Geometry::Mode mode ) override;
		void DrawIndexed( uint32_t offset, uint32_t count, Geometry::Mode mode ) override;
		int32_t GetCachedParam( QueryableParams param ) override;

		void AddCommand( const LumoraCommand* command ) override;
		void IssueCommand( uint16_t index, const void* data, uint32_t size ) override;

		const uint8_t* GetBaseAddress() const override;
		bool WriteNamedUniform( const char* name, const void* data, uint32_t size ) override;

		float Execute( bool measureGPU ) override;

		uint32_t GetCustomCommandCount() const { return uint32_t( fCustomCommands.size() ); }
		GLuint GetDefaultFBO() const { return fDefaultFBO; }

	protected:
		void InitializeFBO() override;
		void InitializeCachedParams() override;
		void CacheQueryParam( QueryableParams param ) override;

	private:
		struct UniformUpdate
		{
			Uniform* uniform;
			uint32_t timestamp;
		};

		void WriteOpcode( Opcode opcode );
		void WritePointer( const void* pointer );
		const void* ReadPointer();
		void ApplyUniforms( GLProgram* program );
		void ApplyUniform( GLProgram* program, uint32_t slot );
		void WriteUniformValue( const Uniform* uniform );
		void ExecuteUniform( GLint location, uint32_t dataType, const TimeTransform* transform );

		UniformUpdate fUniformUpdates[kNumUniformSlots];
		Program::Version fCurrentPrepVersion;
		Program::Version fCurrentDrawVersion;
		Program* fProgram;
		GLuint fDefaultFBO;
		int32_t fCachedQuery[kNumQueryableParams];
		std::vector<LumoraCommand> fCustomCommands;
		GLExtraUniforms* fExtraUniforms;
		uint32_t fEnabledExtensionAttributes;
		// A vertex format's attributes and groups as read back at execution; kept between
		// frames so that reading them allocates only when a format is larger than any before.
		std::vector<FormatExtensionList::Attribute> fFormatAttributes;
		std::vector<FormatExtensionList::Group> fFormatGroups;
		// The custom command being executed was issued while restoring state blocks.
		bool fExecutingRestore;
};

} // namespace Rtt

#endif // _Rtt_GLCommandBuffer_H__
