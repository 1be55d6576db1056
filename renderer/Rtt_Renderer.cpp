/*
 * Turns a frame's drawables into commands in the back command buffer. Insert compares a drawable
 * with the previous one, copies its vertices into a shared batch unless it draws from its own GPU
 * buffers, and leaves a draw pending, which later strips may join while the state stays the same.
 * State setters emit that draw first, so that it keeps the old state. A frame runs BeginFrame,
 * setters and Insert, EndFrame, Swap, Render: Swap works off the resource queues and exchanges
 * buffers and pools, and Render executes the front buffer.
 */
#include "renderer/Rtt_Renderer.h"

#include "Core/Rtt_NumberConversion.h"

#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_MCPUResourceObserver.h"
#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_RenderHandleScope.h"
#include "renderer/Rtt_RenderLog.h"
#include "renderer/Rtt_RenderMath.h"
#include "renderer/Rtt_RenderingStream.h"
#include "renderer/Rtt_Texture.h"
#include "renderer/Rtt_Uniform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Rtt
{

namespace
{

// Shared by the whole process: NoteProgramUsesTime sets it and the AddedUsesTime call that reads
// it clears it, so a second call in a row gives false.
bool sAddedUsesTime = false;

// The largest geometry a pool hands out, in vertices.
const uint64_t kMaxPoolVertices = 0x80000000ull;

// Batch space is counted in slots of this size; extension and instance data take whole slots too.
const uint32_t kVertexSize = uint32_t( sizeof( Geometry::Vertex ) );

float ElapsedMilliseconds( uint64_t start )
{
	return Rtt_PreciseAbsoluteToMilliseconds( Rtt_GetPreciseAbsoluteTime() - start );
}

const FormatExtensionList* EffectList( const Program* program )
{
	// The null checks matter for the first drawable of a frame, when fPrevious has no program yet.
	const MProgramEffect* effect = program ? program->GetShaderResource() : nullptr;
	return effect ? effect->GetExtensionList() : nullptr;
}

const FormatExtensionList* GeometryList( const Geometry* geometry )
{
	return geometry ? geometry->GetExtensionList() : nullptr;
}

// Index triples whose three indices all name a used vertex.
bool IsValidTriple( const Geometry::Index* triple, uint32_t vertexCount )
{
	// One index out of range drops the whole triangle. ValidTripleCount reserves slots by this
	// test and CopyVertexData writes by it, so the two must keep using the same one.
	return triple[0] < vertexCount && triple[1] < vertexCount && triple[2] < vertexCount;
}

uint32_t ValidTripleCount( const Geometry& geometry )
{
	const Geometry::Index* indices = geometry.GetIndexData();
	if ( ! indices )
	{
		return 0;
	}
	const uint32_t vertexCount = geometry.GetVerticesUsed();
	// Left-over indices that make no full triple are ignored: with 8 indices the end is 6.
	const uint32_t end = geometry.GetIndicesUsed() - geometry.GetIndicesUsed() % 3;
	uint32_t count = 0;
	for ( uint32_t i = 0; i < end; i += 3 )
	{
		count += IsValidTriple( indices + i, vertexCount ) ? 1 : 0;
	}
	return count;
}

void StoreRect( int out[4], int x, int y, int width, int height )
{
	out[0] = x;
	out[1] = y;
	out[2] = width;
	out[3] = height;
}

} // anonymous namespace

// Statistics

Renderer::Statistics::Statistics()
:	fResourceCreateTime( 0.f ),
	fResourceUpdateTime( 0.f ),
	fResourceDestroyTime( 0.f ),
	fPreparationTime( 0.f ),
	fRenderTimeCPU( 0.f ),
	fRenderTimeGPU( 0.f ),
	fDrawCallCount( 0 ),
	fTriangleCount( 0 ),
	fLineCount( 0 ),
	fGeometryBindCount( 0 ),
	fProgramBindCount( 0 ),
	fTextureBindCount( 0 ),
	fUniformBindCount( 0 )
{
}

void Renderer::Statistics::Log() const
{
	RenderLogPrintf( "PrepTime(%3.2f) CPUTime(%3.2f) GPUTime(%3.2f)", fPreparationTime, fRenderTimeCPU, fRenderTimeGPU );
	RenderLogPrintf( "\tDrawCount(%d) TriangleCount(%d) LineCount(%d)\n", int( fDrawCallCount ), int( fTriangleCount ),
		int( fLineCount ) );
	RenderLogPrintf( "\tResourceTimes (create, update, destroy) = (%3.2f, %3.2f, %3.2f)\n", fResourceCreateTime,
		fResourceUpdateTime, fResourceDestroyTime );
}

// Process-wide queries

bool Renderer::AddedUsesTime()
{
	const bool result = sAddedUsesTime;
	sAddedUsesTime = false;
	return result;
}

void Renderer::NoteProgramUsesTime()
{
	sAddedUsesTime = true;
}

uint32_t Renderer::GetMaxTextureSize() { return GLRenderer::GetMaxTextureSize(); }
const char* Renderer::GetGlString( const char* name ) { return GLRenderer::GetGlString( name ); }
bool Renderer::GetGpuSupportsHighPrecisionFragmentShaders() { return GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders(); }
uint32_t Renderer::GetMaxUniformVectorsCount() { return GLRenderer::GetMaxUniformVectorsCount(); }
int Renderer::GetMaxVertexTextureUnits() { return GLRenderer::GetMaxVertexTextureUnits(); }

// Life

Renderer::Renderer( Rtt_Allocator* allocator )
:	fAllocator( allocator ),
	fCPUResourceObserver( nullptr ),
	fVertexPool( allocator, kMinimumPoolSize ),
	fInstancePool( allocator, kMinimumPoolSize ),
	fFrontCommandBuffer( nullptr ),
	fBackCommandBuffer( nullptr ),
	fViewProjectionUniform( new Uniform( allocator, Uniform::kMat4 ) ),
	fTotalTimeUniform( new Uniform( allocator, Uniform::kScalar ) ),
	fDeltaTimeUniform( new Uniform( allocator, Uniform::kScalar ) ),
	fTexelSizeUniform( new Uniform( allocator, Uniform::kVec4 ) ),
	fContentScaleUniform( new Uniform( allocator, Uniform::kVec2 ) ),
	fFragCoordUniform( new Uniform( allocator, Uniform::kVec2 ) ),
	fMaskCounts( 1, 0 ),
	fMaskCountIndex( 0 ),
	fBoundMaskCount( -1 ),
	fWireframeEnabled( false ),
	fStatisticsEnabled( false ),
	fScissorEnabled( false ),
	fMultisampleEnabled( false ),
	fFrameStart( 0 ),
	fFrameBufferObject( nullptr ),
	fDrawFirst( 0 ),
	fDrawCount( 0 ),
	fIndexCount( 0 ),
	fDrawRenderDataCount( 0 ),
	fLastStripDuplicated( false ),
	fDrawMode( Geometry::kTriangleStrip ),
	fDrawOpaqueWhite( false ),
	fBoundProgram( nullptr ),
	fBoundVersion( Program::kMaskCount0 ),
	fBatchGeometry( nullptr ),
	fWritePosition( 0 ),
	fBoundGeometry( nullptr ),
	fFormatStale( true ),
	fInstanceGeometry( nullptr ),
	fInstanceWritePosition( 0 ),
	fFrameBatchSlots( 0 ),
	fLastFrameBatchSlots( 0 ),
	fBatchUsedThisFrame( false ),
	fDestinationStride( kVertexSize ),
	fContentScaleX( 1.f ),
	fContentScaleY( 1.f ),
	fTimeDependencyCount( 0 ),
	fMaxRenderDataCount( std::numeric_limits<uint32_t>::max() ),
	fInsertCount( 0 ),
	fCommandsGivenToBoth( 0 ),
	fStateBlocksWritten( false ),
	fWriterSource( nullptr ),
	fWritersMayBeAdded( false )
{
	// Indices 0, 5, 10 and 15 are the diagonal, so both matrices start as the identity and
	// SetScissor has something valid to multiply before the first SetFrustum.
	for ( int i = 0; i < 16; ++i )
	{
		fView[i] = ( i % 5 == 0 ) ? 1.f : 0.f;
		fProjection[i] = fView[i];
	}
	StoreRect( fViewport, 0, 0, 0, 0 );
	StoreRect( fScissor, 0, 0, 0, 0 );
	for ( int i = 0; i < kMaxMaskCount; ++i )
	{
		fMaskTextures[i] = nullptr;
		fMaskUniforms[i] = nullptr;
	}
	// Leaves the stock copy writer in the list, so vertices can be written before any other writer
	// is installed.
	SetGeometryWriters( nullptr, 0 );
}

Renderer::~Renderer()
{
	// The batch geometries' twins go to the destroy queue while the renderer and its
	// observer still exist.
	fVertexPool.Release();
	fInstancePool.Release();
	// CPU resources still queued for creation keep their twins; only orphaned twins go here.
	DestroyQueuedGPUResources();
	delete fCPUResourceObserver;
	delete fFrontCommandBuffer;
	delete fBackCommandBuffer;
	delete fViewProjectionUniform;
	delete fTotalTimeUniform;
	delete fDeltaTimeUniform;
	delete fTexelSizeUniform;
	delete fContentScaleUniform;
	delete fFragCoordUniform;
}

void Renderer::SetCommandBuffers( CommandBuffer* front, CommandBuffer* back )
{
	// The renderer owns both buffers and deletes a replaced one; passing the current buffer again
	// keeps it. Swap exchanges the two pointers, so front and back mean the roles at the time of
	// this call.
	if ( front != fFrontCommandBuffer )
	{
		delete fFrontCommandBuffer;
		fFrontCommandBuffer = front;
	}
	if ( back != fBackCommandBuffer )
	{
		delete fBackCommandBuffer;
		fBackCommandBuffer = back;
	}
}

void Renderer::Initialize()
{
	if ( fFrontCommandBuffer )
	{
		fFrontCommandBuffer->Initialize();
	}
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->Initialize();
	}
}

// Resource queues

void Renderer::QueueCreate( CPUResource* resource )
{
	if ( ! resource )
	{
		return;
	}
	// This only makes the twin object. Its own Create runs in ApplyResourceQueues at the swap.
	// When no twin can be made, the resource stays as it was and is not queued.
	GPUResource* gpuResource = Create( resource );
	if ( ! gpuResource )
	{
		return;
	}
	if ( resource->GetGPUResource() )
	{
		// A twin exists already (callers only create when there is none): keep the old one
		// from leaking by destroying it at the swap.
		QueueDestroy( resource->GetGPUResource() );
		// Removes the earlier entries, so that the resource stands in the create queue once after
		// the push below.
		ForgetQueuedResource( resource );
	}
	resource->SetGPUResource( gpuResource );
	resource->SetRenderer( this );
	resource->AttachObserver( fCPUResourceObserver );
	fCreateQueue.push_back( resource );
}

void Renderer::QueueUpdate( CPUResource* resource )
{
	if ( resource )
	{
		fUpdateQueue.push_back( resource );
	}
}

void Renderer::QueueDestroy( GPUResource* resource )
{
	if ( resource )
	{
		fDestroyQueue.push_back( resource );
	}
}

void Renderer::ForgetQueuedResource( CPUResource* resource )
{
	// The queues hold bare pointers. A resource that goes away before the swap has to be taken out
	// of both, or ApplyResourceQueues would call into freed memory.
	fCreateQueue.erase( std::remove( fCreateQueue.begin(), fCreateQueue.end(), resource ), fCreateQueue.end() );
	fUpdateQueue.erase( std::remove( fUpdateQueue.begin(), fUpdateQueue.end(), resource ), fUpdateQueue.end() );
}

void Renderer::DestroyQueuedGPUResources()
{
	// Destroying may queue further objects (a twin that owns others): walk by index.
	for ( size_t i = 0; i < fDestroyQueue.size(); ++i )
	{
		GPUResource* resource = fDestroyQueue[i];
		resource->Destroy();
		delete resource;
	}
	// Cleared after the walk, which also covered the objects appended during it.
	fDestroyQueue.clear();
}

void Renderer::SetCPUResourceObserver( MCPUResourceObserver* observer )
{
	if ( observer != fCPUResourceObserver )
	{
		delete fCPUResourceObserver;
		fCPUResourceObserver = observer;
	}
}

void Renderer::ReleaseGPUResources()
{
	if ( fCPUResourceObserver )
	{
		// Runs before the destroy queue, so that twins queued by this call are destroyed right
		// below instead of waiting for the next swap.
		fCPUResourceObserver->ReleaseResources();
	}
	DestroyQueuedGPUResources();
}

void Renderer::QueueCreateIfNeeded( CPUResource* resource )
{
	if ( resource && ! resource->GetGPUResource() )
	{
		QueueCreate( resource );
	}
}

void Renderer::ApplyResourceQueues()
{
	uint64_t start = fStatisticsEnabled ? Rtt_GetPreciseAbsoluteTime() : 0;
	// Creating a resource may queue another (a frame buffer's texture): walk by index.
	for ( size_t i = 0; i < fCreateQueue.size(); ++i )
	{
		CPUResource* resource = fCreateQueue[i];
		// The twin is looked up now and not when the resource was queued; a resource without one
		// is passed over.
		if ( GPUResource* gpuResource = resource->GetGPUResource() )
		{
			gpuResource->Create( resource );
		}
	}
	fCreateQueue.clear();
	if ( fStatisticsEnabled )
	{
		fStatistics.fResourceCreateTime = ElapsedMilliseconds( start );
		start = Rtt_GetPreciseAbsoluteTime();
	}

	// Updates follow creations, so a resource queued for both has its twin created before it is
	// updated. Destruction comes last.
	for ( size_t i = 0; i < fUpdateQueue.size(); ++i )
	{
		CPUResource* resource = fUpdateQueue[i];
		if ( GPUResource* gpuResource = resource->GetGPUResource() )
		{
			gpuResource->Update( resource );
		}
	}
	fUpdateQueue.clear();
	if ( fStatisticsEnabled )
	{
		fStatistics.fResourceUpdateTime = ElapsedMilliseconds( start );
		start = Rtt_GetPreciseAbsoluteTime();
	}

	DestroyQueuedGPUResources();
	if ( fStatisticsEnabled )
	{
		fStatistics.fResourceDestroyTime = ElapsedMilliseconds( start );
	}
}

// Frame

void Renderer::BeginFrame( float totalTime, float deltaTime, const TimeTransform* defaultTimeTransform,
	float contentScaleX, float contentScaleY, bool )
{
	fContentScaleX = contentScaleX;
	fContentScaleY = contentScaleY;
	// An empty previous drawable makes the program and the textures of the first one compare as
	// changed, so they are bound again in the new stream.
	fPrevious = RenderData();

	fDrawFirst = 0;
	fDrawCount = 0;
	fIndexCount = 0;
	fDrawRenderDataCount = 0;
	fLastStripDuplicated = false;
	fDrawOpaqueWhite = false;
	fBoundProgram = nullptr;
	fDrawMode = Geometry::kTriangleStrip;
	// A new stream has nothing bound: the first batched drawable binds the batch again.
	fBoundGeometry = nullptr;
	fFormatStale = true;
	fBoundMaskCount = -1;
	fFrameBatchSlots = 0;
	fBatchUsedThisFrame = false;

	fMaskCountIndex = 0;
	// Level 0 is reset here; deeper levels are set to zero by PushMaskCount when they are entered
	// again.
	fMaskCounts[0] = 0;
	for ( int i = 0; i < kMaxMaskCount; ++i )
	{
		fMaskTextures[i] = nullptr;
		fMaskUniforms[i] = nullptr;
	}
	fInsertCount = 0;

	// Installed writers last for one frame at most: a new frame starts with the stock copy writer.
	SetGeometryWriters( nullptr, 0 );

	if ( fStatisticsEnabled )
	{
		fStatistics = Statistics();
		fFrameStart = Rtt_GetPreciseAbsoluteTime();
	}

	CommandBuffer* buffer = fBackCommandBuffer;
	if ( buffer )
	{
		// Uniform slots are fixed: 0 view-projection, 1 to 3 masks, 4 total time, 5 delta time, 6
		// texel size, 7 content scale, 8 fragment coordinates, 9 to 12 the drawable's user
		// uniforms.
		fTotalTimeUniform->SetValue( totalTime );
		RecordUniformBind( fTotalTimeUniform, 4 );
		fContentScaleUniform->SetValue( contentScaleX, contentScaleY );
		RecordUniformBind( fContentScaleUniform, 7 );
		fDeltaTimeUniform->SetValue( deltaTime );
		RecordUniformBind( fDeltaTimeUniform, 5 );
		BindFragCoordUniform();
		buffer->ClearUserUniforms();
		buffer->PrepareTimeTransforms( totalTime, defaultTimeTransform );
		// These repeat the blend defaults held in fPrevious. Insert records blend state when it
		// differs from fPrevious, so a first drawable with default blending depends on these three
		// commands.
		buffer->SetBlendEnabled( true );
		buffer->SetBlendFunction( BlendMode() );
		buffer->SetBlendEquation( RenderTypes::kAddEquation );
	}
	fTimeDependencyCount = 0;
}

void Renderer::EndFrame()
{
	// The order counts: captures must see the last draw, and the restore functions run after both
	// because they put state blocks back to their defaults.
	EmitPendingDraw();
	IssuePendingCaptures();
	RestoreDefaultBlocks();
	// PrepareBatch sizes the next frame's first batch by this number.
	fLastFrameBatchSlots = fFrameBatchSlots;
	if ( fStatisticsEnabled )
	{
		fStatistics.fPreparationTime = ElapsedMilliseconds( fFrameStart );
	}
}

void Renderer::CaptureFrameBuffer( RenderingStream& stream, const RenderingStream::PixelBuffer& destination,
	int32_t x, int32_t y, int32_t width, int32_t height )
{
	stream.CaptureFrameBuffer( destination, x, y, width, height );
}

void Renderer::Swap()
{
	// Done before the exchange: the buffer just recorded is the next one to be executed, and the
	// resources it names need their twins by then.
	ApplyResourceQueues();
	std::swap( fFrontCommandBuffer, fBackCommandBuffer );
	fVertexPool.Swap();
	fInstancePool.Swap();
	// Commands registered since the last swap went to the buffer that was being recorded.
	if ( fBackCommandBuffer )
	{
		// With two commands in both buffers, a third registered while recording went to one buffer
		// as index 2; here the other buffer gets it at the same index. IssueCustomCommand depends
		// on both having the same order.
		for ( size_t i = fCommandsGivenToBoth; i < fCustomCommands.size(); ++i )
		{
			fBackCommandBuffer->AddCommand( &fCustomCommands[i] );
		}
	}
	fCommandsGivenToBoth = uint32_t( fCustomCommands.size() );
}

void Renderer::Render()
{
	if ( ! fFrontCommandBuffer )
	{
		return;
	}
	const uint64_t start = fStatisticsEnabled ? Rtt_GetPreciseAbsoluteTime() : 0;
	const float gpuTime = fFrontCommandBuffer->Execute( fStatisticsEnabled );
	if ( fStatisticsEnabled )
	{
		fStatistics.fRenderTimeGPU = gpuTime;
		fStatistics.fRenderTimeCPU = ElapsedMilliseconds( start );
	}
}

// Frame state

void Renderer::SetMultisampleEnabled( bool enabled )
{
	fMultisampleEnabled = enabled;
	// Comes before the command below, so drawables already inserted are drawn with the old
	// setting. The other frame-state setters keep this order too.
	EmitPendingDraw();
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->SetMultisampleEnabled( enabled );
	}
}

void Renderer::SetViewport( int x, int y, int width, int height )
{
	StoreRect( fViewport, x, y, width, height );
	EmitPendingDraw();
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->SetViewport( x, y, width, height );
	}
}

void Renderer::GetViewport( int& x, int& y, int& width, int& height ) const
{
	x = fViewport[0];
	y = fViewport[1];
	width = fViewport[2];
	height = fViewport[3];
}

void Renderer::SetScissorEnabled( bool enabled )
{
	fScissorEnabled = enabled;
	EmitPendingDraw();
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->SetScissorEnabled( enabled );
	}
}

void Renderer::SetScissor( int x, int y, int width, int height )
{
	// GetScissor returns these content coordinates. The window rectangle computed below goes to
	// the command buffer alone and uses the frustum and viewport of this moment, so those must be
	// set first; changing them later does not move the region.
	StoreRect( fScissor, x, y, width, height );

	float viewProjection[16];
	Multiply4x4( fProjection, fView, viewProjection );
	const float corners[2][4] =
	{
		{ float( x ), float( y ), 0.f, 1.f },
		{ float( x ) + float( width ), float( y ) + float( height ), 0.f, 1.f }
	};
	float window[2][2];
	for ( int i = 0; i < 2; ++i )
	{
		float clip[4];
		MultiplyVec4Mat4( corners[i], viewProjection, clip );
		ClipToWindow( clip, float( fViewport[2] ), float( fViewport[3] ), window[i] );
	}

	EmitPendingDraw();
	if ( fBackCommandBuffer )
	{
		// The projection may turn y over, hence the minimum and the absolute value. With y running
		// down from 0 to 480 in a 480 pixel high viewport, a rectangle with y = 0 and height 100
		// has its corners at 480 and 380, which gives a region at 380 with height 100.
		fBackCommandBuffer->SetScissorRegion(
			Rtt_ToInt32( window[0][0] ),
			Rtt_ToInt32( std::min( window[0][1], window[1][1] ) ),
			Rtt_ToInt32( window[1][0] - window[0][0] ),
			Rtt_ToInt32( std::fabs( window[1][1] - window[0][1] ) ) );
	}
}

void Renderer::GetScissor( int& x, int& y, int& width, int& height ) const
{
	x = fScissor[0];
	y = fScissor[1];
	width = fScissor[2];
	height = fScissor[3];
}

void Renderer::SetFrustum( const float view[16], const float projection[16] )
{
	memcpy( fView, view, sizeof( fView ) );
	memcpy( fProjection, projection, sizeof( fProjection ) );
	EmitPendingDraw();
	float viewProjection[16];
	// Projection x view, so the view acts on a point first.
	Multiply4x4( fProjection, fView, viewProjection );
	fViewProjectionUniform->SetValues( viewProjection );
	RecordUniformBind( fViewProjectionUniform, 0 );
}

void Renderer::GetFrustum( float view[16], float projection[16] ) const
{
	memcpy( view, fView, sizeof( fView ) );
	memcpy( projection, fProjection, sizeof( fProjection ) );
}

void Renderer::Clear( float r, float g, float b, float a, const ExtraClearOptions* options )
{
	// A draw recorded after the clear would paint over it, so drawables inserted earlier go first.
	EmitPendingDraw();
	CommandBuffer* buffer = fBackCommandBuffer;
	if ( ! buffer )
	{
		return;
	}
	if ( options && options->clearDepth )
	{
		buffer->ClearDepth( options->depthClearValue );
	}
	if ( options && options->clearStencil )
	{
		buffer->ClearStencil( options->stencilClearValue );
	}
	buffer->Clear( r, g, b, a );
}

void Renderer::BeginDrawing()
{
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->BeginDrawing();
	}
}

void Renderer::SetFrameBufferObject( FrameBufferObject* fbo )
{
	// Pending vertices and captures belong to the old target. They must go out before
	// fFrameBufferObject changes, because IssueCaptures binds that member again when it is done.
	FlushBatch();
	IssuePendingCaptures();
	fFrameBufferObject = fbo;
	if ( fbo )
	{
		// Queued ahead of the frame buffer, so that the texture's twin is created first at the
		// swap.
		QueueCreateIfNeeded( fbo->GetTexture() );
		QueueCreateIfNeeded( fbo );
	}
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->BindFrameBufferObject( fbo, false );
		BindFragCoordUniform();
	}
}

void Renderer::BindFragCoordUniform()
{
	// The screen's rows count up from its bottom; a texture holds the picture top row
	// first, so its rows count down from the picture's top: y is turned over in a texture,
	// and gl_FragCoord.y grows upwards in the picture wherever it is drawn.
	const Texture* texture = fFrameBufferObject ? fFrameBufferObject->GetTexture() : nullptr;
	if ( texture )
	{
		fFragCoordUniform->SetValue( float( texture->GetHeight() ), -1.f );
	}
	else
	{
		fFragCoordUniform->SetValue( 0.f, 1.f );
	}
	RecordUniformBind( fFragCoordUniform, 8 );
}

void Renderer::SetWireframeEnabled( bool enabled )
{
	if ( enabled == fWireframeEnabled )
	{
		return;
	}
	// Wireframe draws lines with their own program version: nothing pending may mix with it.
	EmitPendingDraw();
	fWireframeEnabled = enabled;
	// Forgetting the count makes the next Insert see a changed program and bind the right version,
	// even when program and masks are the same as before.
	fBoundMaskCount = -1;
}

bool Renderer::HasFramebufferBlit( bool* supportsScaled ) const
{
	if ( fBackCommandBuffer )
	{
		return fBackCommandBuffer->HasFramebufferBlit( supportsScaled );
	}
	if ( supportsScaled )
	{
		*supportsScaled = false;
	}
	return false;
}

void Renderer::GetVertexAttributes( CommandBuffer::VertexAttributeSupport& support ) const
{
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->GetVertexAttributes( support );
	}
	else
	{
		support = CommandBuffer::VertexAttributeSupport{ 0, false, false, false, nullptr };
	}
}

// Binds

void Renderer::RecordTextureBind( Texture* texture, uint32_t unit )
{
	// Needs a back command buffer; BindTexture checks for one before it comes here.
	fBackCommandBuffer->BindTexture( texture, unit );
	if ( fStatisticsEnabled )
	{
		++fStatistics.fTextureBindCount;
	}
}

void Renderer::RecordUniformBind( Uniform* uniform, uint32_t slot )
{
	fBackCommandBuffer->BindUniform( uniform, slot );
	if ( fStatisticsEnabled )
	{
		++fStatistics.fUniformBindCount;
	}
}

void Renderer::RecordGeometryBind( Geometry* geometry )
{
	fBackCommandBuffer->BindGeometry( geometry );
	// Lets PrepareBatch notice that a drawable with its own buffers has displaced the batch
	// geometry.
	fBoundGeometry = geometry;
	// The back end sets the vertex attributes with the format command that follows a bind.
	fFormatStale = true;
	if ( fStatisticsEnabled )
	{
		++fStatistics.fGeometryBindCount;
	}
}

void Renderer::BindTexture( Texture* texture, uint32_t unit )
{
	if ( ! fBackCommandBuffer )
	{
		return;
	}
	QueueCreateIfNeeded( texture );
	RecordTextureBind( texture, unit );
}

void Renderer::BindUniform( Uniform* uniform, uint32_t slot )
{
	if ( ! fBackCommandBuffer )
	{
		return;
	}
	QueueCreateIfNeeded( uniform );
	RecordUniformBind( uniform, slot );
}

void Renderer::SetTexelSize( const Texture* texture )
{
	const uint32_t width = texture->GetWidth();
	const uint32_t height = texture->GetHeight();
	// A texture without pixels has no texel size (rather than an infinite one).
	const float x = width ? 1.f / float( width ) : 0.f;
	const float y = height ? 1.f / float( height ) : 0.f;
	float z = x;
	float w = y;
	if ( texture->IsScaled() )
	{
		// For scaled textures z and w hold the texel size in content units: a width of 256 gives x
		// = 0.00390625, and a content scale of 0.5 makes z 0.0078125. A zero scale gives 0 instead
		// of a division by zero.
		z = fContentScaleX != 0.f ? x / fContentScaleX : 0.f;
		w = fContentScaleY != 0.f ? y / fContentScaleY : 0.f;
	}
	fTexelSizeUniform->SetValue( x, y, z, w );
	RecordUniformBind( fTexelSizeUniform, 6 );
}

// Masks

void Renderer::PushMask( Texture* texture, Uniform* uniform )
{
	EmitPendingDraw();
	uint32_t& count = fMaskCounts[fMaskCountIndex];
	++count;
	// Program versions sample at most three masks; deeper masks are counted so that pops
	// balance, but have no unit to go to.
	if ( fBackCommandBuffer && count <= kMaxMaskCount )
	{
		// Units 0 and 1 hold the fill textures, so the first mask goes to unit 2 and the third to
		// unit 4. Their uniforms take slots 1 to 3, and the arrays below are indexed from 0.
		BindTexture( texture, count + 1 );
		fMaskTextures[count - 1] = texture;
		if ( uniform )
		{
			BindUniform( uniform, count );
			fMaskUniforms[count - 1] = uniform;
		}
	}
	fPrevious.fMaskTexture = texture;
	fPrevious.fMaskUniform = uniform;
}

void Renderer::PopMask()
{
	uint32_t& count = fMaskCounts[fMaskCountIndex];
	// A pop without a matching push leaves the count at zero instead of wrapping round.
	if ( count > 0 )
	{
		--count;
	}
	if ( int32_t( count ) < fBoundMaskCount )
	{
		// The bound version samples more masks than are still active: with two bound, a pop leaves
		// one. At -1 no count can match, so the next Insert binds the program again and joins
		// nothing pending.
		fBoundMaskCount = -1;
	}
}

void Renderer::PushMaskCount()
{
	// The count of the level below stays in place and comes back with PopMaskCount. Levels are
	// kept when left, so an entry that exists already is set to zero again instead of appended.
	++fMaskCountIndex;
	if ( fMaskCountIndex == fMaskCounts.size() )
	{
		fMaskCounts.push_back( 0 );
	}
	else
	{
		fMaskCounts[fMaskCountIndex] = 0;
	}
}

void Renderer::PopMaskCount()
{
	// Level 0 is not given up, so fMaskCounts[fMaskCountIndex] stays valid after too many pops.
	if ( fMaskCountIndex > 0 )
	{
		--fMaskCountIndex;
	}
}

int Renderer::GetVersionCode( bool addMask ) const
{
	if ( fWireframeEnabled )
	{
		return Program::kWireframe;
	}
	if ( fBoundMaskCount < 0 )
	{
		return -1;
	}
	// With two masks bound and one to add the code is 3; with three bound it would be 4, which has
	// no version, so the result is -1.
	const int version = fBoundMaskCount + ( addMask ? 1 : 0 );
	return version <= kMaxMaskCount ? version : -1;
}

// Captures

void Renderer::InsertCaptureRect( FrameBufferObject* fbo, Texture* texture, const Rect& captured, const Rect& target )
{
	if ( ! texture )
	{
		return;
	}
	CaptureTarget* found = nullptr;
	for ( CaptureTarget& candidate : fCaptureTargets )
	{
		// Either match is enough, so captures into the same picture share one entry and its
		// rectangles are copied under one bind.
		if ( ( fbo && candidate.fbo == fbo ) || candidate.texture == texture )
		{
			found = &candidate;
			break;
		}
	}
	if ( ! found )
	{
		QueueCreateIfNeeded( texture );
		QueueCreateIfNeeded( fbo );
		fCaptureTargets.push_back( CaptureTarget{ fbo, texture, {} } );
		found = &fCaptureTargets.back();
	}
	// Stored until the next Insert that draws, a change of target or EndFrame. Insert does not
	// join a pending draw while captures wait, so the drawables inserted earlier are drawn before
	// the copy.
	found->rects.push_back( CaptureRectPair{ captured, target } );
}

void Renderer::IssueCaptures( Texture* fillTexture )
{
	CommandBuffer* buffer = fBackCommandBuffer;
	const bool blits = buffer->HasFramebufferBlit( nullptr );
	FrameBufferObject* bound = fFrameBufferObject;
	// Without blits a capture binds its texture to unit 0: capture into the fill texture
	// last, so that it is the one left bound.
	if ( ! blits && fillTexture && fCaptureTargets.size() >= 2 )
	{
		// The last entry is left out because a fill texture standing there is already in its
		// place.
		for ( size_t i = 0; i + 1 < fCaptureTargets.size(); ++i )
		{
			if ( fCaptureTargets[i].texture == fillTexture )
			{
				std::swap( fCaptureTargets[i], fCaptureTargets.back() );
				break;
			}
		}
	}
	for ( CaptureTarget& target : fCaptureTargets )
	{
		if ( blits )
		{
			buffer->BindFrameBufferObject( target.fbo, true );
		}
		for ( const CaptureRectPair& pair : target.rects )
		{
			buffer->CaptureRect( target.fbo, *target.texture, pair.captured, pair.target );
		}
	}
	if ( blits )
	{
		// The capture targets were bound in turn above, so the target for the draws that follow is
		// bound again.
		buffer->BindFrameBufferObject( bound, false );
	}
	else if ( fillTexture && fillTexture != fCaptureTargets.back().texture )
	{
		// The last capture left a different texture on unit 0, so the drawable's fill texture goes
		// back there.
		RecordTextureBind( fillTexture, 0 );
	}
	fCaptureTargets.clear();
}

void Renderer::IssuePendingCaptures()
{
	// IssueCaptures reads the last target, so it must not be called with an empty list.
	if ( fCaptureTargets.empty() || ! fBackCommandBuffer )
	{
		return;
	}
	IssueCaptures( nullptr );
	// Without blits unit 0 now holds a capture texture: the next drawable binds its own.
	fPrevious.fFillTexture0 = nullptr;
}

// Batching

void Renderer::FlushBatch()
{
	EmitPendingDraw();
}

void Renderer::EmitPendingDraw()
{
	if ( 0 == fDrawRenderDataCount || ! fBackCommandBuffer )
	{
		return;
	}
	// The repeated last vertex is there to join a following strip. A single strip of 4 vertices is
	// stored as v0 v0 v1 v2 v3 v3, and 5 of these 6 are drawn.
	const uint32_t count = fDrawCount - ( fLastStripDuplicated ? 1 : 0 );
	// Settled only now, because whether the whole draw is opaque white was open until its last
	// drawable had joined.
	BindProgramForPendingDraw();
	if ( Geometry::kIndexedTriangles == fDrawMode )
	{
		fBackCommandBuffer->DrawIndexed( 0, fIndexCount, fDrawMode );
	}
	else
	{
		fBackCommandBuffer->Draw( fDrawFirst, count, fDrawMode );
	}

	if ( fStatisticsEnabled )
	{
		++fStatistics.fDrawCallCount;
		switch ( fDrawMode )
		{
			case Geometry::kTriangleStrip:
			case Geometry::kTriangleFan:
				// The degenerate triangles that join strips are counted as well.
				fStatistics.fTriangleCount += count >= 2 ? count - 2 : 0;
				break;
			case Geometry::kTriangles: fStatistics.fTriangleCount += count / 3; break;
			case Geometry::kIndexedTriangles: fStatistics.fTriangleCount += fIndexCount / 3; break;
			case Geometry::kLineLoop: fStatistics.fLineCount += count; break;
			case Geometry::kLines: fStatistics.fLineCount += count / 2; break;
			default: break;
		}
	}

	// Advances by the full count, the undrawn last duplicate included, to stay in step with the
	// vertices written. After 6 stored vertices the next draw in the same format starts at vertex
	// 6.
	fDrawFirst += fDrawCount;
	fDrawCount = 0;
	fIndexCount = 0;
	fDrawRenderDataCount = 0;
	fLastStripDuplicated = false;
	fDrawOpaqueWhite = false;
}

void Renderer::BindProgramForPendingDraw()
{
	// The batch was formed for its drawables' program (fPrevious): only the program that
	// draws it changes, never what joins it.
	Program* program = fPrevious.fProgram;
	if ( ! program || ! fBoundProgram )
	{
		return;
	}
	Program* variant = program->GetOpaqueWhiteVariant();
	// When an earlier draw left the variant bound and this one is not all white, the plain program
	// is bound again here. Insert could not notice, since it compares with fPrevious.fProgram.
	Program* wanted = ( fDrawOpaqueWhite && variant ) ? variant : program;
	if ( wanted != fBoundProgram )
	{
		QueueCreateIfNeeded( wanted );
		// Uses the version chosen in Insert, so the variant samples the same number of masks.
		fBackCommandBuffer->BindProgram( wanted, fBoundVersion );
		fBoundProgram = wanted;
	}
}

bool Renderer::AllOpaqueWhite( const Geometry::Vertex* destination, uint32_t count )
{
	for ( uint32_t i = 0; i < count; ++i )
	{
		const Geometry::Vertex& v = destination[i];
		// The AND of the four bytes is 0xFF only when each of them is: 255, 255, 255 and 254 give
		// 254.
		if ( ( v.rs & v.gs & v.bs & v.as ) != 0xFF )
		{
			return false;
		}
	}
	return true;
}

Geometry* Renderer::TakeFromPool( GeometryPool& pool, uint32_t count, const Geometry* avoid )
{
	// A geometry handed out two frames ago may come back while it is still being filled in
	// this frame: never take the one in use.
	Geometry* geometry = pool.GetOrCreate( count );
	if ( geometry && geometry == avoid )
	{
		geometry = pool.GetOrCreate( count );
	}
	return geometry;
}

bool Renderer::PrepareBatch( uint32_t slots )
{
	// Room is counted in slots behind the write position, so extension slots count like vertices.
	const uint32_t room = fBatchGeometry ? fBatchGeometry->GetVerticesAllocated() - fWritePosition : 0;
	bool needNew = ! fBatchGeometry || room < slots;
	uint64_t request = slots;
	if ( ! fBatchUsedThisFrame )
	{
		fBatchUsedThisFrame = true;
		// The first batch of a frame tries to hold as much as the whole last frame used. With 3000
		// slots of room, 5000 used last time and 100 needed now, a new geometry of 5000 is
		// requested, which saves changing geometry in mid-frame.
		if ( room < fLastFrameBatchSlots )
		{
			needNew = true;
		}
		request = std::max<uint64_t>( request, fLastFrameBatchSlots );
	}
	else if ( needNew && fBatchGeometry )
	{
		// This frame outgrows the last one: grow geometrically.
		request = std::max<uint64_t>( request, uint64_t( fBatchGeometry->GetVerticesAllocated() ) * 2 );
	}

	if ( needNew )
	{
		// The request is 64 bits wide because doubling a large allocation could overflow 32 bits;
		// the cap makes the cast below exact.
		request = std::min( request, kMaxPoolVertices );
		Geometry* geometry = TakeFromPool( fVertexPool, uint32_t( request ), fBatchGeometry );
		// On failure the current batch and its write position stay as they were, and Insert drops
		// the drawable.
		if ( ! geometry || geometry->GetVerticesAllocated() < slots )
		{
			return false;
		}
		fBatchGeometry = geometry;
		fWritePosition = 0;
		QueueCreateIfNeeded( geometry );
	}
	if ( fBoundGeometry != fBatchGeometry )
	{
		// Reached for a new batch, and also for the old one after a drawable with its own buffers
		// or at the start of a frame.
		RecordGeometryBind( fBatchGeometry );
	}
	return true;
}

uint32_t Renderer::BatchVertexCount( const Geometry& geometry ) const
{
	// Without vertex data the count is 0 and Insert skips the drawable. Other results must equal
	// what CopyVertexData writes, since Insert moves the write position by them.
	const uint32_t n = geometry.GetVertexData() ? geometry.GetVerticesUsed() : 0;
	const Geometry::Mode mode = geometry.GetPrimitiveType();
	if ( fWireframeEnabled )
	{
		switch ( mode )
		{
			case Geometry::kTriangleStrip:
			case Geometry::kTriangleFan:
				// Two lines for each vertex from the third on and one closing line, two vertices
				// each: a strip of 4 gives 10 vertices, the five edges of a quad with its
				// diagonal.
				return n >= 2 ? 4 * n - 6 : 0;
			case Geometry::kTriangles: return ( n / 3 ) * 6;
			case Geometry::kIndexedTriangles: return ValidTripleCount( geometry ) * 6;
			default: return n;
		}
	}
	switch ( mode )
	{
		// Room for the repeated first and last vertex: 4 become 6.
		case Geometry::kTriangleStrip: return n > 0 ? n + 2 : 0;
		// Batched vertices have no index buffer: the triangles are written out by index.
		case Geometry::kIndexedTriangles: return ValidTripleCount( geometry ) * 3;
		default: return n;
	}
}

Geometry::Vertex* Renderer::WriteVertices( Geometry::Vertex* destination, const Geometry& geometry, uint32_t first,
	uint32_t count, uint32_t extraCount )
{
	if ( geometry.IsCompact() )
	{
		// Written as the stock vertices they stand for (copies are drawn in wireframe only).
		const Geometry::CompactVertex* compact = geometry.GetCompactVertexData();
		for ( uint32_t i = first; i < first + count; ++i )
		{
			// The geometry writers are not consulted for compact vertices, and their extension
			// slots are filled with zeros.
			compact[i].Expand( *destination );
			memset( static_cast<void*>( destination + 1 ), 0, size_t( extraCount ) * kVertexSize );
			destination += 1 + extraCount;
		}
		return destination;
	}
	const Geometry::Vertex* source = geometry.GetVertexData();
	if ( 0 == extraCount )
	{
		// Without extension slots the vertices lie side by side, so one call covers the whole run.
		WriteGeometry( destination, source, kVertexSize, first, count, GeometryWriter::kStockMask );
		return destination + count;
	}

	// Every vertex is followed by its extension slots.
	const Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
	const Geometry::Vertex* extended = block ? block->fExtendedVertexData.data() : nullptr;
	const size_t extendedSlots = block ? block->fExtendedVertexData.size() : 0;
	for ( uint32_t i = first; i < first + count; ++i )
	{
		WriteGeometry( destination, source, kVertexSize, i, 1, GeometryWriter::kStockMask );
		++destination;
		// Vertex i owns the slots from i x extraCount up to the next vertex's. With 2 extra slots,
		// vertex 3 needs 8 slots to exist. The product is formed in 64 bits so that it cannot
		// wrap; vertices beyond the data get zeros.
		if ( extended && ( uint64_t( i ) + 1 ) * extraCount <= extendedSlots )
		{
			WriteGeometry( destination, extended, extraCount * kVertexSize, i, extraCount, GeometryWriter::kExtendedMask );
		}
		else
		{
			memset( static_cast<void*>( destination ), 0, size_t( extraCount ) * kVertexSize );
		}
		destination += extraCount;
	}
	return destination;
}

void Renderer::CopyVertexData( const Geometry& geometry, Geometry::Vertex* destination, uint32_t extraCount )
{
	// WriteGeometry hands this stride to the writers, so it must be set before the first write.
	// With 2 extra slots a vertex starts at every third slot.
	fDestinationStride = kVertexSize * ( 1 + extraCount );
	const uint32_t n = geometry.GetVerticesUsed();
	const Geometry::Index* indices = geometry.GetIndexData();
	const uint32_t indexEnd = indices ? geometry.GetIndicesUsed() - geometry.GetIndicesUsed() % 3 : 0;
	Geometry::Vertex* out = destination;
	auto line = [&]( uint32_t a, uint32_t b )
	{
		out = WriteVertices( out, geometry, a, 1, extraCount );
		out = WriteVertices( out, geometry, b, 1, extraCount );
	};

	const Geometry::Mode mode = geometry.GetPrimitiveType();
	if ( ! fWireframeEnabled )
	{
		if ( Geometry::kTriangleStrip == mode )
		{
			// Repeating the first and last vertex joins consecutive strips with degenerate
			// triangles.
			out = WriteVertices( out, geometry, 0, 1, extraCount );
			out = WriteVertices( out, geometry, 0, n, extraCount );
			// n is at least 1 here, because Insert returns earlier when BatchVertexCount gives 0.
			WriteVertices( out, geometry, n - 1, 1, extraCount );
		}
		else if ( Geometry::kIndexedTriangles == mode )
		{
			for ( uint32_t i = 0; i < indexEnd; i += 3 )
			{
				if ( IsValidTriple( indices + i, n ) )
				{
					for ( uint32_t k = 0; k < 3; ++k )
					{
						out = WriteVertices( out, geometry, indices[i + k], 1, extraCount );
					}
				}
			}
		}
		else
		{
			WriteVertices( out, geometry, 0, n, extraCount );
		}
		return;
	}

	switch ( mode )
	{
		case Geometry::kTriangleStrip:
			for ( uint32_t i = 0; i + 2 < n; ++i )
			{
				// For a quad 0 1 2 3 the loop writes 0-1, 0-2, 1-2 and 1-3, and the line after it
				// adds 2-3. Shared edges are thus drawn once.
				line( i, i + 1 );
				line( i, i + 2 );
			}
			line( n - 2, n - 1 );
			break;
		case Geometry::kTriangleFan:
			for ( uint32_t i = 2; i < n; ++i )
			{
				// A spoke from the centre and the outer edge that follows it; the spoke to the
				// last vertex is added after the loop.
				line( 0, i - 1 );
				line( i - 1, i );
			}
			line( 0, n - 1 );
			break;
		case Geometry::kTriangles:
			for ( uint32_t i = 0; i + 3 <= n; i += 3 )
			{
				line( i, i + 1 );
				line( i + 1, i + 2 );
				line( i + 2, i );
			}
			break;
		case Geometry::kIndexedTriangles:
			for ( uint32_t i = 0; i < indexEnd; i += 3 )
			{
				if ( IsValidTriple( indices + i, n ) )
				{
					line( indices[i], indices[i + 1] );
					line( indices[i + 1], indices[i + 2] );
					line( indices[i + 2], indices[i] );
				}
			}
			break;
		default:
			WriteVertices( out, geometry, 0, n, extraCount );
			break;
	}
}

void Renderer::InsertInstancing( const Geometry::ExtensionBlock& block, const FormatExtensionList* effectList,
	const FormatExtensionList* geometryList )
{
	const uint32_t instanceCount = block.fInstanceCount;
	// The per-instance arrays do not count the group with vertex-rate data. When the geometry has
	// one, group 2 takes its bytes from array 1.
	const uint32_t skip = ( geometryList && geometryList->HasVertexRateData() ) ? 1 : 0;

	// The data of each of the effect's instance groups is the geometry's corresponding group,
	// laid out as the geometry describes it.
	struct Piece { uint32_t arrayIndex; uint32_t vertices; };
	std::vector<Piece> pieces;
	uint64_t total = 0;
	for ( FormatExtensionList::Iterator it = FormatExtensionList::Iterator::InstancedGroups( effectList );
		geometryList && ! it.IsDone(); it.Advance() )
	{
		uint32_t start = 0;
		const int found = geometryList->FindCorrespondingInstanceGroup( it.GetGroup(), it.GetAttribute(), &start );
		if ( found < 0 )
		{
			// The geometry has nothing for this group of the effect, so no slots are reserved for
			// it.
			continue;
		}
		const FormatExtensionList::Group& group = geometryList->GetGroups()[found];
		const FormatExtensionList::Attribute* first = start < geometryList->GetAttributeCount()
			? &geometryList->GetAttributes()[start] : nullptr;
		const uint32_t vertices = group.GetVertexCount( instanceCount, first );
		pieces.push_back( Piece{ uint32_t( found ) - skip, vertices } );
		total += vertices;
	}

	// The groups of one drawable must lie in one geometry, so when they do not fit behind the
	// write position a fresh one is taken instead of splitting them.
	if ( total > 0 && ( ! fInstanceGeometry
		|| fInstanceGeometry->GetVerticesAllocated() - fInstanceWritePosition < total ) )
	{
		Geometry* geometry = total <= kMaxPoolVertices
			? TakeFromPool( fInstancePool, uint32_t( total ), fInstanceGeometry ) : nullptr;
		if ( geometry )
		{
			fInstanceGeometry = geometry;
			fInstanceWritePosition = 0;
		}
		else
		{
			// Without a geometry the instance count is still bound, but with no data.
			total = 0;
		}
	}

	Geometry::Vertex* out = total > 0 ? fInstanceGeometry->GetVertexData() + fInstanceWritePosition : nullptr;
	fBackCommandBuffer->BindInstancing( instanceCount, out );
	if ( ! out )
	{
		return;
	}
	for ( const Piece& piece : pieces )
	{
		const size_t bytes = size_t( piece.vertices ) * kVertexSize;
		const std::vector<uint8_t>* data = piece.arrayIndex < block.fInstanceData.size()
			? &block.fInstanceData[piece.arrayIndex] : nullptr;
		// Short data is padded: with 60 bytes present where 100 are needed, 60 are copied and 40
		// set to zero, so nothing left over from an earlier use of the pool is drawn.
		const size_t copied = data ? std::min( bytes, data->size() ) : 0;
		uint8_t* to = reinterpret_cast<uint8_t*>( out );
		if ( copied > 0 )
		{
			memcpy( to, data->data(), copied );
		}
		memset( to + copied, 0, bytes - copied );
		out += piece.vertices;
	}
	fInstanceWritePosition += uint32_t( total );
	fInstanceGeometry->SetVerticesUsed( fInstanceWritePosition );
}

void Renderer::Insert( const RenderData* data, const RenderShaderData* shaderData )
{
	CommandBuffer* buffer = fBackCommandBuffer;
	// A drawable needs at least geometry and program; without them nothing is recorded and the
	// pending draw stays open.
	if ( ! buffer || ! data || ! data->fGeometry || ! data->fProgram )
	{
		return;
	}
	const uint32_t earlier = fInsertCount++;
	if ( earlier > fMaxRenderDataCount )
	{
		return;
	}

	Geometry* geometry = data->fGeometry;
	Program* program = data->fProgram;
	const Geometry::Mode mode = geometry->GetPrimitiveType();
	// In wireframe the edges must be written out as lines, so even geometry stored on the GPU goes
	// through the batch.
	const bool onGPU = geometry->GetStoredOnGPU() && ! fWireframeEnabled;

	// What goes into the batch; a drawable with nothing to draw changes nothing.
	const FormatExtensionList* geometryList = geometry->GetExtensionList();
	const uint32_t extraCount = geometryList ? geometryList->ExtraVertexCount() : 0;
	const uint32_t vertices = onGPU ? geometry->GetVerticesUsed() : BatchVertexCount( *geometry );
	// Computed in 64 bits, so the comparison with the limit below cannot be fooled by a wrapped
	// product.
	const uint64_t slots = uint64_t( vertices ) * ( 1 + extraCount );
	if ( 0 == vertices || slots > kMaxPoolVertices )
	{
		return;
	}

	// Compare with the previous drawable.
	const uint32_t topCount = fMaskCounts[fMaskCountIndex];
	const uint32_t maskCount = topCount + ( data->fMaskTexture ? 1 : 0 );
	const bool blendChanged = data->fBlendMode != fPrevious.fBlendMode;
	const bool equationChanged = data->fBlendEquation != fPrevious.fBlendEquation;
	// A null fill texture is no change: the previous one stays bound, and the drawable can still
	// join the batch.
	const bool texture0Changed = data->fFillTexture0 && data->fFillTexture0 != fPrevious.fFillTexture0;
	const bool texture1Changed = data->fFillTexture1 && data->fFillTexture1 != fPrevious.fFillTexture1;
	// fBoundMaskCount is -1 when the bound version is unknown. No mask count equals that, so the
	// program is bound anew.
	const bool programChanged = program != fPrevious.fProgram || int32_t( maskCount ) != fBoundMaskCount;
	Uniform* const userUniforms[4] = { data->fUserUniform0, data->fUserUniform1, data->fUserUniform2, data->fUserUniform3 };
	Uniform** const previousUniforms[4] = { &fPrevious.fUserUniform0, &fPrevious.fUserUniform1,
		&fPrevious.fUserUniform2, &fPrevious.fUserUniform3 };
	bool uniformChanged[4];
	bool anyUniformChanged = false;
	for ( int i = 0; i < 4; ++i )
	{
		uniformChanged[i] = userUniforms[i] && userUniforms[i] != *previousUniforms[i];
		anyUniformChanged = anyUniformChanged || uniformChanged[i];
	}
	// Asked before the join decision, since a changed block must end the pending draw first.
	bool blocksDirty = CollectDirtyStateBlocks();

	const FormatExtensionList* programList = EffectList( program );
	const FormatExtensionList* previousProgramList = EffectList( fPrevious.fProgram );
	const bool formatsSame = FormatExtensionList::Match( GeometryList( fPrevious.fGeometry ), geometryList )
		&& ( program == fPrevious.fProgram || FormatExtensionList::Match( previousProgramList, programList ) );
	Geometry::ExtensionBlock* block = geometry->GetExtensionBlock();
	const bool instancing = Geometry::UsesInstancing( block, geometryList );
	uint32_t reconcileOffset = 0;

	if ( onGPU )
	{
		// Drawn alone from its own buffers.
		EmitPendingDraw();
		if ( fBoundGeometry != geometry )
		{
			QueueCreateIfNeeded( geometry );
			RecordGeometryBind( geometry );
		}
		if ( instancing )
		{
			buffer->BindInstancing( block->fInstanceCount, nullptr );
		}
		fDrawFirst = 0;
		fDrawCount = vertices;
		fIndexCount = geometry->GetIndicesUsed();
		fDrawMode = mode;
		fLastStripDuplicated = false;
	}
	else
	{
		// The draw command is recorded after the state commands below. State changed for this
		// drawable would therefore also hit the ones already pending, so a difference prevents
		// joining. Only strips join, because the repeated end vertices can link them.
		const bool mayJoin = fDrawRenderDataCount > 0
			&& fBoundGeometry == fBatchGeometry
			&& ! blendChanged && ! equationChanged
			&& ! texture0Changed && ! texture1Changed
			&& data->fMaskTexture == fPrevious.fMaskTexture && data->fMaskUniform == fPrevious.fMaskUniform
			&& ! programChanged && ! anyUniformChanged && formatsSame
			&& fCaptureTargets.empty() && ! blocksDirty && ! instancing
			&& Geometry::kTriangleStrip == fDrawMode && Geometry::kTriangleStrip == mode
			&& ! ( previousProgramList && previousProgramList->HasInstanceRateData() );
		const bool fits = fBatchGeometry && fBatchGeometry->GetVerticesAllocated() - fWritePosition >= slots;
		if ( ! ( mayJoin && fits ) )
		{
			// Comes before PrepareBatch, which may bind another geometry, and before fPrevious
			// changes, since the pending draw takes its program from there.
			EmitPendingDraw();
			if ( ! PrepareBatch( uint32_t( slots ) ) )
			{
				return;
			}
			if ( ! fWireframeEnabled )
			{
				// Indexed triangles were written out vertex by vertex, so they are drawn as plain
				// triangles.
				fDrawMode = Geometry::kIndexedTriangles == mode ? Geometry::kTriangles : mode;
			}
			else
			{
				fDrawMode = Geometry::kLineLoop == mode ? Geometry::kLineLoop : Geometry::kLines;
			}
		}

		// Taken before the write position moves on: it is where this drawable's vertices begin,
		// and ReconcileFormats gets it below.
		reconcileOffset = fWritePosition;
		Geometry::Vertex* written = fBatchGeometry->GetVertexData() + fWritePosition;
		CopyVertexData( *geometry, written, extraCount );
		// Only plain vertices (no extension slots) are read for the colour test; a drawable
		// told when its program is bound keeps that program.
		const bool startsDraw = 0 == fDrawRenderDataCount;
		const bool whiteSoFar = startsDraw || fDrawOpaqueWhite;
		// Holds for the pending draw as a whole: one drawable that fails the test clears it, and
		// later ones that join cannot set it again.
		fDrawOpaqueWhite = whiteSoFar && ! fWireframeEnabled && 0 == extraCount && ! instancing
			&& ! ( shaderData && shaderData->programBound )
			&& program->GetOpaqueWhiteVariant() && AllOpaqueWhite( written, vertices );
		if ( instancing )
		{
			InsertInstancing( *block, programList, geometryList );
		}
		// The write position moves by slots and the draw count by vertices. With one extension
		// slot, 6 vertices take 12 slots but are drawn as 6.
		fWritePosition += uint32_t( slots );
		fBatchGeometry->SetVerticesUsed( fWritePosition );
		fFrameBatchSlots = uint32_t( std::min<uint64_t>( uint64_t( fFrameBatchSlots ) + slots, kMaxPoolVertices ) );
		fDrawCount += vertices;
		fLastStripDuplicated = ! fWireframeEnabled && Geometry::kTriangleStrip == mode;
		if ( fWireframeEnabled && geometry->GetStoredOnGPU() )
		{
			QueueCreateIfNeeded( geometry );
		}
	}
	// From here on this drawable is pending. The commands recorded below reach the buffer ahead of
	// its draw, which is what makes them apply to it.
	++fDrawRenderDataCount;

	// Blend state.
	if ( blendChanged )
	{
		buffer->SetBlendFunction( data->fBlendMode );
	}
	if ( equationChanged )
	{
		if ( RenderTypes::kDisabledEquation == fPrevious.fBlendEquation )
		{
			// Leaving the disabled equation switches blending on again before the new equation is
			// set; entering it switches blending off.
			buffer->SetBlendEnabled( true );
		}
		else if ( RenderTypes::kDisabledEquation == data->fBlendEquation )
		{
			buffer->SetBlendEnabled( false );
		}
		buffer->SetBlendEquation( data->fBlendEquation );
	}
	fPrevious.fBlendMode = data->fBlendMode;
	fPrevious.fBlendEquation = data->fBlendEquation;

	// Fill textures. While captures are pending on a back end without blits, the capture
	// step leaves unit 0 holding the fill texture.
	const bool capturesPending = ! fCaptureTargets.empty();
	if ( texture0Changed )
	{
		QueueCreateIfNeeded( data->fFillTexture0 );
		if ( ! capturesPending || buffer->HasFramebufferBlit( nullptr ) )
		{
			RecordTextureBind( data->fFillTexture0, 0 );
		}
		// The texel size belongs to fill texture 0, so its uniform is set together with that
		// texture.
		SetTexelSize( data->fFillTexture0 );
		fPrevious.fFillTexture0 = data->fFillTexture0;
	}
	if ( texture1Changed )
	{
		QueueCreateIfNeeded( data->fFillTexture1 );
		RecordTextureBind( data->fFillTexture1, 1 );
		fPrevious.fFillTexture1 = data->fFillTexture1;
	}

	// Program: the version samples as many masks as are active, the drawable's own included.
	if ( programChanged )
	{
		QueueCreateIfNeeded( program );
		// The version stops at three masks while fBoundMaskCount keeps the real number, so going
		// from 4 masks to 5 still counts as a change.
		const Program::Version version = fWireframeEnabled ? Program::kWireframe
			: Program::Version( std::min<uint32_t>( maskCount, kMaxMaskCount ) );
		buffer->BindProgram( program, version );
		fBoundProgram = program;
		fBoundVersion = version;
		fBoundMaskCount = int32_t( maskCount );
		if ( fStatisticsEnabled )
		{
			++fStatistics.fProgramBindCount;
		}
		if ( shaderData && shaderData->programBound )
		{
			RenderHandleScope scope;
			// The handle is meant for use during the callback: it belongs to the scope, which ends
			// with this block.
			shaderData->programBound( scope.Store( this, RenderHandleScope::kRendererHandle ), shaderData->userData );
			if ( fStateBlocksWritten )
			{
				// Blocks the callback wrote are collected again, so their changes are committed
				// for this drawable and not for the next.
				blocksDirty = CollectDirtyStateBlocks();
			}
		}
	}
	fPrevious.fProgram = program;

	// The drawable's own mask goes to the unit after the pushed masks.
	if ( data->fMaskTexture && maskCount <= kMaxMaskCount )
	{
		// With two masks pushed, the drawable's own is the third: array index 2, unit 4, slot 3.
		// The arrays remember what was bound there and save repeated binds.
		if ( fMaskTextures[maskCount - 1] != data->fMaskTexture )
		{
			BindTexture( data->fMaskTexture, maskCount + 1 );
			fMaskTextures[maskCount - 1] = data->fMaskTexture;
		}
		if ( data->fMaskUniform && fMaskUniforms[maskCount - 1] != data->fMaskUniform )
		{
			BindUniform( data->fMaskUniform, maskCount );
			fMaskUniforms[maskCount - 1] = data->fMaskUniform;
		}
	}
	fPrevious.fMaskTexture = data->fMaskTexture;
	fPrevious.fMaskUniform = data->fMaskUniform;

	for ( int i = 0; i < 4; ++i )
	{
		if ( uniformChanged[i] )
		{
			// User uniforms 0 to 3 take slots 9 to 12. Null ones were not marked as changed and
			// leave the earlier bind in place.
			RecordUniformBind( userUniforms[i], 9 + i );
			*previousUniforms[i] = userUniforms[i];
		}
	}

	if ( capturesPending )
	{
		// Earlier drawables were emitted above and this one's draw is still to come, so it can
		// sample what is captured here.
		IssueCaptures( data->fFillTexture0 );
	}

	// The attribute pointers start at the reconcile offset, so the draw starts at vertex 0.
	if ( fFormatStale || ! formatsSame || instancing )
	{
		// Not needed for joined drawables. When a separate draw follows in the same format, the
		// pointers stay and fDrawFirst carries on from EmitPendingDraw.
		FormatExtensionList::ReconcileFormats( fAllocator, buffer, programList, geometryList, reconcileOffset );
		fDrawFirst = 0;
		fFormatStale = false;
	}
	fPrevious.fGeometry = geometry;

	if ( blocksDirty )
	{
		// Runs last, so commands issued by the change functions follow the program, texture and
		// format commands and still precede the draw.
		CommitDirtyStateBlocks();
	}
}

// Custom commands

uint32_t Renderer::AddCustomCommand( const LumoraCommand& command )
{
	// A command without an execute function could not run: the buffers would refuse it and
	// the numbering of later commands would no longer agree.
	if ( fCustomCommands.size() >= kMaxCustomCommands || ! command.reader )
	{
		return 0;
	}
	fCustomCommands.push_back( command );
	if ( fBackCommandBuffer )
	{
		fBackCommandBuffer->AddCommand( &fCustomCommands.back() );
	}
	// One more than the index that IssueCustomCommand takes, so that 0 can mean refusal.
	return uint32_t( fCustomCommands.size() );
}

bool Renderer::IssueCustomCommand( uint16_t index, const void* data, uint32_t size )
{
	if ( index >= fCustomCommands.size() || ! fBackCommandBuffer || size > kMaxCustomCommandSize )
	{
		return false;
	}
	// Recorded at once, without emitting the pending draw. Issued from a state-block change
	// function during Insert, the command therefore runs just before that drawable is drawn.
	fBackCommandBuffer->IssueCommand( index, data, size );
	return true;
}

// State blocks

uint32_t Renderer::AddStateBlock( const LumoraStateBlock& block )
{
	if ( fStateBlocks.size() >= kMaxStateBlocks || ! block.stateDirty || block.blockSize > kMaxStateBlockSize )
	{
		return 0;
	}
	StateBlock added;
	added.change = block.stateDirty;
	added.restore = block.restore;
	added.userData = block.userData;
	added.size = block.blockSize;
	added.flags = block.flags;
	// At least one byte is allocated, so the pointers are not null for an empty block.
	const size_t bytes = std::max<size_t>( block.blockSize, 1 );
	std::unique_ptr<uint8_t[]>* arrays[3] = { &added.defaults, &added.committed, &added.working };
	// Three copies of the bytes: the defaults to go back to, the committed ones last reported to
	// the change function, and the working ones that callers write. Without default contents they
	// start as zeros.
	for ( std::unique_ptr<uint8_t[]>* array : arrays )
	{
		array->reset( new uint8_t[bytes]() );
		if ( block.defaultContents && block.blockSize > 0 )
		{
			memcpy( array->get(), block.defaultContents, block.blockSize );
		}
	}
	fStateBlocks.push_back( std::move( added ) );
	// Again one more than the index, here the one GetStateBlockInfo takes.
	return uint32_t( fStateBlocks.size() );
}

bool Renderer::GetStateBlockInfo( uint32_t index, uint8_t*& bytes, uint32_t& size, bool writable )
{
	if ( index >= fStateBlocks.size() )
	{
		return false;
	}
	StateBlock& block = fStateBlocks[index];
	bytes = block.working.get();
	size = block.size;
	// A read-only look never cancels a write made earlier.
	if ( writable && block.size > 0 )
	{
		// The next collection clears this flag, so a caller must ask for the bytes again before a
		// later round of writes, or those writes may go unnoticed.
		fStateBlocksWritten = true;
	}
	return true;
}

bool Renderer::CollectDirtyStateBlocks()
{
	if ( ! fStateBlocksWritten )
	{
		// Nobody asked for writable bytes since the last comparison, so the list made then still
		// holds.
		return ! fDirtyBlocks.empty();
	}
	fStateBlocksWritten = false;
	fDirtyBlocks.clear();
	for ( size_t i = 0; i < fStateBlocks.size(); ++i )
	{
		const StateBlock& block = fStateBlocks[i];
		// Only the net result counts: a value changed and set back before the next drawable is not
		// dirty and does not break the batch.
		if ( block.size > 0 && 0 != memcmp( block.working.get(), block.committed.get(), block.size ) )
		{
			fDirtyBlocks.push_back( uint32_t( i ) );
		}
	}
	return ! fDirtyBlocks.empty();
}

void Renderer::CommitDirtyStateBlocks()
{
	RenderHandleScope scope;
	const void* bufferHandle = scope.Store( fBackCommandBuffer, RenderHandleScope::kCommandBufferHandle );
	const void* rendererHandle = scope.Store( this, RenderHandleScope::kRendererHandle );
	// The callbacks may add blocks: reach each block by index, its bytes never move.
	const std::vector<uint32_t> dirty( fDirtyBlocks );
	fDirtyBlocks.clear();
	for ( uint32_t index : dirty )
	{
		StateBlock& block = fStateBlocks[index];
		const uint32_t size = block.size;
		// The function gets copies, so the bytes it reads stay as they are even when it writes to
		// the block itself.
		fScratchNew.assign( block.working.get(), block.working.get() + size );
		fScratchOld.assign( block.committed.get(), block.committed.get() + size );
		// Committed before the call: what the function writes to the block is then compared with
		// the value it was just told, at the next collection.
		memcpy( block.committed.get(), block.working.get(), size );
		LumoraStateBlockFunction change = block.change;
		void* userData = block.userData;
		change( bufferHandle, rendererHandle, fScratchNew.data(), fScratchOld.data(), size, 0, userData );
	}
}

void Renderer::RestoreDefaultBlocks()
{
	if ( fStateBlocks.empty() )
	{
		return;
	}
	RenderHandleScope scope;
	const void* bufferHandle = scope.Store( fBackCommandBuffer, RenderHandleScope::kCommandBufferHandle );
	const void* rendererHandle = scope.Store( this, RenderHandleScope::kRendererHandle );
	bool restored = false;
	// Commands the restore functions issue run after the frame's last draw, against its
	// program: they are marked so.
	if ( fBackCommandBuffer ) { fBackCommandBuffer->SetIssuingRestores( true ); }
	for ( size_t i = 0; i < fStateBlocks.size(); ++i )
	{
		StateBlock& block = fStateBlocks[i];
		const uint32_t size = block.size;
		// Compares with the committed bytes, the state last reported, and not with working bytes
		// that no drawable has used yet.
		if ( 0 == size || 0 == memcmp( block.defaults.get(), block.committed.get(), size ) )
		{
			continue;
		}
		fScratchNew.assign( block.defaults.get(), block.defaults.get() + size );
		fScratchOld.assign( block.committed.get(), block.committed.get() + size );
		LumoraStateBlockFunction function = block.restore ? block.restore : block.change;
		void* userData = block.userData;
		// The 1 marks a restore, where CommitDirtyStateBlocks passes 0; this matters for blocks
		// without a restore function, whose change function serves both.
		function( bufferHandle, rendererHandle, fScratchNew.data(), fScratchOld.data(), size, 1, userData );
		restored = true;
	}
	if ( fBackCommandBuffer ) { fBackCommandBuffer->SetIssuingRestores( false ); }
	if ( restored )
	{
		// Done after the calls and for all blocks, so writes made by the restore functions are
		// discarded too.
		for ( StateBlock& block : fStateBlocks )
		{
			memcpy( block.committed.get(), block.defaults.get(), block.size );
			memcpy( block.working.get(), block.defaults.get(), block.size );
		}
		fDirtyBlocks.clear();
	}
}

// Geometry writers

Renderer::GeometryWriterRAII::GeometryWriterRAII( Renderer& renderer )
:	fRenderer( renderer ),
	fWasOpen( renderer.fWritersMayBeAdded )
{
	renderer.fWritersMayBeAdded = true;
}

Renderer::GeometryWriterRAII::~GeometryWriterRAII()
{
	// A nested scope leaves the outer one open.
	if ( ! fWasOpen )
	{
		fRenderer.EndWriterScope();
	}
}

void Renderer::EndWriterScope()
{
	fWritersMayBeAdded = false;
	for ( size_t i = 0; i < fWriters.size(); ++i )
	{
		const uint16_t saved = fWriters[i].saveMask & GeometryWriter::kAllMask;
		// The first writer without a saved mask ends the list that stays: it and those behind it
		// are removed. The ones before it get back the mask bits that AddGeometryWriter took from
		// them.
		if ( 0 == saved )
		{
			fWriters.erase( fWriters.begin() + std::ptrdiff_t( i ), fWriters.end() );
			break;
		}
		fWriters[i].mask = saved;
	}
}

void Renderer::SetGeometryWriters( const GeometryWriter* writers, uint32_t count )
{
	// A list is recognised by its address, so installing the same one for many drawables costs
	// nothing, but changed contents at that address are not picked up.
	if ( count != 0 && writers == fWriterSource )
	{
		return;
	}
	fWriters.clear();
	if ( ! writers )
	{
		fWriters.push_back( GeometryWriter::CopyGeometryWriter() );
	}
	else
	{
		fWriters.assign( writers, writers + count );
	}
	// Every installed writer remembers its mask, so that a writer scope can give it back.
	for ( GeometryWriter& writer : fWriters )
	{
		writer.saveMask = writer.mask;
	}
	fWriterSource = writers;
}

bool Renderer::AddGeometryWriter( const GeometryWriter& writer, bool last )
{
	// Writers can be added only while a GeometryWriterRAII lives, because its end undoes the
	// additions.
	if ( ! fWritersMayBeAdded || ! writer.writer )
	{
		return false;
	}
	GeometryWriter added = writer;
	if ( last )
	{
		added.saveMask = uint16_t( added.saveMask | GeometryWriter::kKeepLast );
		fWriters.push_back( added );
		return true;
	}
	size_t at = 0;
	while ( at < fWriters.size() && 0 == ( fWriters[at].saveMask & GeometryWriter::kKeepLast ) )
	{
		// The new writer takes over its bits from those before it: an earlier mask of 3 becomes 2
		// when a writer with mask 1 is added, so no part of a vertex is written twice. Writers
		// marked to stay last keep their bits and their place at the end.
		fWriters[at].mask = uint16_t( fWriters[at].mask & ~added.mask );
		++at;
	}
	fWriters.insert( fWriters.begin() + std::ptrdiff_t( at ), added );
	return true;
}

void Renderer::WriteGeometry( void* destination, const void* source, uint32_t stride, uint32_t first, uint32_t count,
	uint16_t mask ) const
{
	for ( const GeometryWriter& writer : fWriters )
	{
		if ( 0 == ( writer.mask & mask ) || ! writer.writer )
		{
			continue;
		}
		// A writer with its own source gets a source stride of 0, since that data is not laid out
		// like the vertices. The offset is then applied to the destination alone.
		const GeometryWriter::Context context = { writer.firstByte, writer.source ? 0u : stride, fDestinationStride,
			writer.secondByte };
		const void* from = writer.source ? writer.source : static_cast<const uint8_t*>( source ) + writer.offset;
		writer.writer( static_cast<uint8_t*>( destination ) + writer.offset, from, &context, first, count );
	}
}

} // namespace Rtt
