// The renderer front end: owns the resource queues, the two command buffers (one being
// recorded, one being executed) and the batch geometry pools.
//
// CPU resources ask the renderer to create, update or destroy their GPU twins; the
// requests are applied together at Swap, in the order create, update, destroy, before the
// recorded frame is executed by Render.
//
// A frame: BeginFrame, state setters and Clear, BeginDrawing, Insert (with mask pushes and
// pops and capture requests), EndFrame, Swap, Render. Insert compares each drawable with
// the previous one and records only the state that changed; the vertices of geometries
// that are not stored on the GPU are copied into shared batch geometries, and consecutive
// triangle strips with the same state become one draw joined by degenerate triangles.
#ifndef _Rtt_Renderer_H__
#define _Rtt_Renderer_H__

#include "Core/Rtt_Rect.h"
#include "renderer/LumoraGraphicsTypes.h"
#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_GeometryPool.h"
#include "renderer/Rtt_GeometryWriter.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_RenderingStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct Rtt_Allocator;

namespace Rtt
{

class CPUResource;
class FrameBufferObject;
class GPUResource;
class MCPUResourceObserver;
struct TimeTransform;

class Renderer
{
	public:
		enum { kMinimumPoolSize = 1024 };

		// Plug-in registries hold at most this many custom commands or state blocks.
		enum { kMaxCustomCommands = 65535, kMaxStateBlocks = 65535 };
		// A state block larger than this is refused, and so is a custom command's payload.
		enum { kMaxStateBlockSize = 1 << 20, kMaxCustomCommandSize = 1 << 20 };
		// Nested masks a program version can sample.
		enum { kMaxMaskCount = 3 };

		struct Statistics
		{
			Statistics();

			void Log() const;

			float fResourceCreateTime; // ms
			float fResourceUpdateTime;
			float fResourceDestroyTime;
			float fPreparationTime; // BeginFrame to EndFrame
			float fRenderTimeCPU; // the execution call
			float fRenderTimeGPU; // as the back end answers it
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

		// While one lives, plug-ins may add geometry writers; its end removes the writers
		// added temporarily and gives the others their component masks back.
		class GeometryWriterRAII
		{
			public:
				explicit GeometryWriterRAII( Renderer& renderer );
				~GeometryWriterRAII();

				GeometryWriterRAII( const GeometryWriterRAII& ) = delete;
				GeometryWriterRAII& operator=( const GeometryWriterRAII& ) = delete;

			private:
				Renderer& fRenderer;
				bool fWasOpen;
		};

	public:
		Renderer( Rtt_Allocator* allocator );
		virtual ~Renderer();

		Renderer( const Renderer& ) = delete;
		Renderer& operator=( const Renderer& ) = delete;

		// Initialises both command buffers (the graphics context must be current).
		virtual void Initialize();

		// Starts recording a frame (times in seconds). The capture flag is not used.
		virtual void BeginFrame( float totalTime, float deltaTime, const TimeTransform* defaultTimeTransform,
			float contentScaleX, float contentScaleY, bool isCapture = false );
		// Emits the pending draw and restores the state blocks to their defaults.
		virtual void EndFrame();

		// Reads pixels of the bound frame buffer into the destination through the stream.
		virtual void CaptureFrameBuffer( RenderingStream& stream, const RenderingStream::PixelBuffer& destination,
			int32_t x, int32_t y, int32_t width, int32_t height );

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
		// Frame state. Each setter first emits the pending draw, then records the change.
		void SetMultisampleEnabled( bool enabled );
		bool GetMultisampleEnabled() const { return fMultisampleEnabled; }
		void SetViewport( int x, int y, int width, int height );
		void GetViewport( int& x, int& y, int& width, int& height ) const;
		void SetScissorEnabled( bool enabled );
		bool GetScissorEnabled() const { return fScissorEnabled; }
		// A rectangle in the frustum's coordinates, recorded in window pixels.
		void SetScissor( int x, int y, int width, int height );
		void GetScissor( int& x, int& y, int& width, int& height ) const;
		// Binds projection x view as the view-projection uniform.
		void SetFrustum( const float view[16], const float projection[16] );
		void GetFrustum( float view[16], float projection[16] ) const;
		void Clear( float r, float g, float b, float a, const ExtraClearOptions* options = nullptr );
		void BeginDrawing();
		// Null draws into the default frame buffer.
		void SetFrameBufferObject( FrameBufferObject* fbo );
		FrameBufferObject* GetFrameBufferObject() const { return fFrameBufferObject; }

		// Adds one drawable to the frame. Drawables without geometry or program, or with
		// nothing to draw, are ignored.
		void Insert( const RenderData* data, const RenderShaderData* shaderData = nullptr );
		// Emits the pending draw and leaves the batch ready for a new one.
		void FlushBatch();

		// Masks: each push raises the number of masks the next programs sample.
		void PushMask( Texture* texture, Uniform* uniform );
		void PopMask();
		// A new nesting level whose count starts at 0 (for content drawn into a texture).
		void PushMaskCount();
		void PopMaskCount();
		uint32_t GetMaskCount() const { return fMaskCounts[fMaskCountIndex]; }
		// The program version the next draw would use: 4 in wireframe, else the bound
		// program's mask count (+ 1 with addMask), or -1 beyond 3 masks.
		int GetVersionCode( bool addMask ) const;

		// Queue creation when needed, record and count the bind.
		void BindTexture( Texture* texture, uint32_t unit );
		void BindUniform( Uniform* uniform, uint32_t slot );

		// Asks for the captured rectangle of the frame buffer to be copied into the target
		// rectangle of the texture before the next drawable is drawn.
		void InsertCaptureRect( FrameBufferObject* fbo, Texture* texture, const Rect& captured, const Rect& target );
		size_t GetPendingCaptureCount() const { return fCaptureTargets.size(); }

	public:
		// Plug-in commands: the answer is the number of commands (the new command's id),
		// or 0 when the command cannot be registered.
		uint32_t AddCustomCommand( const LumoraCommand& command );
		// Records the command for execution with a payload of size bytes (filled by its
		// writer, or copied from data); false for an unknown index or a payload too large.
		bool IssueCustomCommand( uint16_t index, const void* data, uint32_t size );
		uint32_t GetCustomCommandCount() const { return uint32_t( fCustomCommands.size() ); }

		// Plug-in state blocks: the answer is the number of blocks (the new block's id), or 0.
		uint32_t AddStateBlock( const LumoraStateBlock& block );
		// The working bytes of a block; they stay valid for the renderer's life. With
		// writable, the next drawable commits what was written.
		bool GetStateBlockInfo( uint32_t index, uint8_t*& bytes, uint32_t& size, bool writable );
		uint32_t GetStateBlockCount() const { return uint32_t( fStateBlocks.size() ); }

		// Installs the writers that copy vertices into batches: null installs the default
		// copy; a count of 0 leaves the table empty. Re-installing the same array changes
		// nothing.
		void SetGeometryWriters( const GeometryWriter* writers, uint32_t count );
		// Only inside a GeometryWriterRAII. With last the writer goes to the end of the table;
		// otherwise it takes its components from the writers before the first last one.
		bool AddGeometryWriter( const GeometryWriter& writer, bool last );
		// Calls every writer whose mask shares a bit with mask.
		void WriteGeometry( void* destination, const void* source, uint32_t stride, uint32_t first, uint32_t count,
			uint16_t mask ) const;
		const std::vector<GeometryWriter>& GetGeometryWriters() const { return fWriters; }
		bool IsWriterScopeOpen() const { return fWritersMayBeAdded; }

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

		// Switching wireframe emits the pending draw and rebinds the program on the next draw.
		void SetWireframeEnabled( bool enabled );
		bool GetWireframeEnabled() const { return fWireframeEnabled; }

		void SetStatisticsEnabled( bool enabled ) { fStatisticsEnabled = enabled; }
		bool GetStatisticsEnabled() const { return fStatisticsEnabled; }
		const Statistics& GetFrameStatistics() const { return fStatistics; }

		// Drawables of a frame beyond the first limit + 1 are ignored (a debugging aid).
		void SetMaximumRenderDataCount( uint32_t count ) { fMaxRenderDataCount = count; }
		uint32_t GetMaximumRenderDataCount() const { return fMaxRenderDataCount; }

		// A frame whose tally stays 0 drew nothing that changes with time: it need not be
		// drawn again until something changes.
		void TallyTimeDependency( bool usesTime ) { if ( usesTime ) { ++fTimeDependencyCount; } }
		uint32_t GetTimeDependencyCount() const { return fTimeDependencyCount; }

		bool HasFramebufferBlit( bool* supportsScaled ) const;
		void GetVertexAttributes( CommandBuffer::VertexAttributeSupport& support ) const;

		float GetContentScaleX() const { return fContentScaleX; }
		float GetContentScaleY() const { return fContentScaleY; }

		Rtt_Allocator* GetAllocator() const { return fAllocator; }

		// The GPU's limits and strings (the GL back end's).
		static uint32_t GetMaxTextureSize();
		static const char* GetGlString( const char* name );
		static bool GetGpuSupportsHighPrecisionFragmentShaders();
		static uint32_t GetMaxUniformVectorsCount();
		static int GetMaxVertexTextureUnits();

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
		struct CaptureRectPair
		{
			Rect captured;
			Rect target;
		};

		struct CaptureTarget
		{
			FrameBufferObject* fbo;
			Texture* texture;
			std::vector<CaptureRectPair> rects;
		};

		// Each block keeps its own three byte arrays, so the bytes handed to plug-ins never
		// move when more blocks are added.
		struct StateBlock
		{
			LumoraStateBlockFunction change;
			LumoraStateBlockFunction restore;
			void* userData;
			uint32_t size;
			uint32_t flags;
			std::unique_ptr<uint8_t[]> defaults;
			std::unique_ptr<uint8_t[]> committed;
			std::unique_ptr<uint8_t[]> working;
		};

		void QueueCreateIfNeeded( CPUResource* resource );
		void RecordTextureBind( Texture* texture, uint32_t unit );
		void RecordUniformBind( Uniform* uniform, uint32_t slot );
		// Binds the fragment-position uniform for the frame buffer now bound.
		void BindFragCoordUniform();
		void RecordGeometryBind( Geometry* geometry );
		void SetTexelSize( const Texture* texture );

		// Records the pending draw (if any) and moves the batch past it.
		void EmitPendingDraw();
		// Binds the pending draw's program or its opaque-white variant, whichever it needs.
		void BindProgramForPendingDraw();
		// Whether the count vertices written at destination all have opaque white colours.
		static bool AllOpaqueWhite( const Geometry::Vertex* destination, uint32_t count );
		// A batch geometry with room for slots more vertex slots, bound in the back buffer.
		bool PrepareBatch( uint32_t slots );
		Geometry* TakeFromPool( GeometryPool& pool, uint32_t count, const Geometry* avoid );

		// Vertices a geometry puts into a batch (0 when it has nothing to draw).
		uint32_t BatchVertexCount( const Geometry& geometry ) const;
		// Copies the geometry's vertices in the form the pending draw needs.
		void CopyVertexData( const Geometry& geometry, Geometry::Vertex* destination, uint32_t extraCount );
		Geometry::Vertex* WriteVertices( Geometry::Vertex* destination, const Geometry& geometry, uint32_t first,
			uint32_t count, uint32_t extraCount );
		void InsertInstancing( const Geometry::ExtensionBlock& block, const FormatExtensionList* effectList,
			const FormatExtensionList* geometryList );

		void IssueCaptures( Texture* fillTexture );
		// Captures still pending copy what has been drawn so far: at the end of the frame
		// and before another frame buffer is bound, rather than at the next drawable.
		void IssuePendingCaptures();

		bool CollectDirtyStateBlocks();
		void CommitDirtyStateBlocks();
		void RestoreDefaultBlocks();

		void EndWriterScope();

		friend class GeometryWriterRAII;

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

		// Built-in uniforms.
		Uniform* fViewProjectionUniform;
		Uniform* fTotalTimeUniform;
		Uniform* fDeltaTimeUniform;
		Uniform* fTexelSizeUniform;
		Uniform* fContentScaleUniform;
		// gl_FragCoord.y as the picture stands: ( offset, scale ) for the frame buffer bound.
		Uniform* fFragCoordUniform;

		// Masks: a count per nesting level; the count the bound program version samples
		// (-1 forces the next draw to bind its program); what the mask units hold.
		std::vector<uint32_t> fMaskCounts;
		size_t fMaskCountIndex;
		int32_t fBoundMaskCount;
		Texture* fMaskTextures[kMaxMaskCount];
		Uniform* fMaskUniforms[kMaxMaskCount];

		bool fWireframeEnabled;
		bool fStatisticsEnabled;
		bool fScissorEnabled;
		bool fMultisampleEnabled;
		Statistics fStatistics;
		uint64_t fFrameStart;

		float fView[16];
		float fProjection[16];
		int fViewport[4];
		int fScissor[4];
		FrameBufferObject* fFrameBufferObject;

		RenderData fPrevious;

		// The pending draw: first vertex (relative to where the vertex format was resolved),
		// vertex and index counts, mode, and the drawables it holds.
		uint32_t fDrawFirst;
		uint32_t fDrawCount;
		uint32_t fIndexCount;
		uint32_t fDrawRenderDataCount;
		bool fLastStripDuplicated;
		Geometry::Mode fDrawMode;
		// Every vertex colour of the pending draw is opaque white and its program has a
		// variant for that; the program and version bound in the back buffer (the
		// drawables' program or its variant).
		bool fDrawOpaqueWhite;
		Program* fBoundProgram;
		Program::Version fBoundVersion;

		// Batch state: the batch geometry and its write position (in vertex slots), the
		// geometry bound in the back buffer, and the instance geometry.
		Geometry* fBatchGeometry;
		uint32_t fWritePosition;
		Geometry* fBoundGeometry;
		bool fFormatStale; // a bind since the last vertex-format command
		Geometry* fInstanceGeometry;
		uint32_t fInstanceWritePosition;
		// Slots batched this frame and the last one: a new frame starts in a geometry with
		// room for what the last frame needed, so a steady frame splits no draw.
		uint32_t fFrameBatchSlots;
		uint32_t fLastFrameBatchSlots;
		bool fBatchUsedThisFrame;
		// The destination vertex stride handed to writer functions.
		uint32_t fDestinationStride;

		float fContentScaleX;
		float fContentScaleY;
		uint32_t fTimeDependencyCount;
		uint32_t fMaxRenderDataCount;
		uint32_t fInsertCount;

		std::vector<CaptureTarget> fCaptureTargets;

		std::vector<LumoraCommand> fCustomCommands;
		uint32_t fCommandsGivenToBoth;

		std::vector<StateBlock> fStateBlocks;
		std::vector<uint32_t> fDirtyBlocks;
		std::vector<uint8_t> fScratchNew;
		std::vector<uint8_t> fScratchOld;
		bool fStateBlocksWritten;

		std::vector<GeometryWriter> fWriters;
		const GeometryWriter* fWriterSource;
		bool fWritersMayBeAdded;
};

} // namespace Rtt

#endif // _Rtt_Renderer_H__
