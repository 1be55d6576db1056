// The recorded frame: every state change and draw call as a command in a flat byte
// stream, replayed by the back end in one go after the frame's resource queues ran.
//
// Each command is a u32 opcode followed by its operands, packed without padding in the
// machine's byte order; pointers take 8 bytes. The stream never leaves the process.
#ifndef _Rtt_CommandBuffer_H__
#define _Rtt_CommandBuffer_H__

#include "Core/Rtt_Rect.h"
#include "renderer/LumoraGraphicsTypes.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_RenderTypes.h"
#include "renderer/Rtt_TimeTransform.h"

#include <cstdint>
#include <cstring>

struct Rtt_Allocator;

namespace Rtt
{

struct BlendMode;
class FormatExtensionList;
class FrameBufferObject;
class MProgramEffect;
class Texture;
class Uniform;

// Stream checks: on by default in debug builds.
#ifndef Rtt_COMMAND_STREAM_CHECKS
	#ifdef NDEBUG
		#define Rtt_COMMAND_STREAM_CHECKS 0
	#else
		#define Rtt_COMMAND_STREAM_CHECKS 1
	#endif
#endif

class CommandBuffer
{
	public:
		typedef enum _QueryableParams : int
		{
			kMaxTextureSize = 0,

			kNumQueryableParams
		}
		QueryableParams;

		struct VertexAttributeSupport
		{
			uint32_t maxCount; // attributes left for extensions
			bool hasInstancing;
			bool hasSingleInstanceReplication; // attribute divisors
			bool hasMultiInstanceReplication; // attribute divisors above 1
			const char* instanceIDSuffix; // non-null when the shader reads an instance index
		};

	public:
		CommandBuffer( Rtt_Allocator* allocator );

		virtual bool HasFramebufferBlit( bool* supportsScaled ) const = 0;
		virtual void GetVertexAttributes( VertexAttributeSupport& support ) const = 0;

		virtual ~CommandBuffer();

		CommandBuffer( const CommandBuffer& ) = delete;
		CommandBuffer& operator=( const CommandBuffer& ) = delete;

		virtual void Initialize() = 0;
		virtual void Denitialize() = 0;
		virtual void ClearUserUniforms() = 0;

		virtual void BindFrameBufferObject( FrameBufferObject* fbo, bool asDrawBuffer ) = 0;
		virtual void CaptureRect( FrameBufferObject* fbo, Texture& texture, const Rect& captured, const Rect& target ) = 0;
		virtual void BindGeometry( Geometry* geometry ) = 0;
		virtual void BindTexture( Texture* texture, uint32_t unit ) = 0;
		virtual void BindUniform( Uniform* uniform, uint32_t slot ) = 0;
		virtual void BindProgram( Program* program, Program::Version version ) = 0;
		virtual void BindInstancing( uint32_t count, Geometry::Vertex* instanceData ) = 0;
		virtual void BindVertexFormat( FormatExtensionList* list, uint16_t geometryAttributeCount, uint16_t stride,
			uint32_t firstVertex ) = 0;
		virtual void SetBlendEnabled( bool enabled ) = 0;
		virtual void SetBlendFunction( const BlendMode& mode ) = 0;
		virtual void SetBlendEquation( RenderTypes::BlendEquation equation ) = 0;
		virtual void SetViewport( int x, int y, int width, int height ) = 0;
		virtual void SetScissorEnabled( bool enabled ) = 0;
		virtual void SetScissorRegion( int x, int y, int width, int height ) = 0;
		virtual void SetMultisampleEnabled( bool enabled ) = 0;
		virtual void ClearDepth( float depth ) = 0;
		virtual void ClearStencil( uint32_t stencil ) = 0;
		virtual void Clear( float r, float g, float b, float a ) = 0;
		virtual void Draw( uint32_t offset, uint32_t count, Geometry::Mode mode ) = 0;
		virtual void DrawIndexed( uint32_t offset, uint32_t count, Geometry::Mode mode ) = 0;
		virtual int32_t GetCachedParam( QueryableParams param ) = 0;

		virtual void AddCommand( const LumoraCommand* command ) = 0;
		virtual void IssueCommand( uint16_t index, const void* data, uint32_t size ) = 0;
		// While set, issued commands are marked as restoring state at the end of a frame: they
		// run against whatever program drew last, so their named-uniform writes skip a program
		// without the uniform silently (and answer false) instead of warning.
		void SetIssuingRestores( bool restoring ) { fIssuingRestores = restoring; }
		bool IsIssuingRestores() const { return fIssuingRestores; }

		virtual const uint8_t* GetBaseAddress() const = 0;
		virtual bool WriteNamedUniform( const char* name, const void* data, uint32_t size ) = 0;

		virtual void BeginDrawing() {}

		// Replays the stream and empties it; answers the GPU time in milliseconds.
		virtual float Execute( bool measureGPU ) = 0;

	protected:
		virtual void InitializeFBO() = 0;
		virtual void InitializeCachedParams() = 0;
		virtual void CacheQueryParam( QueryableParams param ) = 0;

	public:
		// Clears the current time transform; the frame's transformed time is the default
		// transform applied to totalTime (totalTime itself without a function).
		void PrepareTimeTransforms( float totalTime, const TimeTransform* defaultTransform );
		// The current time transform becomes the effect's own one (null when it has none).
		void AcquireTimeTransform( const MProgramEffect* effect );
		const TimeTransform* GetTimeTransform() const { return fTimeTransform; }
		float GetTransformedTime() const { return fTransformedTime; }

		uint32_t GetNumCommands() const { return fNumCommands; }
		uint32_t GetBytesUsed() const { return fBytesUsed; }
		uint32_t GetBytesAllocated() const { return fBytesAllocated; }
		Rtt_Allocator* GetAllocator() const { return fAllocator; }

	protected:
		// Space for n more bytes at the end of the stream (grown as needed).
		uint8_t* Reserve( uint32_t n );
		void WriteBytes( const void* bytes, uint32_t n );
		// Copies n bytes from the read position and advances it. With stream checks, a read
		// past the recorded bytes copies zeros instead and marks the stream corrupt.
		void ReadBytes( void* destination, uint32_t n );

		template < typename T >
		void Write( const T& value )
		{
			WriteBytes( &value, uint32_t( sizeof( T ) ) );
		}

		template < typename T >
		T Read()
		{
			T value;
			ReadBytes( &value, uint32_t( sizeof( T ) ) );
			return value;
		}

		// Starts reading at the beginning of the stream.
		void Rewind();
		// Forgets the recorded commands (the storage is kept).
		void ResetStream();
		// Bytes left after the read position.
		uint32_t BytesLeft() const { return fBytesUsed - fReadOffset; }
		const uint8_t* ReadPosition() const { return fBuffer + fReadOffset; }
		uint8_t* BufferStart() const { return fBuffer; }
		// Skips n bytes (stream checks apply).
		void Skip( uint32_t n );
		bool IsCorrupt() const { return fCorrupt; }
		void MarkCorrupt() { fCorrupt = true; }

		void CountCommand() { ++fNumCommands; }

	private:
		Rtt_Allocator* fAllocator;
		uint8_t* fBuffer;
		uint32_t fReadOffset;
		uint32_t fNumCommands;
		uint32_t fBytesAllocated;
		uint32_t fBytesUsed;
		bool fCorrupt;
		const TimeTransform* fTimeTransform;
		float fTransformedTime;
		bool fIssuingRestores;
};

} // namespace Rtt

#endif // _Rtt_CommandBuffer_H__
