#include "renderer/Rtt_CPUResource.h"

#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_MCPUResourceObserver.h"
#include "renderer/Rtt_Renderer.h"

namespace Rtt
{

const char* CPUResource::StringForType( ResourceType type )
{
	switch ( type )
	{
		case kFrameBufferObject: return "fbo";
		case kGeometry: return "geometry";
		case kProgram: return "program";
		case kTexture: return "texture";
		case kUniform: return "uniform";
		default: return nullptr;
	}
}

CPUResource::CPUResource( Rtt_Allocator* allocator )
:	fAllocator( allocator ),
	fRenderer( nullptr ),
	fGPUResource( nullptr ),
	fObserver( nullptr )
{
}

CPUResource::~CPUResource()
{
	DetachObserver();

	if ( fRenderer )
	{
		// Pending create and update requests name this object, which is going away:
		// the twin is destroyed at the next swap without being created or updated.
		fRenderer->ForgetQueuedResource( this );
		if ( fGPUResource )
		{
			fRenderer->QueueDestroy( fGPUResource );
			fGPUResource = nullptr;
		}
	}
	else
	{
		// Without a renderer the twin was never queued for creation, so it holds no GPU objects.
		delete fGPUResource;
	}
}

void CPUResource::Invalidate()
{
	if ( fGPUResource && fRenderer )
	{
		fRenderer->QueueUpdate( this );
	}
}

void CPUResource::AttachObserver( MCPUResourceObserver* observer )
{
	if ( observer && ! fObserver )
	{
		fObserver = observer;
		observer->AttachResource( this );
	}
}

void CPUResource::DetachObserver()
{
	if ( fObserver )
	{
		MCPUResourceObserver* observer = fObserver;
		fObserver = nullptr;
		observer->DetachResource( this );
	}
}

void CPUResource::ReleaseGPUResource()
{
	if ( fGPUResource )
	{
		if ( fRenderer )
		{
			fRenderer->ForgetQueuedResource( this );
		}
		fGPUResource->Destroy();
		delete fGPUResource;
		fGPUResource = nullptr;
	}
}

} // namespace Rtt
