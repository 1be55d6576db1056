#include "renderer/Rtt_Renderer.h"

#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_MCPUResourceObserver.h"
#include "renderer/Rtt_RenderLog.h"
#include "renderer/Rtt_RenderMath.h"

#include <algorithm>

namespace Rtt
{

namespace
{

bool sAddedUsesTime = false;

float ElapsedMilliseconds( uint64_t start )
{
	return Rtt_PreciseAbsoluteToMilliseconds( Rtt_GetPreciseAbsoluteTime() - start );
}

} // anonymous namespace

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

Renderer::Renderer( Rtt_Allocator* allocator )
:	fAllocator( allocator ),
	fCPUResourceObserver( nullptr ),
	fVertexPool( allocator, kMinimumPoolSize ),
	fInstancePool( allocator, kMinimumPoolSize ),
	fFrontCommandBuffer( nullptr ),
	fBackCommandBuffer( nullptr ),
	fStatisticsEnabled( false )
{
}

Renderer::~Renderer()
{
	// CPU resources still queued for creation keep their twins; only orphaned twins go here.
	DestroyQueuedGPUResources();
	delete fCPUResourceObserver;
	delete fFrontCommandBuffer;
	delete fBackCommandBuffer;
}

void Renderer::SetCommandBuffers( CommandBuffer* front, CommandBuffer* back )
{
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

void Renderer::QueueCreate( CPUResource* resource )
{
	if ( ! resource )
	{
		return;
	}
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
		fCPUResourceObserver->ReleaseResources();
	}
	DestroyQueuedGPUResources();
}

void Renderer::ApplyResourceQueues()
{
	uint64_t start = fStatisticsEnabled ? Rtt_GetPreciseAbsoluteTime() : 0;
	// Creating a resource may queue another (a frame buffer's texture): walk by index.
	for ( size_t i = 0; i < fCreateQueue.size(); ++i )
	{
		CPUResource* resource = fCreateQueue[i];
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

void Renderer::Swap()
{
	ApplyResourceQueues();
	std::swap( fFrontCommandBuffer, fBackCommandBuffer );
	fVertexPool.Swap();
	fInstancePool.Swap();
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

} // namespace Rtt
