// The GL command stream: the byte format of each command, and frames recorded into it
// and replayed on the headless context (clears, draws, uniforms, captures, custom
// commands, vertex formats, instancing, damaged streams).
#include "RenderTestSupport.h"
#include "TestShaders.h"

#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLCommandBuffer.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLProgram.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_GLTexture.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_Uniform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;
// Records renderer commands as bytes and checks the result at two levels. The format tests fill a
// standalone buffer and compare its words with expected ones. The replay tests record into the
// renderer's back buffer, call Frame to swap the two buffers and execute what was recorded, then
// look at pixels, GL state or the calls logged in gCalls. Resources go through Prepare before a
// frame uses them. Since the buffers alternate, uniform bindings and registered custom commands
// belong to one of them, and a test that spans several frames has to reckon with which one it is
// recording into.
typedef GLCommandBuffer B;

namespace
{

// Reads values back from a recorded stream.
class StreamReader
{
	public:
		explicit StreamReader( const uint8_t* bytes ) : fStart( bytes ), fAt( bytes ) {}

		template < typename T >
		T Next()
		{
			// Operands are packed without padding, so a value may sit at an address unsuited to
			// its type. In FloatOperandsAndPointers the texture's 64-bit handle starts at byte 36,
			// which is not a multiple of eight; memcpy reads it without an alignment requirement.
			// The caller must ask for the same types in the same order as the writer, since
			// nothing in the stream marks where an operand ends.
			T value;
			memcpy( &value, fAt, sizeof( T ) );
			fAt += sizeof( T );
			return value;
		}

		size_t Offset() const { return size_t( fAt - fStart ); }

	private:
		const uint8_t* fStart;
		const uint8_t* fAt;
};

// A buffer into which a test can write raw bytes, to damage a stream on purpose.
class RawBuffer : public GLCommandBuffer
{
	public:
		RawBuffer() : GLCommandBuffer( nullptr ) {}

		// Goes through the same low-level writers as the real commands but checks neither the
		// opcode nor the operand size. The command is counted as well, so the buffer's command
		// count covers the damaged entry and whatever is recorded after it. A size of zero gives a
		// bare opcode.
		void RawCommand( uint32_t opcode, const void* operands, uint32_t size )
		{
			Write<uint32_t>( opcode );
			WriteBytes( operands, size );
			CountCommand();
		}
};

// Calls of the GL entry points the tests watch.
struct Calls
{
	std::vector<GLbitfield> clears;
	std::vector<std::pair<GLint, GLfloat>> scalars;
	std::vector<std::pair<GLint, GLsizei>> vec4s;
	int draws = 0;
};
// GL entry points are plain function pointers without a context argument, so the hooks can only
// report through a global. SetUp resets it for each test, and tests with several phases clear the
// parts they count again.
Calls gCalls;

// Each hook logs its arguments and then forwards to the real GL function, so a test can count
// calls and still read correct pixels from the same frame.
void GL_APIENTRY RecordClear( GLbitfield mask ) { gCalls.clears.push_back( mask ); glClear( mask ); }
void GL_APIENTRY RecordUniform1f( GLint location, GLfloat value ) { gCalls.scalars.emplace_back( location, value ); glUniform1f( location, value ); }
void GL_APIENTRY RecordUniform4fv( GLint location, GLsizei count, const GLfloat* values )
{
	gCalls.vec4s.emplace_back( location, count );
	glUniform4fv( location, count, values );
}
void GL_APIENTRY RecordDrawArrays( GLenum mode, GLint first, GLsizei count ) { ++gCalls.draws; glDrawArrays( mode, first, count ); }

// With this as the view-projection matrix, vertex positions are clip coordinates directly: -1 to 1
// spans the 64 pixels of the target, 32 pixels per unit.
const float kIdentity4[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

class CommandStreamTest : public RenderTest::GLRendererFixture
{
	protected:
		void SetUp() override
		{
			GLRendererFixture::SetUp();
			// A failed ASSERT in the base SetUp leaves just that function, so control comes back
			// here; without this check the lines below would go on with a context that may not
			// exist.
			if ( HasFatalFailure() )
			{
				return;
			}
			gCalls = Calls();
			// The hooks go into the entry point table that the renderer calls through, so they
			// also see commands executed by buffers that a test creates itself.
			GL().Clear = &RecordClear;
			GL().Uniform1f = &RecordUniform1f;
			GL().Uniform4fv = &RecordUniform4fv;
			GL().DrawArrays = &RecordDrawArrays;

			fProgram = Own( RenderTest::MakeProgram() );
			fViewProjection = Own( new Uniform( nullptr, Uniform::kMat4 ) );
			fViewProjection->SetValues( kIdentity4 );
			fTint = Own( new Uniform( nullptr, Uniform::kVec4 ) );
			// A white tint leaves vertex colours unchanged, so the red triangle reads back as
			// exactly 255, 0, 0, 255.
			fTint->SetValue( 1.f, 1.f, 1.f, 1.f );
			fTriangle = Own( MakeTriangle( false, -1.f ) );
		}

		GLCommandBuffer* Back() { return static_cast<GLCommandBuffer*>( fRenderer->GetBackCommandBuffer() ); }

		// The renderer front end queues the creation of what a frame binds; the tests do it here.
		void Prepare( std::initializer_list<CPUResource*> resources )
		{
			for ( CPUResource* resource : resources )
			{
				// A resource that already has its GPU twin is passed over, so this can be called
				// for every frame and still create each resource once.
				if ( ! resource->GetGPUResource() )
				{
					fRenderer->QueueCreate( resource );
				}
			}
		}

		// Swap turns the buffer just recorded into the front one, and Render executes it. After
		// this call Back() returns the other buffer, so a pointer taken from Back() earlier now
		// refers to the front buffer.
		void Frame()
		{
			fRenderer->Swap();
			fRenderer->Render();
		}

		// A red triangle over the lower-left half of clip space, moved right by dx.
		Geometry* MakeTriangle( bool storedOnGPU, float x0, Geometry::Mode mode = Geometry::kTriangles )
		{
			Geometry* g = new Geometry( nullptr, mode, 3, mode == Geometry::kIndexedTriangles ? 3 : 0, storedOnGPU );
			// x0 is the left edge. With x0 = -1 the slanted side runs where pixel x + y = 64:
			// pixel (8, 8) is inside, while (56, 56) keeps the clear colour.
			const float points[3][2] = { { x0, -1.f }, { x0 + 2.f, -1.f }, { x0, 1.f } };
			const uint8_t red[4] = { 255, 0, 0, 255 };
			for ( int i = 0; i < 3; ++i )
			{
				g->GetVertexData()[i].Zero();
				g->GetVertexData()[i].Set( points[i][0], points[i][1], 0.f, 0.f, red, nullptr );
			}
			g->SetVerticesUsed( 3 );
			if ( g->GetIndexData() )
			{
				// A rotated order names the same triangle with the same winding, so the indexed
				// draw must cover the same pixels as the plain one.
				const Geometry::Index indices[3] = { 2, 0, 1 };
				memcpy( g->GetIndexData(), indices, sizeof( indices ) );
				g->SetIndicesUsed( 3 );
			}
			return g;
		}

		// Records: into the target, clear to blue, the program with its uniforms, one draw.
		void RecordTriangle( Geometry* geometry, Program* program = nullptr, bool bindTint = true )
		{
			// The steps follow the order of a real draw: target, clear, program, uniforms,
			// geometry, format reconciliation, draw. Uniforms are merely held in slots until the
			// draw sends them, so all of them must be bound before it. Nothing executes until
			// Frame.
			program = program ? program : fProgram;
			Prepare( { fTarget, fFbo, program, geometry } );
			GLCommandBuffer* b = Back();
			b->BindFrameBufferObject( fFbo, false );
			b->SetViewport( 0, 0, 64, 64 );
			b->Clear( 0.f, 0.f, 1.f, 1.f );
			b->BindProgram( program, Program::kMaskCount0 );
			b->BindUniform( fViewProjection, B::kViewProjectionMatrixSlot );
			// Without this binding the slot keeps whatever an earlier frame left in this same
			// buffer, which is what the upload-counting test relies on.
			if ( bindTint )
			{
				b->BindUniform( fTint, B::kUserData0Slot );
			}
			b->BindGeometry( geometry );
			const FormatExtensionList* shaderList = program->GetShaderResource()
				? program->GetShaderResource()->GetExtensionList() : nullptr;
			// Matches the vertex layout the shader expects with the one the geometry supplies, so
			// it has to come after both are bound and before the draw. Both lists are null for a
			// plain program and geometry.
			FormatExtensionList::ReconcileFormats( nullptr, b, shaderList, geometry->GetExtensionList(), 0 );
			if ( Geometry::kIndexedTriangles == geometry->GetPrimitiveType() )
			{
				b->DrawIndexed( 0, geometry->GetIndicesUsed(), Geometry::kIndexedTriangles );
			}
			else
			{
				b->Draw( 0, geometry->GetVerticesUsed(), geometry->GetPrimitiveType() );
			}
			// Ends on the default frame buffer, so a draw recorded after this function returns
			// does not land in fTarget.
			b->BindFrameBufferObject( nullptr, false );
		}

		GLint TintLocation( Program* program = nullptr ) const
		{
			program = program ? program : fProgram;
			// The location comes from the GPU twin, which must already exist, so this is called
			// after a Frame that used the program. A result of -1 means that the linked program
			// has no such uniform.
			return static_cast<GLProgram*>( program->GetGPUResource() )->GetUniformLocation( B::kUserData0Slot, Program::kMaskCount0 );
		}

		Program* fProgram = nullptr;
		Uniform* fViewProjection = nullptr;
		Uniform* fTint = nullptr;
		Geometry* fTriangle = nullptr;
};

const std::vector<int> kRed = { 255, 0, 0, 255 };
const std::vector<int> kBlue = { 0, 0, 255, 255 };

} // anonymous namespace

// Recording

TEST( CommandStreamFormatTest, EachWriterWritesItsOpcodeAndOperands )
{
	// Each row records one command and lists its stream as 32-bit words, opcode first. On and off
	// switches have separate opcodes and no operand, such as 21 and 22 for blending. A negative
	// operand keeps its bit pattern, so the viewport's y of -2 is compared as uint32_t( -2 ).
	const struct
	{
		const char* name;
		std::function<void( GLCommandBuffer& )> record;
		std::vector<uint32_t> words; // the expected stream, as 32-bit words
	}
	cases[] =
	{
		{ "blend on", []( GLCommandBuffer& b ) { b.SetBlendEnabled( true ); }, { 21 } },
		{ "blend off", []( GLCommandBuffer& b ) { b.SetBlendEnabled( false ); }, { 22 } },
		{ "blend function",
			[]( GLCommandBuffer& b ) { b.SetBlendFunction( BlendMode( RenderTypes::kAdditive, false ) ); },
			{ 23, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE } },
		{ "unknown blend factor is recorded as source alpha",
			[]( GLCommandBuffer& b ) { b.SetBlendFunction( BlendMode( BlendMode::kUnknown, BlendMode::kZero, BlendMode::kOne, BlendMode::kOne ) ); },
			{ 23, GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ONE } },
		{ "blend equation", []( GLCommandBuffer& b ) { b.SetBlendEquation( RenderTypes::kReverseSubtractEquation ); },
			{ 24, GL_FUNC_REVERSE_SUBTRACT } },
		{ "viewport", []( GLCommandBuffer& b ) { b.SetViewport( 1, -2, 30, 40 ); }, { 25, 1, uint32_t( -2 ), 30, 40 } },
		{ "scissor on", []( GLCommandBuffer& b ) { b.SetScissorEnabled( true ); }, { 26 } },
		{ "scissor off", []( GLCommandBuffer& b ) { b.SetScissorEnabled( false ); }, { 27 } },
		{ "scissor region", []( GLCommandBuffer& b ) { b.SetScissorRegion( 5, 6, 7, 8 ); }, { 28, 5, 6, 7, 8 } },
		{ "multisample on", []( GLCommandBuffer& b ) { b.SetMultisampleEnabled( true ); }, { 29 } },
		{ "multisample off", []( GLCommandBuffer& b ) { b.SetMultisampleEnabled( false ); }, { 30 } },
		{ "clear stencil", []( GLCommandBuffer& b ) { b.ClearStencil( 7 ); }, { 32, 7 } },
		{ "unbind frame buffer", []( GLCommandBuffer& b ) { b.BindFrameBufferObject( nullptr, false ); }, { 1 } },
		{ "draw", []( GLCommandBuffer& b ) { b.Draw( 4, 6, Geometry::kTriangleFan ); }, { 34, GL_TRIANGLE_FAN, 4, 6 } },
		{ "draw lines", []( GLCommandBuffer& b ) { b.Draw( 0, 2, Geometry::kLines ); }, { 34, GL_LINES, 0, 2 } },
		{ "indexed draw ignores its first argument", []( GLCommandBuffer& b ) { b.DrawIndexed( 9, 12, Geometry::kIndexedTriangles ); },
			{ 35, GL_TRIANGLES, 12 } },
		{ "instancing", []( GLCommandBuffer& b ) { b.BindInstancing( 3, nullptr ); }, { 6, 3, 0, 0 } },
	};
	for ( const auto& c : cases )
	{
		// A fresh buffer for each row keeps the offsets at zero and the command count at one.
		GLCommandBuffer buffer( nullptr );
		c.record( buffer );
		EXPECT_EQ( 1u, buffer.GetNumCommands() ) << c.name;
		// This must be an ASSERT: the memcpy below copies GetBytesUsed() bytes into a vector sized
		// from the expected words, and a longer stream would write past its end.
		ASSERT_EQ( c.words.size() * 4, buffer.GetBytesUsed() ) << c.name;
		std::vector<uint32_t> words( c.words.size() );
		memcpy( words.data(), buffer.GetBaseAddress(), buffer.GetBytesUsed() );
		EXPECT_EQ( c.words, words ) << c.name;
	}
}

TEST( CommandStreamFormatTest, FloatOperandsAndPointers )
{
	GLCommandBuffer buffer( nullptr );
	buffer.ClearDepth( 0.5f );
	buffer.Clear( 0.25f, 0.5f, 0.75f, 1.f );
	// The texture is never queued for creation, so it has no GPU twin and its handle is recorded
	// as eight zero bytes.
	TextureVolatile texture( nullptr, 16, 8, Texture::kRGBA, Texture::kLinear, Texture::kClampToEdge, Texture::kClampToEdge );
	buffer.BindTexture( &texture, 3 );
	// The null frame buffer becomes a 64-bit zero, followed by the two rectangles as eight floats
	// and the texture's size, 16 by 8. The distinct values 1 to 8 would expose a swapped edge or
	// rectangle.
	buffer.CaptureRect( nullptr, texture, Rect( 1, 2, 3, 4 ), Rect( 5, 6, 7, 8 ) );
	EXPECT_EQ( 4u, buffer.GetNumCommands() );

	StreamReader in( buffer.GetBaseAddress() );
	EXPECT_EQ( 31u, in.Next<uint32_t>() );
	EXPECT_EQ( 0.5f, in.Next<float>() );
	EXPECT_EQ( 33u, in.Next<uint32_t>() );
	EXPECT_EQ( 0.25f, in.Next<float>() );
	EXPECT_EQ( 0.5f, in.Next<float>() );
	EXPECT_EQ( 0.75f, in.Next<float>() );
	EXPECT_EQ( 1.f, in.Next<float>() );
	EXPECT_EQ( 4u, in.Next<uint32_t>() );
	EXPECT_EQ( 3u, in.Next<uint32_t>() );
	EXPECT_EQ( 0u, in.Next<uint64_t>() ) << "a texture without GPU twin";
	EXPECT_EQ( 2u, in.Next<uint32_t>() );
	EXPECT_EQ( 0u, in.Next<uint64_t>() );
	for ( float expected = 1.f; expected <= 8.f; expected += 1.f )
	{
		EXPECT_EQ( expected, in.Next<float>() );
	}
	EXPECT_EQ( 16u, in.Next<uint32_t>() );
	EXPECT_EQ( 8u, in.Next<uint32_t>() );
	// Reading must end exactly at the last byte: 8 for the depth, 20 for the clear, 16 for the
	// texture and 52 for the capture make 96.
	EXPECT_EQ( in.Offset(), size_t( buffer.GetBytesUsed() ) );
}

TEST( CommandStreamFormatTest, StorageGrowsAndKeepsItsBytes )
{
	GLCommandBuffer buffer( nullptr );
	for ( int i = 0; i < 1000; ++i )
	{
		buffer.SetViewport( i, i + 1, i + 2, i + 3 );
	}
	EXPECT_EQ( 1000u, buffer.GetNumCommands() );
	// A viewport command takes 20 bytes, one opcode and four operands, so the stream reaches 20000
	// bytes.
	EXPECT_EQ( 1000u * 20, buffer.GetBytesUsed() );
	EXPECT_GE( buffer.GetBytesAllocated(), buffer.GetBytesUsed() );
	// The base address is fetched after the last write, because growing may move the storage. The
	// last command starts at byte 19980.
	StreamReader in( buffer.GetBaseAddress() + 999 * 20 );
	EXPECT_EQ( 25u, in.Next<uint32_t>() );
	EXPECT_EQ( 999, in.Next<int32_t>() );
	EXPECT_EQ( 1000, in.Next<int32_t>() );
	EXPECT_EQ( 1001, in.Next<int32_t>() );
	EXPECT_EQ( 1002, in.Next<int32_t>() );
}

TEST( CommandStreamFormatTest, UserUniformsAreClearedButPerFrameOnesStay )
{
	// Slots only hold uniforms until a draw sends them; ClearUserUniforms empties the user
	// and mask slots, so a draw after it sends only the per-frame slots.
	GLCommandBuffer buffer( nullptr );
	Uniform time( nullptr, Uniform::kScalar );
	Uniform mask( nullptr, Uniform::kMat3 );
	buffer.BindUniform( &time, B::kTotalTimeSlot );
	buffer.BindUniform( &mask, B::kMaskMatrix0Slot );
	// No draw follows, so the stream must still be empty: neither the two bindings nor the
	// clearing may write a command.
	buffer.ClearUserUniforms();
	EXPECT_EQ( 0u, buffer.GetBytesUsed() ) << "binding writes nothing";
}

// Replay

TEST_F( CommandStreamTest, ClearAndOneTriangleInto64x64 )
{
	RecordTriangle( fTriangle );
	Frame();
	EXPECT_EQ( kRed, Pixel( 8, 8 ) );
	// Pixel (1, 60) lies just inside the slanted side, as 1 + 60 is below 64. It shows that the
	// triangle reaches close to the top left corner of the target.
	EXPECT_EQ( kRed, Pixel( 1, 60 ) );
	EXPECT_EQ( kBlue, Pixel( 56, 56 ) );
	EXPECT_EQ( kBlue, Pixel( 63, 63 ) );
	EXPECT_EQ( 1, gCalls.draws );
	GLint bound = -1;
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &bound );
	// The buffer that ran is the front one after the swap, so its default frame buffer is the one
	// that must be bound now.
	EXPECT_EQ( GLint( static_cast<GLCommandBuffer*>( fRenderer->GetFrontCommandBuffer() )->GetDefaultFBO() ), bound );
	EXPECT_EQ( 0u, fRenderer->GetFrontCommandBuffer()->GetBytesUsed() ) << "executing empties the stream";
	EXPECT_FALSE( static_cast<GLGeometry*>( fTriangle->GetGPUResource() )->HasVertexBuffer() )
		<< "a geometry not stored on the GPU owns no buffers";
}

TEST_F( CommandStreamTest, GeometryStoredOnTheGPUDrawsFromItsBuffers )
{
	Geometry* stored = Own( MakeTriangle( true, -1.f ) );
	RecordTriangle( stored );
	Frame();
	GLGeometry* glGeometry = static_cast<GLGeometry*>( stored->GetGPUResource() );
	EXPECT_TRUE( glGeometry->HasVertexBuffer() );
	// A vertex array object is expected exactly when the context offers them; without them the
	// geometry still draws from its buffers.
	EXPECT_EQ( GL().HasVertexArrayObjects(), glGeometry->HasVertexArrayObject() );
	EXPECT_EQ( kRed, Pixel( 8, 8 ) );
	EXPECT_EQ( kBlue, Pixel( 56, 56 ) );

	// Moving the vertices reaches the GPU only after an invalidation.
	for ( int i = 0; i < 3; ++i )
	{
		// One clip unit is 32 pixels. Once uploaded, the left edge lies at pixel 32, so (8, 8)
		// turns blue and (40, 8) turns red.
		stored->GetVertexData()[i].x += 1.f;
	}
	RecordTriangle( stored );
	Frame();
	// Still the old picture: changing the vertex array alone does not cause an upload.
	EXPECT_EQ( kRed, Pixel( 8, 8 ) );
	stored->Invalidate();
	RecordTriangle( stored );
	Frame();
	EXPECT_EQ( kBlue, Pixel( 8, 8 ) );
	EXPECT_EQ( kRed, Pixel( 40, 8 ) );

	// Growing rebuilds the buffers; shrinking uploads only what exists.
	stored->Resize( 64, true );
	// Resizing changes the CPU copy, so the invalidation is what makes the next frame bring the
	// GPU buffers in line. The triangle must come through both the growth to 64 vertices and the
	// return to 3, so the same pixel is checked each time.
	stored->Invalidate();
	RecordTriangle( stored );
	Frame();
	EXPECT_EQ( kRed, Pixel( 40, 8 ) );
	stored->Resize( 3, true );
	stored->Invalidate();
	RecordTriangle( stored );
	Frame();
	EXPECT_EQ( kRed, Pixel( 40, 8 ) );
}

TEST_F( CommandStreamTest, IndexedTrianglesFromTheIndexBuffer )
{
	Geometry* indexed = Own( MakeTriangle( true, -1.f, Geometry::kIndexedTriangles ) );
	RecordTriangle( indexed );
	Frame();
	// GL hands out buffer names from 1 upwards, so a nonzero name means that an index buffer was
	// created.
	EXPECT_NE( 0u, static_cast<GLGeometry*>( indexed->GetGPUResource() )->GetIndexBuffer() );
	EXPECT_EQ( kRed, Pixel( 8, 8 ) );
	EXPECT_EQ( kBlue, Pixel( 56, 56 ) );
}

TEST_F( CommandStreamTest, AUniformIsUploadedOncePerStamp )
{
	// Counts the vec4 uploads that went to the tint's location and then empties the log, so each
	// call covers the frames since the previous one. It needs the program's GPU twin and is
	// therefore called after Frame.
	auto tintUploads = [&]()
	{
		int n = 0;
		for ( const auto& call : gCalls.vec4s )
		{
			n += ( call.first == TintLocation() ) ? 1 : 0;
		}
		gCalls.vec4s.clear();
		return n;
	};

	RecordTriangle( fTriangle );
	// This draw goes to the default frame buffer, since RecordTriangle has already left fTarget.
	// That does not matter here, as the test counts uploads and not pixels.
	Back()->Draw( 0, 3, Geometry::kTriangles ); // a second draw with the same stamps
	Frame();
	// If the tint were missing from the program, its location would be -1 and the counts would say
	// nothing about it, so the test stops here.
	ASSERT_NE( -1, TintLocation() );
	EXPECT_EQ( 1, tintUploads() );

	// The other buffer never had the uniform bound; the first one has it with an old stamp.
	RecordTriangle( fTriangle, nullptr, false );
	Frame();
	EXPECT_EQ( 0, tintUploads() );
	// Back on the first buffer, whose slot still holds the tint. Its stamp equals the one the
	// program remembers, so the draw sends nothing.
	RecordTriangle( fTriangle, nullptr, false );
	Frame();
	EXPECT_EQ( 0, tintUploads() );

	// Binding the same uniform again restamps it: it is sent again, with its new value.
	fTint->SetValue( 0.f, 1.f, 0.f, 1.f );
	RecordTriangle( fTriangle );
	Frame();
	EXPECT_EQ( 1, tintUploads() );
	// The green tint multiplies the red vertex colour: 255 * 0, 0 * 1 and 0 * 0 give black, with
	// alpha kept at 255. This shows that the new value arrived and not just the call.
	EXPECT_EQ( ( std::vector<int>{ 0, 0, 0, 255 } ), Pixel( 8, 8 ) );
}

TEST_F( CommandStreamTest, UniformsAreSentPerProgramVersion )
{
	RecordTriangle( fTriangle );
	// Selects another version of the same program without binding the uniform again. Each version
	// is a GL program object with its own uniform values, so what the first one received does not
	// carry over.
	Back()->BindProgram( fProgram, Program::kMaskCount1 );
	Back()->Draw( 0, 3, Geometry::kTriangles );
	Frame();
	GLProgram* glProgram = static_cast<GLProgram*>( fProgram->GetGPUResource() );
	const GLint v0 = glProgram->GetUniformLocation( B::kUserData0Slot, Program::kMaskCount0 );
	const GLint v1 = glProgram->GetUniformLocation( B::kUserData0Slot, Program::kMaskCount1 );
	int sent0 = 0, sent1 = 0;
	for ( const auto& call : gCalls.vec4s )
	{
		sent0 += call.first == v0 ? 1 : 0;
		sent1 += call.first == v1 ? 1 : 0;
	}
	EXPECT_GE( sent0, 1 );
	EXPECT_GE( sent1, 1 ) << "the second version needs the uniform too";
	// Both versions must end with the same stamp, as they were brought up to date from a single
	// binding.
	EXPECT_EQ( glProgram->GetUniformTimestamp( B::kUserData0Slot, Program::kMaskCount0 ),
		glProgram->GetUniformTimestamp( B::kUserData0Slot, Program::kMaskCount1 ) );
}

TEST_F( CommandStreamTest, ClearDepthAndStencilMarkOnlyTheNextClear )
{
	// The two commands set the clear values and mark the buffers without issuing a glClear. Six
	// commands therefore give three logged clears: colour with depth and stencil, colour alone,
	// then colour with depth.
	Back()->ClearDepth( 1.f );
	Back()->ClearStencil( 0 );
	Back()->Clear( 0.f, 0.f, 0.f, 1.f );
	Back()->Clear( 0.f, 0.f, 0.f, 1.f );
	Back()->ClearDepth( 1.f );
	Back()->Clear( 0.f, 0.f, 0.f, 1.f );
	Frame();
	EXPECT_EQ( ( std::vector<GLbitfield>{ GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
		GL_COLOR_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT } ), gCalls.clears );
}

TEST_F( CommandStreamTest, BlendStateReachesGL )
{
	Back()->SetBlendEnabled( false );
	// Premultiplied multiply is expected to give GL_DST_COLOR as the source colour factor and
	// GL_ONE_MINUS_SRC_ALPHA as the destination alpha factor.
	Back()->SetBlendFunction( BlendMode( RenderTypes::kMultiply, true ) );
	Back()->SetBlendEquation( RenderTypes::kSubtractEquation );
	Back()->SetScissorEnabled( true );
	Back()->SetScissorRegion( 1, 2, 3, 4 );
	Back()->SetMultisampleEnabled( true );
	Frame();
	EXPECT_FALSE( glIsEnabled( GL_BLEND ) );
	GLint value = 0;
	glGetIntegerv( GL_BLEND_SRC_RGB, &value );
	EXPECT_EQ( GL_DST_COLOR, value );
	glGetIntegerv( GL_BLEND_DST_ALPHA, &value );
	EXPECT_EQ( GL_ONE_MINUS_SRC_ALPHA, value );
	glGetIntegerv( GL_BLEND_EQUATION_RGB, &value );
	EXPECT_EQ( GL_FUNC_SUBTRACT, value );
	EXPECT_TRUE( glIsEnabled( GL_SCISSOR_TEST ) );
	GLint box[4];
	glGetIntegerv( GL_SCISSOR_BOX, box );
	EXPECT_EQ( 3, box[2] );

	// The second frame comes from the other buffer, but GL state belongs to the context, so the
	// switches are tested in both directions from what the first frame left.
	Back()->SetBlendEnabled( true );
	Back()->SetBlendEquation( RenderTypes::kAddEquation );
	Back()->SetScissorEnabled( false );
	Frame();
	EXPECT_TRUE( glIsEnabled( GL_BLEND ) );
	EXPECT_FALSE( glIsEnabled( GL_SCISSOR_TEST ) );
}

TEST_F( CommandStreamTest, TimeUniformThroughTheTransforms )
{
	// A replace of length zero inserts text before the gl_Position line. The step term is 0 for
	// the times used here, so it does not alter the colour, yet it makes the shader use
	// u_TotalTime; an unused uniform may be dropped at link time and would then have location -1.
	const std::string vertex = "uniform float u_TotalTime;\n" + std::string( RenderTest::kVertexShell ).replace(
		std::string( RenderTest::kVertexShell ).find( "	gl_Position" ), 0, "	v_ColorScale.a += step( 1.0e9, u_TotalTime );\n" );
	Program* timed = Own( RenderTest::MakeProgram( vertex.c_str() ) );
	TimeTransform modulo;
	modulo.func = &TimeTransform::Modulo;
	modulo.arg1 = 1.f;
	RenderTest::TestEffect withTransform;
	withTransform.fTimeTransform = &modulo;
	RenderTest::TestEffect withoutTransform;
	Uniform* time = Own( new Uniform( nullptr, Uniform::kScalar ) );

	// Frame 1: the effect's own transform applies at execution, to a valid location.
	timed->SetShaderResource( &withTransform );
	// Modulo with argument 1 turns 2.25 into 0.25. The uniform itself must still read 2.25 after
	// recording, because this transform is applied when the stream executes.
	time->SetValue( 2.25f );
	Back()->BindUniform( time, B::kTotalTimeSlot );
	RecordTriangle( fTriangle, timed );
	EXPECT_EQ( 2.25f, time->GetValue() );
	Frame();
	const GLint location = static_cast<GLProgram*>( timed->GetGPUResource() )->GetUniformLocation( B::kTotalTimeSlot, Program::kMaskCount0 );
	ASSERT_NE( -1, location );
	ASSERT_EQ( 1u, gCalls.scalars.size() );
	EXPECT_EQ( location, gCalls.scalars[0].first );
	EXPECT_FLOAT_EQ( 0.25f, gCalls.scalars[0].second );

	// Frame 2 (the other buffer): no effect transform; the frame's default transform is
	// applied while recording and the uniform keeps its own value.
	gCalls.scalars.clear();
	timed->SetShaderResource( &withoutTransform );
	TimeTransform pingpong;
	// No func is set, so the default one applies. The expected result is 7 folded at 4: up to 4,
	// then back down by 3, which gives 1.
	pingpong.arg1 = 4.f;
	time->SetValue( 7.f );
	// The default transform must be in place before the draw is recorded, since that is when it is
	// applied to the value.
	Back()->PrepareTimeTransforms( 7.f, &pingpong );
	Back()->BindUniform( time, B::kTotalTimeSlot );
	RecordTriangle( fTriangle, timed );
	EXPECT_EQ( 7.f, time->GetValue() ) << "restored after recording";
	Frame();
	ASSERT_EQ( 1u, gCalls.scalars.size() );
	EXPECT_FLOAT_EQ( 1.f, gCalls.scalars[0].second );

	// Frame 3: a program without the time uniform: the bracket does not transform location -1.
	gCalls.scalars.clear();
	fProgram->SetShaderResource( &withTransform );
	time->SetValue( 2.25f );
	Back()->BindUniform( time, B::kTotalTimeSlot );
	RecordTriangle( fTriangle );
	Frame();
	ASSERT_EQ( 1u, gCalls.scalars.size() );
	// GL silently ignores an upload to location -1. The call is still logged, and its untouched
	// 2.25 shows that the transform was skipped.
	EXPECT_EQ( -1, gCalls.scalars[0].first );
	EXPECT_FLOAT_EQ( 2.25f, gCalls.scalars[0].second );
	// fProgram belongs to the fixture and outlives this function, while the effect is a local
	// variable, so the pointer is taken back before the effect goes away.
	fProgram->SetShaderResource( nullptr );
}

TEST_F( CommandStreamTest, EmptyBufferExecutesNothing )
{
	RenderTest::LogCapture log;
	Frame();
	EXPECT_EQ( 0, gCalls.draws );
	EXPECT_TRUE( gCalls.clears.empty() );
	// With no program bound there is nowhere to look up a name, so the write answers false and
	// logs the reason.
	EXPECT_FALSE( fRenderer->GetFrontCommandBuffer()->WriteNamedUniform( "u_Tint", kIdentity4, 16 ) );
	EXPECT_TRUE( log.Contains( "No shader bound yet" ) );
}

namespace
{

// What the custom command callbacks saw, kept in a global because they are plain functions. While
// uniform is empty, the reader just logs; once it holds a name, the reader also tries to write
// that uniform with uniformSize bytes.
struct CustomLog
{
	std::vector<const void*> handles;
	std::vector<std::vector<uint8_t>> payloads;
	std::vector<bool> writes;
	std::string uniform;
	uint32_t uniformSize = 0;
};
CustomLog gCustom;

void CustomWriter( LumoraCommandBufferHandle, uint8_t* payload, const void* data, uint32_t size )
{
	// Stores the bytes reversed, so the test sees that the writer ran.
	const uint8_t* bytes = static_cast<const uint8_t*>( data );
	for ( uint32_t i = 0; i < size; ++i )
	{
		payload[i] = bytes[size - 1 - i];
	}
}

void CustomReader( LumoraCommandBufferHandle handle, const uint8_t* payload, uint32_t size )
{
	gCustom.handles.push_back( handle );
	// The payload is copied because the pointer leads into the stream, which is emptied after
	// execution.
	gCustom.payloads.emplace_back( payload, payload + size );
	if ( ! gCustom.uniform.empty() )
	{
		// The handle is cast to the base class CommandBuffer, so it must have been made from a
		// pointer of that same type; CustomCommandsTravelInTheStream checks this.
		CommandBuffer* buffer = static_cast<CommandBuffer*>( const_cast<void*>( handle ) );
		// Two vec4 values, 32 bytes in all, which is the largest uniformSize a test may set.
		static const float values[8] = { 1, 0, 0, 1, 0, 1, 0, 1 };
		gCustom.writes.push_back( buffer->WriteNamedUniform( gCustom.uniform.c_str(), values, gCustom.uniformSize ) );
	}
}

} // anonymous namespace

TEST_F( CommandStreamTest, CustomCommandsTravelInTheStream )
{
	gCustom = CustomLog();
	const LumoraCommand command = { &CustomReader, &CustomWriter };
	const LumoraCommand copying = { &CustomReader, nullptr };
	// Each buffer keeps its own list of commands. Adding them to both in the same order makes an
	// index mean the same command whichever buffer a frame is recorded into.
	for ( CommandBuffer* buffer : { fRenderer->GetFrontCommandBuffer(), fRenderer->GetBackCommandBuffer() } )
	{
		buffer->AddCommand( &command );
		buffer->AddCommand( &copying );
		const LumoraCommand withoutReader = { nullptr, &CustomWriter };
		buffer->AddCommand( &withoutReader ); // refused: it could never run
	}
	EXPECT_EQ( 2u, Back()->GetCustomCommandCount() );

	const uint8_t data[4] = { 1, 2, 3, 4 };
	// Indices follow the order of adding. Command 0 has a writer that reverses the bytes, while
	// command 1 has none, so its bytes are copied unchanged.
	Back()->IssueCommand( 0, data, 4 );
	Back()->IssueCommand( 1, data, 4 );
	Back()->IssueCommand( 2, data, 4 ); // not registered: nothing written
	// Without data and without a writer the payload is still reserved, and the reader receives two
	// zero bytes.
	Back()->IssueCommand( 1, nullptr, 2 );
	EXPECT_EQ( 3u, Back()->GetNumCommands() );
	// Taken before Frame, because afterwards Back() would name the other buffer and the handle
	// comparison below would fail.
	GLCommandBuffer* recorded = Back();
	Frame();

	ASSERT_EQ( 3u, gCustom.payloads.size() );
	EXPECT_EQ( ( std::vector<uint8_t>{ 4, 3, 2, 1 } ), gCustom.payloads[0] );
	EXPECT_EQ( ( std::vector<uint8_t>{ 1, 2, 3, 4 } ), gCustom.payloads[1] );
	EXPECT_EQ( ( std::vector<uint8_t>{ 0, 0 } ), gCustom.payloads[2] );
	EXPECT_EQ( static_cast<const void*>( static_cast<CommandBuffer*>( recorded ) ), gCustom.handles[0] );
}

TEST_F( CommandStreamTest, NamedUniformsFromACustomCommand )
{
	std::string fragment = RenderTest::kFragmentShell;
	fragment.replace( fragment.find( "uniform" ), 0, "uniform vec4 u_Extra[2];\n" );
	// The colour is computed from both elements, which keeps the whole array in use, so it has a
	// location and room for two elements.
	fragment.replace( fragment.find( "	gl_FragColor" ), 0, "	color = u_Extra[0] + u_Extra[1];\n" );
	Program* program = Own( RenderTest::MakeProgram( RenderTest::kVertexShell, fragment.c_str() ) );
	const LumoraCommand command = { &CustomReader, nullptr };
	fRenderer->GetFrontCommandBuffer()->AddCommand( &command );
	fRenderer->GetBackCommandBuffer()->AddCommand( &command );

	// Two characters and 62 more make 64, one over the limit of 63. The string must outlive the
	// table, which holds just its character pointer.
	const std::string longName = "u_" + std::string( 62, 'x' );
	// restoring: the command was issued while state blocks were restored at the end of a
	// frame; it writes where the program has the uniform and passes over one without it
	// silently. A missing uniform answers false either way.
	const struct { const char* name; uint32_t size; bool restoring; bool answer; int elements; const char* message; } cases[] =
	{
		{ "u_Extra", 32, false, true, 2, nullptr },
		{ "u_Extra", 20, false, true, 1, nullptr },                 // whole elements only
		{ "u_Extra", 2, false, true, 0, nullptr },                  // less than one element: nothing written
		{ "u_Unknown", 32, false, false, 0, "WARNING: Unable to write to uniform `u_Unknown`'s range" },
		{ longName.c_str(), 32, false, false, 0,
			"ERROR: Uniform name is 64 characters long, maximum length is 63" },
		{ "u_Extra", 32, true, true, 2, nullptr },
		{ "u_Unknown", 32, true, false, 0, nullptr },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		gCustom = CustomLog();
		gCustom.uniform = c.name;
		gCustom.uniformSize = c.size;
		gCalls.vec4s.clear();
		RenderTest::LogCapture log;
		Prepare( { program, fTriangle } );
		Back()->BindProgram( program, Program::kMaskCount0 );
		// The flag is switched off again before Frame, so it takes effect when the command is
		// issued and has to travel with it to the later execution.
		Back()->SetIssuingRestores( c.restoring );
		Back()->IssueCommand( 0, nullptr, 0 );
		Back()->SetIssuingRestores( false );
		Frame();
		ASSERT_EQ( 1u, gCustom.writes.size() );
		EXPECT_EQ( c.answer, gCustom.writes[0] );
		// The array is not bound to a slot, so its location is asked from GL directly, using the
		// program object of the version that was bound. That object exists once Frame has run.
		const GLint location = glGetUniformLocation(
			static_cast<GLProgram*>( program->GetGPUResource() )->GetVersionData( Program::kMaskCount0 ).fProgram, "u_Extra" );
		int written = 0;
		for ( const auto& call : gCalls.vec4s )
		{
			// One call can upload several elements, so the counts are added up and not the calls.
			// A vec4 takes 16 bytes: 32 bytes give two elements, 20 give one and 2 give none.
			written += ( call.first == location ) ? call.second : 0;
		}
		EXPECT_EQ( c.elements, written );
		if ( c.message )
		{
			EXPECT_TRUE( log.Contains( c.message ) ) << log.Text();
		}
		else
		{
			// The cases without a message must be silent, including the missing uniform during a
			// restore.
			EXPECT_FALSE( log.Contains( "uniform" ) ) << log.Text();
		}
	}
}

TEST_F( CommandStreamTest, CaptureCopiesFromTheBoundFrameBufferFlippingY )
{
	// The top half of the target (GL rows 32..63) blue, the bottom half red.
	TextureVolatile* capture = Own( new TextureVolatile( nullptr, 16, 16, Texture::kRGBA, Texture::kNearest,
		Texture::kClampToEdge, Texture::kClampToEdge ) );
	FrameBufferObject* captureFbo = Own( new FrameBufferObject( nullptr, capture ) );
	Prepare( { fTarget, fFbo, capture, captureFbo } );
	GLCommandBuffer* b = Back();
	b->BindFrameBufferObject( fFbo, false );
	b->SetViewport( 0, 0, 64, 64 );
	b->SetScissorEnabled( true );
	// A GL clear obeys the scissor box, so two clears with different boxes paint the two halves
	// without any draw.
	b->SetScissorRegion( 0, 0, 64, 32 );
	b->Clear( 1.f, 0.f, 0.f, 1.f );
	b->SetScissorRegion( 0, 32, 64, 32 );
	b->Clear( 0.f, 0.f, 1.f, 1.f );
	// The scissor test is switched off before the capture, so the box of the last clear is not
	// left active for later commands.
	b->SetScissorEnabled( false );
	// Top-left 16 x 16 in top-down coordinates: GL rows 48..63, blue.
	b->CaptureRect( nullptr, *capture, Rect( 0, 0, 16, 16 ), Rect( 0, 0, 16, 16 ) );
	b->BindFrameBufferObject( nullptr, false );
	Frame();
	EXPECT_EQ( kBlue, Pixel( 0, 0, captureFbo ) );
	EXPECT_EQ( kBlue, Pixel( 15, 15, captureFbo ) );

	// Bottom rows (top-down 48..64) are red.
	b = Back();
	b->BindFrameBufferObject( fFbo, false );
	b->SetViewport( 0, 0, 64, 64 );
	b->CaptureRect( nullptr, *capture, Rect( 0, 48, 16, 64 ), Rect( 0, 48, 16, 64 ) );
	// A capture with a frame buffer asks for a blit, which this back end does not offer.
	b->CaptureRect( captureFbo, *capture, Rect( 0, 0, 16, 16 ), Rect( 0, 0, 16, 16 ) );
	b->BindFrameBufferObject( nullptr, false );
	Frame();
	EXPECT_EQ( kRed, Pixel( 5, 5, captureFbo ) );
}

TEST_F( CommandStreamTest, PerVertexExtensionDataFromBuffersAndFromClientMemory )
{
	// An attribute named tint with three components, which the vertex shader reads as LumoraTint
	// and uses in place of the vertex colour.
	LumoraVertexAttribute attributes[] = { { "tint", 1, 0, 3, 0, 0 } };
	LumoraVertexExtension extension = { 0, 0, 0, 1, attributes };
	std::shared_ptr<FormatExtensionList> list( FormatExtensionList::Build( nullptr, &extension ) );
	ASSERT_TRUE( list );
	RenderTest::TestEffect effect;
	effect.fList = list;
	std::string vertex = RenderTest::kVertexShell;
	vertex.replace( vertex.find( "	gl_Position" ), 0, "	v_ColorScale = vec4( LumoraTint, 1.0 );\n" );
	Program* program = Own( RenderTest::MakeProgram( vertex.c_str() ) );
	program->SetShaderResource( &effect );
	const float green[3] = { 0.f, 1.f, 0.f };

	// Stored on the GPU: the extension slot follows each stock vertex in the buffer.
	Geometry* stored = Own( MakeTriangle( true, -1.f ) );
	Geometry::ExtensionBlock* block = stored->EnsureExtension();
	block->SetExtensionList( list );
	block->UpdateData( true, 3 );
	for ( int i = 0; i < 3; ++i )
	{
		// Slots alternate: vertex 0, its extension, vertex 1, its extension, and so on. The
		// extension data of vertex i is therefore at i * 2 + 1, and three vertices need six slots.
		// The 12 bytes of green fill the start of the slot.
		memcpy( &block->fExtendedVertexData[i * 2 + 1], green, sizeof( green ) );
	}
	RecordTriangle( stored, program );
	Frame();
	EXPECT_EQ( ( std::vector<int>{ 0, 255, 0, 255 } ), Pixel( 8, 8 ) );
	EXPECT_EQ( kBlue, Pixel( 56, 56 ) );

	// Client memory (a batch): stock and extension slots interleaved in the vertex array.
	Geometry* batch = Own( new Geometry( nullptr, Geometry::kTriangles, 6, 0, false ) );
	for ( int i = 0; i < 3; ++i )
	{
		batch->GetVertexData()[i * 2] = fTriangle->GetVertexData()[i];
		batch->GetVertexData()[i * 2 + 1].Zero();
		memcpy( &batch->GetVertexData()[i * 2 + 1], green, sizeof( green ) );
	}
	Prepare( { fTarget, fFbo, program, batch } );
	GLCommandBuffer* b = Back();
	b->BindFrameBufferObject( fFbo, false );
	b->SetViewport( 0, 0, 64, 64 );
	b->Clear( 0.f, 0.f, 1.f, 1.f );
	b->BindProgram( program, Program::kMaskCount0 );
	b->BindUniform( fViewProjection, B::kViewProjectionMatrixSlot );
	b->BindUniform( fTint, B::kUserData0Slot );
	b->BindGeometry( batch );
	// The batch has no extension block of its own, so its layout is given here explicitly.
	// RecordTriangle would ask the geometry for a list, which is why this frame is recorded by
	// hand. The draw counts 3 vertices, not 6 slots.
	FormatExtensionList::ReconcileFormats( nullptr, b, list.get(), list.get(), 0 );
	b->Draw( 0, 3, Geometry::kTriangles );
	b->BindFrameBufferObject( nullptr, false );
	Frame();
	EXPECT_EQ( ( std::vector<int>{ 0, 255, 0, 255 } ), Pixel( 8, 8 ) );

	// The extension arrays are switched off again after the frame.
	GLint enabled = 1;
	// The stock vertex format takes attributes 0 to 3, so 4 is the first extension attribute. If
	// it stayed enabled, a later plain draw would read from an array that no longer applies.
	glGetVertexAttribiv( 4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled );
	EXPECT_EQ( 0, enabled );
}

TEST_F( CommandStreamTest, InstancedDrawByInstanceIndex )
{
	if ( ! GLGeometry::SupportsInstancing() )
	{
		GTEST_SKIP() << "the context offers no instanced draws";
	}
	LumoraVertexAttribute attributes[] = { { "unused", 1, 0, 1, 0, 0 } };
	LumoraVertexExtension extension = { 0, 0, 1, 1, attributes };
	RenderTest::TestEffect effect;
	effect.fList.reset( FormatExtensionList::Build( nullptr, &extension ) );
	std::string vertex = RenderTest::kVertexShell;
	// The whole line is replaced, so the search text must match the shell source exactly; if it
	// were not found, std::string::replace would throw. The new line does without the
	// view-projection matrix, and so this frame does not bind one.
	vertex.replace( vertex.find( "	gl_Position = u_ViewProjectionMatrix * vec4( a_Position.xy, 0.0, 1.0 );" ),
		std::string( "	gl_Position = u_ViewProjectionMatrix * vec4( a_Position.xy, 0.0, 1.0 );" ).size(),
		"	gl_Position = vec4( a_Position.x + LumoraInstanceFloat, a_Position.y, 0.0, 1.0 );" );
	Program* program = Own( RenderTest::MakeProgram( vertex.c_str() ) );
	program->SetShaderResource( &effect );

	// A small triangle in the lower-left corner; instance 1 sits one clip unit to the right.
	Geometry* small = Own( MakeTriangle( false, -1.f ) );
	for ( int i = 0; i < 3; ++i )
	{
		Geometry::Vertex& v = small->GetVertexData()[i];
		// Scales the triangle to a quarter around the corner at -1, so it spans 16 pixels.
		// Instance 1 is shifted by one clip unit, 32 pixels, so (34, 2) matches (2, 2) of instance
		// 0, while (20, 20) lies outside both.
		v.x = -1.f + ( v.x + 1.f ) * 0.25f;
		v.y = -1.f + ( v.y + 1.f ) * 0.25f;
	}
	Prepare( { fTarget, fFbo, program, small } );
	GLCommandBuffer* b = Back();
	b->BindFrameBufferObject( fFbo, false );
	b->SetViewport( 0, 0, 64, 64 );
	b->Clear( 0.f, 0.f, 1.f, 1.f );
	b->BindProgram( program, Program::kMaskCount0 );
	b->BindUniform( fTint, B::kUserData0Slot );
	b->BindGeometry( small );
	b->BindInstancing( 2, nullptr );
	FormatExtensionList::ReconcileFormats( nullptr, b, nullptr, nullptr, 0 );
	b->Draw( 0, 3, Geometry::kTriangles );
	b->BindFrameBufferObject( nullptr, false );
	Frame();
	EXPECT_EQ( kRed, Pixel( 2, 2 ) );
	EXPECT_EQ( kRed, Pixel( 34, 2 ) ) << "the second instance";
	EXPECT_EQ( kBlue, Pixel( 20, 20 ) );
	// The hook watches just glDrawArrays, so a count of zero means that both instances came from
	// an instanced call.
	EXPECT_EQ( 0, gCalls.draws ) << "drawn by the instanced entry point";
}

TEST_F( CommandStreamTest, DamagedStreamsStopSafely )
{
	// Each row is one damaged command. The short one has opcode 25, a viewport, with one of its
	// four operands, so the bytes of the following clear would be taken for the rest. Rows with
	// needsChecks are found just by the extra stream checks and are passed over in builds without
	// them.
	const struct { const char* name; uint32_t opcode; std::vector<uint8_t> operands; bool needsChecks; } cases[] =
	{
		{ "unknown opcode", 9999, {}, false },
		{ "custom command that was never added", 36, { 0, 0, 0, 0 }, false },
		{ "operands cut short", 25, { 1, 0, 0, 0 }, true },
		{ "custom payload past the end", 36, { 0xFF, 0xFF, 0, 0 }, true },
		{ "uniform slot out of range", 15, { 0, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0 }, true },
	};
	const LumoraCommand command = { &CustomReader, nullptr };
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		if ( c.needsChecks && ! Rtt_COMMAND_STREAM_CHECKS )
		{
			continue;
		}
		gCalls = Calls();
		gCustom = CustomLog();
		RenderTest::LogCapture log;
		RawBuffer buffer;
		// Just the payload case registers a command, so that it fails on its payload and not on a
		// missing reader. The opcode is compared first because the unknown opcode has no operands
		// to index.
		if ( 36 == c.opcode && c.operands[0] == 0xFF )
		{
			buffer.AddCommand( &command );
		}
		// An intact clear on each side of the damage: one logged clear shows that execution got as
		// far as the damage and stopped there.
		buffer.Clear( 0.f, 0.f, 0.f, 1.f );
		buffer.RawCommand( c.opcode, c.operands.data(), uint32_t( c.operands.size() ) );
		buffer.Clear( 0.f, 0.f, 0.f, 1.f );
		buffer.Execute( false );
		EXPECT_EQ( 1u, gCalls.clears.size() ) << "the command after the damage is not run";
		EXPECT_TRUE( gCustom.payloads.empty() );
		EXPECT_TRUE( log.Contains( "ERROR: corrupt command stream" ) ) << log.Text();
		// The stream is emptied even when execution stops early, so leftover bytes cannot run with
		// the next recording.
		EXPECT_EQ( 0u, buffer.GetBytesUsed() );
	}
}

TEST_F( CommandStreamTest, QueriesAndLimits )
{
	CommandBuffer::VertexAttributeSupport support;
	Back()->GetVertexAttributes( support );
	GLint maxAttributes = 0;
	glGetIntegerv( GL_MAX_VERTEX_ATTRIBS, &maxAttributes );
	// Four attributes are taken by the stock vertex format; the rest are open to extensions.
	EXPECT_EQ( uint32_t( maxAttributes - 4 ), support.maxCount );
	EXPECT_EQ( GLEntryPoints::HasExtension( "GL_EXT_instanced_arrays" ) || GLEntryPoints::HasExtension( "GL_EXT_draw_instanced" ),
		support.hasInstancing );
	EXPECT_EQ( GLEntryPoints::HasExtension( "GL_EXT_instanced_arrays" ), support.hasSingleInstanceReplication );
	// Starts as true, so the check below shows that the query really writes its result.
	bool scaled = true;
	EXPECT_FALSE( Back()->HasFramebufferBlit( &scaled ) );
	EXPECT_FALSE( scaled );

	GLint maxTexture = 0;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &maxTexture );
	EXPECT_EQ( maxTexture, Back()->GetCachedParam( CommandBuffer::kMaxTextureSize ) );
	// A parameter outside the known ones answers -1.
	EXPECT_EQ( -1, Back()->GetCachedParam( CommandBuffer::QueryableParams( 1 ) ) );
	EXPECT_EQ( uint32_t( maxTexture ), GLRenderer::GetMaxTextureSize() );

	// An unknown name and a null pointer both give an empty string, so a caller can use the result
	// without a null check.
	EXPECT_STREQ( "", GLRenderer::GetGlString( "GL_OTHER" ) );
	EXPECT_STREQ( "", GLRenderer::GetGlString( nullptr ) );
	EXPECT_STREQ( reinterpret_cast<const char*>( glGetString( GL_RENDERER ) ), GLRenderer::GetGlString( "GL_RENDERER" ) );
	EXPECT_TRUE( GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders() );
}
