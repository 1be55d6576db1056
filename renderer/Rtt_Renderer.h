// The renderer front end: owns the resource queues, the two command buffers (one being
// recorded, one being executed) and the batch geometry pools.
//
// CPU resources ask the renderer to create, update or destroy their GPU twins; the
// requests are applied together at Swap, in the order create, update, destroy, before the
// recorded frame is executed by Render.
#ifndef _Rtt_Renderer_H__
#define _Rtt_Renderer_H__

#include "renderer/Rtt_GeometryPool.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rtt_Allocator;

namespace Rtt
{

class CommandBuffer;
class CPUResource;
class GPUResource;
class MCPUResourceObserver;

class Renderer
{
	public:
		enum { kMinimumPoolSize = 1024 };

		struct Statistics
		{
			Statistics();

			void Log() const;

			float fResourceCreateTime; // ms
			float fResourceUpdateTime;
			float fResourceDestroyTime;
			float fPreparationTime;
			float fRenderTimeCPU;
			float fRenderTimeGPU;
			uint32_t fDrawCallCount;
			uint32_t fTriangleCount;
			uint32_t fLineCount;
			uint32_t fGeometryBindCount;
			uint32_t fProgramBindCount;
			uint32_t fTextureBindCount;
			uint32_t fUniformBindCount;
		};

		struct ExtraClearOptions
		{
			ExtraClearOptions() : clearDepth( false ), clearStencil( false ), depthClearValue( 1.f ), stencilClearValue( 0 ) {}

			bool clearDepth;
			bool clearStencil;
			float depthClearValue;
			uint32_t stencilClearValue;
		};

	public:
		Renderer( Rtt_Allocator* allocator );
		virtual ~Renderer();

		Renderer( const Renderer& ) = delete;
		Renderer& operator=( const Renderer& ) = delete;

		// Initialises both command buffers (the graphics context must be current).
		virtual void Initialize();

		// The back end's GPU twin for a resource; null for types without one (uniforms).
		virtual GPUResource* Create( const CPUResource* resource ) = 0;

	public:
		// Makes the resource's GPU twin and queues its creation for the next swap.
		void QueueCreate( CPUResource* resource );
		void QueueUpdate( CPUResource* resource );
		void QueueDestroy( GPUResource* resource );
		// Drops pending create and update requests of a resource (it is being destroyed or
		// its twin released).
		void ForgetQueuedResource( CPUResource* resource );

		// Destroys and deletes every queued GPU object, in order.
		void DestroyQueuedGPUResources();

		// The observer told about later QueueCreate calls; the renderer owns it.
		void SetCPUResourceObserver( MCPUResourceObserver* observer );
		MCPUResourceObserver* GetCPUResourceObserver() const { return fCPUResourceObserver; }
		// The observer's ReleaseResources, then DestroyQueuedGPUResources.
		void ReleaseGPUResources();

		size_t GetCreateQueueSize() const { return fCreateQueue.size(); }
		size_t GetUpdateQueueSize() const { return fUpdateQueue.size(); }
		size_t GetDestroyQueueSize() const { return fDestroyQueue.size(); }

	public:
		// Applies the create, update and destroy queues, exchanges the command buffers and
		// swaps the geometry pools.
		virtual void Swap();
		// Executes the front command buffer.
		virtual void Render();

		CommandBuffer* GetFrontCommandBuffer() const { return fFrontCommandBuffer; }
		CommandBuffer* GetBackCommandBuffer() const { return fBackCommandBuffer; }

		GeometryPool& GetVertexPool() { return fVertexPool; }
		GeometryPool& GetInstancePool() { return fInstancePool; }

		void SetStatisticsEnabled( bool enabled ) { fStatisticsEnabled = enabled; }
		bool GetStatisticsEnabled() const { return fStatisticsEnabled; }
		const Statistics& GetFrameStatistics() const { return fStatistics; }

		Rtt_Allocator* GetAllocator() const { return fAllocator; }

		// Answers and clears the process-wide flag that a program version using u_TotalTime
		// or u_DeltaTime was compiled.
		static bool AddedUsesTime();
		static void NoteProgramUsesTime();

	protected:
		// Takes ownership of both buffers.
		void SetCommandBuffers( CommandBuffer* front, CommandBuffer* back );
		void ApplyResourceQueues();
		Statistics& GetWritableStatistics() { return fStatistics; }

	private:
		Rtt_Allocator* fAllocator;
		MCPUResourceObserver* fCPUResourceObserver;
		std::vector<CPUResource*> fCreateQueue;
		std::vector<CPUResource*> fUpdateQueue;
		std::vector<GPUResource*> fDestroyQueue;
		GeometryPool fVertexPool;
		GeometryPool fInstancePool;
		CommandBuffer* fFrontCommandBuffer;
		CommandBuffer* fBackCommandBuffer;
		bool fStatisticsEnabled;
		Statistics fStatistics;
};

} // namespace Rtt

#endif // _Rtt_Renderer_H__
