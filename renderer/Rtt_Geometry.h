// Vertex and index data of one drawable thing.
//
// Every vertex has the fixed 44-byte layout of Geometry::Vertex, shared with the GPU and
// with the shader attribute bindings. Plug-in vertex extensions keep their extra data in
// the geometry's ExtensionBlock.
#ifndef _Rtt_Geometry_H__
#define _Rtt_Geometry_H__

#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_FormatExtensionList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Rtt
{

class Geometry : public CPUResource
{
	public:
		typedef CPUResource Super;

		typedef enum _Mode : int
		{
			kTriangleStrip = 0,
			kTriangleFan,
			kTriangles,
			kIndexedTriangles,
			kLineLoop,
			kLines,

			kNumModes
		}
		Mode;

		struct Vertex
		{
			float x, y, z; // attribute 0 a_Position
			float u, v, q; // attribute 1 a_TexCoord
			uint8_t rs, gs, bs, as; // attribute 2 a_ColorScale (normalised)
			float ux, uy, uz, uw; // attribute 3 a_UserData

			void Zero();
			// Writes x, y, u and v; the colour bytes when rgba is given, the user data when given.
			void Set( float x, float y, float u, float v, const uint8_t* rgba, const float* userData );
			void SetPos( float x, float y );

			static void SetColor4ub( uint32_t count, Vertex* vertices, uint8_t r, uint8_t g, uint8_t b, uint8_t a );
			// Each channel times 255, truncated, low byte kept (values outside 0..1 wrap).
			// A channel that is not a finite number leaves that byte unchanged.
			static void SetColor( uint32_t count, Vertex* vertices, float r, float g, float b, float a );
			// Whole vertices that hold `bytes` bytes.
			static uint32_t SizeInVertices( uint32_t bytes );
		};

		// The vertex of a compact geometry: position, texture coordinates as normalised
		// 16-bit values and colour, 16 bytes. The texture depth reads as 0 and the user data
		// as the attribute's constant value, so only programs that read neither draw them.
		struct CompactVertex
		{
			float x, y; // attribute 0 a_Position
			uint16_t u, v; // attribute 1 a_TexCoord (normalised)
			uint8_t rs, gs, bs, as; // attribute 2 a_ColorScale (normalised)

			// The stock vertex that draws the same (z, q and the user data 0).
			void Expand( Vertex& out ) const;
		};

		typedef uint16_t Index;

		// Extension data of one geometry: the shared list, the extended vertex data (every
		// vertex takes 1 + extra-vertex-count slots: the stock vertex, then its extension)
		// and one byte array per instance group.
		class ExtensionBlock
		{
			public:
				ExtensionBlock( Rtt_Allocator* allocator );
				// Deep copy of the list share, the extended data and the instance arrays; the copy
				// has no Lua proxy.
				ExtensionBlock( const ExtensionBlock& other );
				ExtensionBlock& operator=( const ExtensionBlock& ) = delete;

				// Shares the list; with per-instance data, one empty array per instance group.
				void SetExtensionList( const std::shared_ptr<FormatExtensionList>& list );
				// Grows (never shrinks) the extended data to vertexCount x ( extra + ( includeStock ? 1 : 0 ) ).
				void UpdateData( bool includeStock, uint32_t vertexCount );

				const std::shared_ptr<FormatExtensionList>& GetList() const { return fList; }

				std::vector<Vertex> fExtendedVertexData;
				std::vector<std::vector<uint8_t>> fInstanceData;
				uint32_t fInstanceCount;
				void* fProxy; // the Lua proxy that exposes the block, when there is one

			private:
				Rtt_Allocator* fAllocator;
				std::shared_ptr<FormatExtensionList> fList;
		};

		// Per-vertex colours attached by the display object (not owned).
		typedef std::vector<uint32_t> ColorArray;

		static uint32_t GLModeForMode( Mode mode );

		// The two triangles of one particle into six consecutive vertices (corners as x, y
		// pairs; colour as four floats). Only x, y and the colour bytes are written.
		static void WriteParticleQuad( Vertex* vertices, const float corner1[2], const float corner2[2],
			const float corner3[2], const float corner4[2], const float color[4] );

		// True when the block exists and either the list wants an instance index or the
		// block holds instance data.
		static bool UsesInstancing( const ExtensionBlock* block, const FormatExtensionList* list );

	public:
		Geometry( Rtt_Allocator* allocator, Mode mode, uint32_t verticesAllocated, uint32_t indicesAllocated,
			bool storedOnGPU );
		// Copies everything but the per-vertex colour array (and the GPU twin).
		Geometry( const Geometry& other );
		~Geometry() override;

		ResourceType GetType() const override { return kGeometry; }
		void Allocate() override;
		void Deallocate() override;
		virtual bool RequiresCopy() const { return true; }

	public:
		Mode GetPrimitiveType() const { return fMode; }
		void SetPrimitiveType( Mode mode ) { fMode = mode; }
		uint32_t GetVerticesAllocated() const { return fVerticesAllocated; }
		uint32_t GetIndicesAllocated() const { return fIndicesAllocated; }
		bool GetStoredOnGPU() const { return fStoredOnGPU; }
		uint32_t GetVerticesUsed() const { return fVerticesUsed; }
		void SetVerticesUsed( uint32_t count );
		uint32_t GetIndicesUsed() const { return fIndicesUsed; }
		void SetIndicesUsed( uint32_t count );
		Vertex* GetVertexData() { return fVertexData; }
		const Vertex* GetVertexData() const { return fVertexData; }
		Index* GetIndexData() { return fIndexData; }
		const Index* GetIndexData() const { return fIndexData; }
		// Indices written once (before the geometry is first drawn) and never changed: a
		// geometry stored on the GPU uploads them when its buffers are made, not with every
		// update of its vertices.
		void SetIndicesFixed( bool fixed ) { fIndicesFixed = fixed; }
		bool AreIndicesFixed() const { return fIndicesFixed; }
		// The vertex storage holds CompactVertex records (as many as the vertex counts say) in
		// place of stock vertices: for a geometry stored on the GPU whose vertices change every
		// frame, so that the driver is sent and reads less. Set before the geometry is first
		// drawn; GetVertexData then points at storage that only GetCompactVertexData reads.
		void SetCompact( bool compact ) { fCompact = compact; }
		bool IsCompact() const { return fCompact; }
		CompactVertex* GetCompactVertexData() { return reinterpret_cast< CompactVertex* >( fVertexData ); }
		const CompactVertex* GetCompactVertexData() const { return reinterpret_cast< const CompactVertex* >( fVertexData ); }

		// Sets both allocated counts, clamps the used counts, reallocates and, with preserve,
		// keeps the used data. An attached colour array grows (never shrinks) with white.
		void Resize( uint32_t vertices, uint32_t indices, bool preserve );
		// Drops the index storage.
		void Resize( uint32_t vertices, bool preserve ) { Resize( vertices, 0, preserve ); }
		// Appends a vertex, doubling the storage when full (an empty geometry grows to 1).
		void Append( const Vertex& vertex );

		void AttachPerVertexColors( ColorArray* colors, uint32_t count );
		const uint32_t* GetPerVertexColorData() const;
		uint32_t* GetWriteablePerVertexColorData();
		// False without colours or for an index out of range; else whether the value changed.
		bool SetVertexColor( uint32_t index, uint32_t color );

		ExtensionBlock* EnsureExtension();
		ExtensionBlock* GetExtensionBlock() const { return fExtension; }
		const FormatExtensionList* GetExtensionList() const;
		const Vertex* GetExtendedVertexData() const;
		Vertex* GetWritableExtendedVertexData( int* count = nullptr );

		// Whether (x, y) lies in a triangle of the used data.
		bool HitTest( float x, float y ) const;

	private:
		Geometry& operator=( const Geometry& ) = delete;

		Mode fMode;
		uint32_t fVerticesAllocated;
		uint32_t fIndicesAllocated;
		bool fStoredOnGPU;
		ColorArray* fColors;
		Vertex* fVertexData;
		Index* fIndexData;
		uint32_t fVerticesUsed;
		uint32_t fIndicesUsed;
		bool fIndicesFixed;
		bool fCompact;
		ExtensionBlock* fExtension;
};

static_assert( sizeof( Geometry::Vertex ) == 44, "vertices are 44 bytes" );
static_assert( sizeof( Geometry::CompactVertex ) == 16, "compact vertices are 16 bytes" );
static_assert( sizeof( Geometry::CompactVertex ) <= sizeof( Geometry::Vertex ), "compact vertices fit the stock storage" );

} // namespace Rtt

#endif // _Rtt_Geometry_H__
