// GL twins of geometries: buffers of geometries stored on the GPU, instance data, and the
// client-side path of the others.
#include "RenderTestSupport.h"

#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLRenderer.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// Checks the GL buffers behind geometries by reading them back from a live context. Create hands a
// geometry to the fixture, queues it and swaps, because the GL twin exists only after the swap.
// Tests then change the geometry, call Invalidate and Swap to bring the twin up to date, and
// inspect it with BufferSize and BufferBytes.
class GLGeometryTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			REQUIRE_GL();
			fRenderer.reset( new GLRenderer( nullptr ) );
			fRenderer->Initialize();
		}

		void TearDown() override
		{
			// Geometries go while the renderer still exists, and the swap gives it one more pass
			// over its queues before it is destroyed.
			fGeometries.clear();
			// Null when SetUp ended before making a renderer.
			if ( fRenderer )
			{
				fRenderer->Swap();
			}
			fRenderer.reset();
		}

		GLGeometry* Create( Geometry* geometry )
		{
			// The fixture takes ownership, so tests must not delete the geometry; their plain
			// pointer stays good until TearDown.
			fGeometries.emplace_back( geometry );
			fRenderer->QueueCreate( geometry );
			fRenderer->Swap();
			return static_cast<GLGeometry*>( geometry->GetGPUResource() );
		}

		static GLint BufferSize( GLuint buffer )
		{
			// A failed query leaves -1, which cannot be mistaken for an empty buffer.
			GLint size = -1;
			glBindBuffer( GL_ARRAY_BUFFER, buffer );
			glGetBufferParameteriv( GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size );
			glBindBuffer( GL_ARRAY_BUFFER, 0 );
			return size;
		}

		static std::vector<uint8_t> BufferBytes( GLuint buffer, GLsizeiptr offset, GLsizeiptr size )
		{
			// If mapping fails, the zeros remain, and they differ from the 42, 0x11 and 0x22
			// patterns the tests expect.
			std::vector<uint8_t> bytes( size_t( size ), 0 );
			glBindBuffer( GL_ARRAY_BUFFER, buffer );
			const void* mapped = glMapBufferRange( GL_ARRAY_BUFFER, offset, size, GL_MAP_READ_BIT );
			if ( mapped )
			{
				memcpy( bytes.data(), mapped, bytes.size() );
				glUnmapBuffer( GL_ARRAY_BUFFER );
			}
			glBindBuffer( GL_ARRAY_BUFFER, 0 );
			return bytes;
		}

		std::unique_ptr<GLRenderer> fRenderer;
		std::vector<std::unique_ptr<Geometry>> fGeometries;
};

} // anonymous namespace

TEST_F( GLGeometryTest, ClientSideGeometryOwnsNoBuffers )
{
	// The last argument decides: false keeps the vertices on the client side.
	Geometry* geometry = new Geometry( nullptr, Geometry::kTriangleStrip, 4, 0, false );
	GLGeometry* glGeometry = Create( geometry );
	EXPECT_FALSE( glGeometry->HasVertexBuffer() );
	EXPECT_FALSE( glGeometry->HasVertexArrayObject() );
	EXPECT_EQ( 0u, glGeometry->GetIndexBuffer() );
	// Growing and invalidating would rebuild the buffers of a stored geometry; here there must
	// still be none afterwards.
	geometry->Resize( 16, true );
	geometry->Invalidate();
	fRenderer->Swap();
	EXPECT_FALSE( glGeometry->HasVertexBuffer() );
}

TEST_F( GLGeometryTest, StoredGeometryBuffersAreSizedByTheAllocation )
{
	Geometry* geometry = new Geometry( nullptr, Geometry::kIndexedTriangles, 5, 6, true );
	// Marks the last of the five vertices, so finding it at byte 4 x 44 = 176 shows that the whole
	// array was uploaded.
	geometry->GetVertexData()[4].x = 42.f;
	GLGeometry* glGeometry = Create( geometry );
	ASSERT_TRUE( glGeometry->HasVertexBuffer() );
	EXPECT_EQ( 5 * 44, BufferSize( glGeometry->GetVertexBuffer() ) );
	const std::vector<uint8_t> bytes = BufferBytes( glGeometry->GetVertexBuffer(), 4 * 44, 4 );
	float x = 0.f;
	memcpy( &x, bytes.data(), 4 );
	EXPECT_EQ( 42.f, x );

	// Growing rebuilds the buffers at the new size.
	geometry->Resize( 9, 6, true );
	// The existing twin is updated at the swap, so the same glGeometry pointer serves for the
	// checks below.
	geometry->Invalidate();
	fRenderer->Swap();
	EXPECT_EQ( 9 * 44, BufferSize( glGeometry->GetVertexBuffer() ) );
	EXPECT_NE( 0u, glGeometry->GetIndexBuffer() );

	geometry->ReleaseGPUResource();
	EXPECT_EQ( nullptr, geometry->GetGPUResource() );
}

TEST_F( GLGeometryTest, InstanceDataGoesToItsOwnBuffer )
{
	LumoraVertexAttribute attributes[] =
	{
		{ "offset", 1, 0, 2, 0, 1 },  // 8 bytes per instance
		{ "scale", 1, 0, 1, 0, 2 },   // 4 bytes every second instance
	};
	LumoraVertexExtension extension = { 0, 0, 0, 2, attributes };
	std::shared_ptr<FormatExtensionList> list( FormatExtensionList::Build( nullptr, &extension ) );
	ASSERT_TRUE( list );

	Geometry* geometry = new Geometry( nullptr, Geometry::kTriangles, 3, 0, true );
	Geometry::ExtensionBlock* block = geometry->EnsureExtension();
	block->SetExtensionList( list );
	block->fInstanceCount = 10;
	// Setting the list provides one array per instanced group, so the arrays can be filled only
	// after that.
	ASSERT_EQ( 2u, block->fInstanceData.size() );
	// Ten instances of 8 bytes make 80; at one value for every two instances, five values of 4
	// bytes make 20.
	block->fInstanceData[0].assign( 80, 0x11 );
	block->fInstanceData[1].assign( 20, 0x22 );

	GLGeometry* glGeometry = Create( geometry );
	ASSERT_NE( 0u, glGeometry->GetInstanceBuffer() );
	// 80 bytes take 2 vertices, 20 bytes 1: three 44-byte vertices.
	EXPECT_EQ( 3 * 44, BufferSize( glGeometry->GetInstanceBuffer() ) );

	// The data reaches the buffer at the next update, each group at its rounded offset.
	geometry->Invalidate();
	fRenderer->Swap();
	EXPECT_EQ( std::vector<uint8_t>( 80, 0x11 ), BufferBytes( glGeometry->GetInstanceBuffer(), 0, 80 ) );
	// The second group starts on a whole vertex: 80 bytes round up to 2 x 44 = 88.
	EXPECT_EQ( std::vector<uint8_t>( 20, 0x22 ), BufferBytes( glGeometry->GetInstanceBuffer(), 88, 20 ) );

	// More instances: a larger buffer; short instance arrays are uploaded as far as they go.
	block->fInstanceCount = 30;
	geometry->Invalidate();
	fRenderer->Swap();
	// 30 x 8 = 240 bytes take 6 vertices, and 15 x 4 = 60 bytes take 2.
	EXPECT_EQ( ( 6 + 2 ) * 44, BufferSize( glGeometry->GetInstanceBuffer() ) );
	// The first group now has room for 240 bytes, but its array still holds 80, so no more than
	// those are compared.
	EXPECT_EQ( std::vector<uint8_t>( 80, 0x11 ), BufferBytes( glGeometry->GetInstanceBuffer(), 0, 80 ) );
}

// Extension names match whole: a prefix of many names is none of them. (Instanced draws
// where the context offers them: CommandStreamTest.InstancedDrawByInstanceIndex.)
TEST_F( GLGeometryTest, ExtensionNamesMatchWhole )
{
	EXPECT_FALSE( GLEntryPoints::HasExtension( "GL_EXT" ) );
	EXPECT_FALSE( GLEntryPoints::HasExtension( "" ) );
	const std::string all = reinterpret_cast< const char* >( glGetString( GL_EXTENSIONS ) );
	// GL separates the names by spaces. With a single name, find gives npos and substr takes the
	// whole string.
	const std::string first = all.substr( 0, all.find( ' ' ) );
	ASSERT_FALSE( first.empty() );
	EXPECT_TRUE( GLEntryPoints::HasExtension( first.c_str() ) ) << first;
	// One letter short of a real name: a plain substring search would wrongly accept it.
	EXPECT_FALSE( GLEntryPoints::HasExtension( first.substr( 0, first.size() - 1 ).c_str() ) ) << first;
}
