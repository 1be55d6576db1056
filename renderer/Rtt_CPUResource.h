// The CPU side of a render resource (geometry, program, texture, uniform, frame buffer).
//
// A CPU resource never touches the graphics API. It asks its renderer to create, update
// or destroy its GPU twin; the renderer queues the requests and applies them at the next
// frame swap, before the frame's command stream runs.
#ifndef _Rtt_CPUResource_H__
#define _Rtt_CPUResource_H__

struct Rtt_Allocator;

namespace Rtt
{

class GPUResource;
class MCPUResourceObserver;
class Renderer;

class CPUResource
{
	public:
		typedef enum _ResourceType : int
		{
			kFrameBufferObject = 0,
			kGeometry,
			kProgram,
			kTexture,
			kUniform,
			kVideoTexture,

			kNumResourceTypes
		}
		ResourceType;

		// "fbo", "geometry", "program", "texture", "uniform"; null for any other value.
		static const char* StringForType( ResourceType type );

	public:
		CPUResource( Rtt_Allocator* allocator );
		virtual ~CPUResource();

		CPUResource( const CPUResource& ) = delete;
		CPUResource& operator=( const CPUResource& ) = delete;

		virtual ResourceType GetType() const = 0;

		// Queues an update of the GPU twin when one exists and the renderer is known.
		virtual void Invalidate();

		virtual void Allocate() {}
		virtual void Deallocate() {}

	public:
		Rtt_Allocator* GetAllocator() const { return fAllocator; }

		GPUResource* GetGPUResource() const { return fGPUResource; }
		void SetGPUResource( GPUResource* resource ) { fGPUResource = resource; }

		Renderer* GetRenderer() const { return fRenderer; }
		void SetRenderer( Renderer* renderer ) { fRenderer = renderer; }

		// Ignored for null or when an observer is already attached.
		void AttachObserver( MCPUResourceObserver* observer );
		void DetachObserver();
		MCPUResourceObserver* GetObserver() const { return fObserver; }

		// Destroys and deletes the GPU twin at once (graphics context current). The resource
		// can be created again by its next bind.
		void ReleaseGPUResource();

	private:
		Rtt_Allocator* fAllocator;
		Renderer* fRenderer;
		GPUResource* fGPUResource;
		MCPUResourceObserver* fObserver;
};

} // namespace Rtt

#endif // _Rtt_CPUResource_H__
