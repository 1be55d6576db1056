/*
 * Appends a RecordedCall to `calls` for the binds, state changes, clears, draws and commands the
 * renderer sends, so a test can read back their operands and order. The overrides go through Add,
 * which blanks the operands, then fill in the ones their kind uses. Objects are kept as bare
 * pointers, so one must still be alive if a test follows it. Execute empties `calls`, so they have
 * to be read before that. RecordingRenderer installs two such buffers and supplies GPU twins that
 * do nothing.
 */
#include "RecordingCommandBuffer.h"

#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_FormatExtensionList.h"

namespace RenderTest
{

using Rtt::Rect;

// The reference points into the vector, so it holds only until the next Add or Execute; callers
// fill it at once. `captured` and `target` are not reset here and mean something only for
// kCaptureRect.
RecordedCall& RecordingCommandBuffer::Add( RecordedCall::Op op )
{
	RecordedCall call;
	call.op = op;
	call.object = nullptr;
	call.other = nullptr;
	call.a = call.b = call.c = call.d = 0;
	call.f[0] = call.f[1] = call.f[2] = call.f[3] = 0.f;
	calls.push_back( call );
	return calls.back();
}

bool RecordingCommandBuffer::HasFramebufferBlit( bool* supportsScaled ) const
{
	// The pointer is optional. Scaled blits are reported as unsupported even when `blits` is true.
	if ( supportsScaled )
	{
		*supportsScaled = false;
	}
	return blits;
}

void RecordingCommandBuffer::GetVertexAttributes( VertexAttributeSupport& support ) const
{
	support = VertexAttributeSupport{ 12, true, true, true, nullptr };
}

void RecordingCommandBuffer::BindFrameBufferObject( Rtt::FrameBufferObject* fbo, bool asDrawBuffer )
{
	RecordedCall& call = Add( RecordedCall::kBindFrameBufferObject );
	call.object = fbo;
	call.a = asDrawBuffer ? 1 : 0;
}

void RecordingCommandBuffer::CaptureRect( Rtt::FrameBufferObject* fbo, Rtt::Texture& texture, const Rect& captured,
	const Rect& target )
{
	RecordedCall& call = Add( RecordedCall::kCaptureRect );
	call.object = fbo;
	call.other = &texture;
	call.captured = captured;
	call.target = target;
}

void RecordingCommandBuffer::BindGeometry( Rtt::Geometry* geometry )
{
	Add( RecordedCall::kBindGeometry ).object = geometry;
}

void RecordingCommandBuffer::BindTexture( Rtt::Texture* texture, uint32_t unit )
{
	RecordedCall& call = Add( RecordedCall::kBindTexture );
	call.object = texture;
	call.a = unit;
}

void RecordingCommandBuffer::BindUniform( Rtt::Uniform* uniform, uint32_t slot )
{
	RecordedCall& call = Add( RecordedCall::kBindUniform );
	call.object = uniform;
	call.a = slot;
}

void RecordingCommandBuffer::BindProgram( Rtt::Program* program, Rtt::Program::Version version )
{
	RecordedCall& call = Add( RecordedCall::kBindProgram );
	call.object = program;
	call.a = version;
}

void RecordingCommandBuffer::BindInstancing( uint32_t count, Rtt::Geometry::Vertex* instanceData )
{
	RecordedCall& call = Add( RecordedCall::kBindInstancing );
	call.object = instanceData;
	call.a = count;
}

void RecordingCommandBuffer::BindVertexFormat( Rtt::FormatExtensionList* list, uint16_t geometryAttributeCount,
	uint16_t stride, uint32_t firstVertex )
{
	// Only the list's attribute count is kept, 0 for a null list, and `object` stays null. The
	// operands run against the parameter order: 3 geometry attributes, stride 24 and first vertex
	// 100 give a = 100, b = 24, c = 3.
	RecordedCall& call = Add( RecordedCall::kBindVertexFormat );
	call.a = firstVertex;
	call.b = stride;
	call.c = geometryAttributeCount;
	call.d = list ? list->GetAttributeCount() : 0;
}

void RecordingCommandBuffer::SetBlendEnabled( bool enabled )
{
	Add( RecordedCall::kSetBlendEnabled ).a = enabled ? 1 : 0;
}

void RecordingCommandBuffer::SetBlendFunction( const Rtt::BlendMode& mode )
{
	// The factors are copied out, so the caller may change `mode` afterwards.
	RecordedCall& call = Add( RecordedCall::kSetBlendFunction );
	call.a = mode.fSrcColor;
	call.b = mode.fDstColor;
	call.c = mode.fSrcAlpha;
	call.d = mode.fDstAlpha;
}

void RecordingCommandBuffer::SetBlendEquation( Rtt::RenderTypes::BlendEquation equation )
{
	Add( RecordedCall::kSetBlendEquation ).a = equation;
}

void RecordingCommandBuffer::AddRect( RecordedCall::Op op, int x, int y, int width, int height )
{
	RecordedCall& call = Add( op );
	call.a = x;
	call.b = y;
	call.c = width;
	call.d = height;
}

void RecordingCommandBuffer::SetViewport( int x, int y, int width, int height )
{
	AddRect( RecordedCall::kSetViewport, x, y, width, height );
}

void RecordingCommandBuffer::SetScissorEnabled( bool enabled )
{
	Add( RecordedCall::kSetScissorEnabled ).a = enabled ? 1 : 0;
}

void RecordingCommandBuffer::SetScissorRegion( int x, int y, int width, int height )
{
	AddRect( RecordedCall::kSetScissorRegion, x, y, width, height );
}

void RecordingCommandBuffer::SetMultisampleEnabled( bool enabled )
{
	Add( RecordedCall::kSetMultisampleEnabled ).a = enabled ? 1 : 0;
}

void RecordingCommandBuffer::ClearDepth( float depth )
{
	Add( RecordedCall::kClearDepth ).f[0] = depth;
}

void RecordingCommandBuffer::ClearStencil( uint32_t stencil )
{
	Add( RecordedCall::kClearStencil ).a = stencil;
}

void RecordingCommandBuffer::Clear( float r, float g, float b, float a )
{
	RecordedCall& call = Add( RecordedCall::kClear );
	call.f[0] = r;
	call.f[1] = g;
	call.f[2] = b;
	call.f[3] = a;
}

void RecordingCommandBuffer::Draw( uint32_t offset, uint32_t count, Rtt::Geometry::Mode mode )
{
	// Same operand layout as DrawIndexed, so one check can read either kind.
	RecordedCall& call = Add( RecordedCall::kDraw );
	call.a = offset;
	call.b = count;
	call.c = mode;
}

void RecordingCommandBuffer::DrawIndexed( uint32_t offset, uint32_t count, Rtt::Geometry::Mode mode )
{
	RecordedCall& call = Add( RecordedCall::kDrawIndexed );
	call.a = offset;
	call.b = count;
	call.c = mode;
}

void RecordingCommandBuffer::AddCommand( const LumoraCommand* command )
{
	// Copied before it is recorded, so `a` is the count including this command: 1 for the first,
	// not 0.
	commands.push_back( *command );
	Add( RecordedCall::kAddCommand ).a = int64_t( commands.size() );
}

void RecordingCommandBuffer::IssueCommand( uint16_t index, const void* data, uint32_t size )
{
	// Only the address and size are kept; the bytes may have changed by the time a test looks.
	RecordedCall& call = Add( RecordedCall::kIssueCommand );
	call.object = data;
	call.a = index;
	call.b = size;
}

float RecordingCommandBuffer::Execute( bool )
{
	++executions;
	// `commands` is left alone, so the numbers AddCommand records run on across executions.
	calls.clear();
	return 0.f;
}

// Returns copies, which outlast an Execute. Positions in the result are not positions in `calls`;
// use Find to compare the order of different kinds.
std::vector<RecordedCall> RecordingCommandBuffer::Of( RecordedCall::Op op ) const
{
	std::vector<RecordedCall> result;
	for ( const RecordedCall& call : calls )
	{
		if ( call.op == op )
		{
			result.push_back( call );
		}
	}
	return result;
}

// Pass the last hit plus one to walk the matches: with bind, draw, bind, draw, searching for draws
// from 0, 2 and 4 gives 1, 3 and 4, the last meaning none.
size_t RecordingCommandBuffer::Find( RecordedCall::Op op, size_t from ) const
{
	for ( size_t i = from; i < calls.size(); ++i )
	{
		if ( calls[i].op == op )
		{
			return i;
		}
	}
	return calls.size();
}

RecordingRenderer::RecordingRenderer()
:	Rtt::Renderer( nullptr )
{
	// Both must be RecordingCommandBuffer objects, because Back and Front downcast without a
	// check.
	SetCommandBuffers( new RecordingCommandBuffer, new RecordingCommandBuffer );
}

Rtt::GPUResource* RecordingRenderer::Create( const Rtt::CPUResource* resource )
{
	// A uniform gets null instead of a twin; other resource types get a new twin per call.
	return Rtt::CPUResource::kUniform == resource->GetType() ? nullptr : new InertGPUResource;
}

} // namespace RenderTest
