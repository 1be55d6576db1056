/*
 * Turns rendering calls into a byte stream of opcodes with operands, then replays that stream as
 * OpenGL ES calls in Execute. Recording and replay are two halves of one format: the operands must
 * be read back in the order they were written. Uniforms take a detour, since binding one only
 * fills a slot, and the draw calls write out the slots whose timestamp differs from the one the
 * program last received. Resources, time transforms and instance data travel as raw pointers, so
 * they have to stay alive until Execute has run. Initialize needs a current GL context and comes
 * before recording and replay.
 */
#include "renderer/Rtt_GLCommandBuffer.h"

#include "Core/Rtt_NumberConversion.h"

#include "renderer/Rtt_BlendMode.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLProgram.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_GLTexture.h"
#include "renderer/Rtt_RenderHandleScope.h"
#include "renderer/Rtt_RenderLog.h"
#include "renderer/Rtt_Texture.h"
#include "renderer/Rtt_Uniform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Rtt
{

namespace
{

// Stamps every BindUniform, process-wide.
uint32_t sUniformTimestamp = 0;

const uint32_t kMaxUniformFloats = 16;

// Capture rectangles are floats: truncated toward zero and saturated (negative sizes give 0).
int32_t TruncateToInt( float value )
{
	return Rtt_ToInt32( value );
}

int32_t TruncateToUnsigned( float value )
{
	return std::max( 0, Rtt_ToInt32( value ) );
}

// The limit is queried on the first call, which needs a current context, and kept for the process.
// The floor of 4 keeps the "minus 4" sums elsewhere from going negative: a query that leaves 0
// yields 4, hence no extension attributes.
GLint MaxVertexAttributes()
{
	static GLint sMax = -1;
	if ( sMax < 0 )
	{
		GLint value = 0;
		GL().GetIntegerv( GL_MAX_VERTEX_ATTRIBS, &value );
		sMax = value > 4 ? value : 4;
	}
	return sMax;
}

} // anonymous namespace

GLCommandBuffer::GLCommandBuffer( Rtt_Allocator* allocator )
:	Super( allocator ),
	fCurrentPrepVersion( Program::kMaskCount0 ),
	fCurrentDrawVersion( Program::kMaskCount0 ),
	fProgram( nullptr ),
	fDefaultFBO( 0 ),
	fExtraUniforms( nullptr ),
	fEnabledExtensionAttributes( 0 ),
	fExecutingRestore( false )
{
	for ( UniformUpdate& update : fUniformUpdates )
	{
		update.uniform = nullptr;
		update.timestamp = 0;
	}
	// A value of -1 marks a parameter that has not been queried.
	for ( int32_t& value : fCachedQuery )
	{
		value = -1;
	}
}

GLCommandBuffer::~GLCommandBuffer()
{
}

bool GLCommandBuffer::HasFramebufferBlit( bool* supportsScaled ) const
{
	return GLFrameBufferObject::HasFramebufferBlit( supportsScaled );
}

void GLCommandBuffer::GetVertexAttributes( VertexAttributeSupport& support ) const
{
	// Locations 0 to 3 belong to the basic vertex arrays and extension attributes start at 4, so a
	// limit of 16 leaves 12.
	support.maxCount = uint32_t( MaxVertexAttributes() - 4 );
	support.hasInstancing = GLGeometry::SupportsInstancing();
	support.hasSingleInstanceReplication = GLGeometry::SupportsDivisors();
	support.hasMultiInstanceReplication = GLGeometry::SupportsDivisors();
	support.instanceIDSuffix = GLGeometry::InstanceIDSuffix();
}

void GLCommandBuffer::Initialize()
{
	GLEntryPoints& gl = GL();
	gl.LoadExtensions();
	gl.Disable( GL_DEPTH_TEST );
	gl.Disable( GL_STENCIL_TEST );
	gl.Disable( GL_SCISSOR_TEST );
	gl.Disable( GL_CULL_FACE );
	gl.Enable( GL_BLEND );
	gl.BlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
	// These four arrays are enabled once here; the replay code switches only locations from 4
	// upwards.
	for ( GLuint i = 0; i < 4; ++i )
	{
		gl.EnableVertexAttribArray( i );
	}
	GLGeometry::SettleClientArrays();
	InitializeFBO();
	// The reset has to come before the query below, or it would wipe the value just cached.
	InitializeCachedParams();
	CacheQueryParam( kMaxTextureSize );
	GLRenderer::GetMaxTextureSize();
}

void GLCommandBuffer::Denitialize()
{
}

void GLCommandBuffer::InitializeFBO()
{
	// The frame buffer bound at this moment becomes the one that unbinding returns to. It need not
	// be 0, so Initialize must run while the intended default is bound.
	GLint name = 0;
	GL().GetIntegerv( GL_FRAMEBUFFER_BINDING, &name );
	fDefaultFBO = GLuint( name );
}

void GLCommandBuffer::InitializeCachedParams()
{
	for ( int32_t& value : fCachedQuery )
	{
		value = -1;
	}
}

void GLCommandBuffer::CacheQueryParam( QueryableParams param )
{
	if ( kMaxTextureSize == param )
	{
		// The starting value of -1 survives if GL reports an error and writes nothing.
		GLint value = -1;
		GL().GetIntegerv( GL_MAX_TEXTURE_SIZE, &value );
		fCachedQuery[kMaxTextureSize] = value;
	}
}

int32_t GLCommandBuffer::GetCachedParam( QueryableParams param )
{
	// An index out of range gives -1, the same answer as a parameter that was not cached.
	return ( param >= 0 && param < kNumQueryableParams ) ? fCachedQuery[param] : -1;
}

void GLCommandBuffer::ClearUserUniforms()
{
	// Only the mask matrices and user data are dropped; view projection, time, texel size and
	// content scale keep their bindings. A null uniform makes ApplyUniforms pass over the slot, so
	// the program keeps the value it last received.
	const uint32_t slots[] = { kMaskMatrix0Slot, kMaskMatrix1Slot, kMaskMatrix2Slot,
		kUserData0Slot, kUserData1Slot, kUserData2Slot, kUserData3Slot };
	for ( uint32_t slot : slots )
	{
		fUniformUpdates[slot].uniform = nullptr;
		fUniformUpdates[slot].timestamp = 0;
	}
}

// Recording

void GLCommandBuffer::WriteOpcode( Opcode opcode )
{
	// Execute loops over the number of commands, not bytes, so each command has to start with
	// exactly one call to this method. Operands are written afterwards and are not counted.
	Write<uint32_t>( opcode );
	CountCommand();
}

void GLCommandBuffer::WritePointer( const void* pointer )
{
	// Pointers take 8 bytes in the stream whatever the pointer size of the platform, and
	// ReadPointer relies on that width.
	const uint64_t value = uint64_t( reinterpret_cast<uintptr_t>( pointer ) );
	Write<uint64_t>( value );
}

const void* GLCommandBuffer::ReadPointer()
{
	return reinterpret_cast<const void*>( uintptr_t( Read<uint64_t>() ) );
}

void GLCommandBuffer::BindFrameBufferObject( FrameBufferObject* fbo, bool asDrawBuffer )
{
	// A null frame buffer selects the default one. Otherwise the GPU resource is looked up now, at
	// recording, so it has to exist before this call.
	if ( fbo )
	{
		WriteOpcode( kBindFrameBufferObject );
		WritePointer( fbo->GetGPUResource() );
		Write<uint8_t>( asDrawBuffer ? 1 : 0 );
	}
	else
	{
		WriteOpcode( kUnbindFrameBufferObject );
	}
}

void GLCommandBuffer::CaptureRect( FrameBufferObject* fbo, Texture& texture, const Rect& captured, const Rect& target )
{
	WriteOpcode( kCaptureRect );
	// With a frame buffer given, a null texture pointer is recorded, and replay then reads the
	// remaining operands without copying anything.
	WritePointer( fbo ? nullptr : texture.GetGPUResource() );
	const float rects[8] = { captured.xMin, captured.yMin, captured.xMax, captured.yMax,
		target.xMin, target.yMin, target.xMax, target.yMax };
	WriteBytes( rects, sizeof( rects ) );
	Write<uint32_t>( texture.GetWidth() );
	Write<uint32_t>( texture.GetHeight() );
}

void GLCommandBuffer::BindGeometry( Geometry* geometry )
{
	WriteOpcode( kBindGeometry );
	WritePointer( geometry ? geometry->GetGPUResource() : nullptr );
}

void GLCommandBuffer::BindTexture( Texture* texture, uint32_t unit )
{
	WriteOpcode( kBindTexture );
	Write<uint32_t>( unit );
	WritePointer( texture ? texture->GetGPUResource() : nullptr );
}

void GLCommandBuffer::BindUniform( Uniform* uniform, uint32_t slot )
{
	// Nothing enters the stream here, so of several bindings to a slot before a draw only the last
	// counts. Binding the same uniform again gives it a new stamp and sends it again, whereas
	// changing its value without a new binding goes unnoticed by a program that already has that
	// stamp. Slots out of range are ignored.
	if ( slot < kNumUniformSlots )
	{
		fUniformUpdates[slot].uniform = uniform;
		fUniformUpdates[slot].timestamp = ++sUniformTimestamp;
	}
}

void GLCommandBuffer::BindProgram( Program* program, Program::Version version )
{
	WriteOpcode( kBindProgram );
	Write<uint32_t>( uint32_t( version ) );
	WritePointer( program ? program->GetGPUResource() : nullptr );
	// The program and version are also remembered on the recording side, because Draw and
	// DrawIndexed need them to decide which uniforms to write.
	fProgram = program;
	fCurrentPrepVersion = version;
	AcquireTimeTransform( program ? program->GetShaderResource() : nullptr );
}

void GLCommandBuffer::BindInstancing( uint32_t count, Geometry::Vertex* instanceData )
{
	WriteOpcode( kBindInstancing );
	Write<uint32_t>( count );
	// Only the address is recorded; the vertices themselves are read during replay and must not be
	// freed or reused before then.
	WritePointer( instanceData );
}

void GLCommandBuffer::BindVertexFormat( FormatExtensionList* list, uint16_t geometryAttributeCount, uint16_t stride,
	uint32_t firstVertex )
{
	// The attributes and groups are copied into the stream, so the list may change after this
	// call. A null list records two zero counts. On replay this command uses the geometry and the
	// instance data bound before it, so BindGeometry and BindInstancing have to be recorded first.
	WriteOpcode( kBindVertexFormat );
	Write<uint16_t>( geometryAttributeCount );
	Write<uint16_t>( stride );
	Write<uint32_t>( firstVertex );
	const uint16_t attributeCount = list ? list->GetAttributeCount() : 0;
	Write<uint16_t>( attributeCount );
	WriteBytes( list ? list->GetAttributes() : nullptr, attributeCount * uint32_t( sizeof( FormatExtensionList::Attribute ) ) );
	const uint16_t groupCount = list ? list->GetGroupCount() : 0;
	Write<uint16_t>( groupCount );
	WriteBytes( list ? list->GetGroups() : nullptr, groupCount * uint32_t( sizeof( FormatExtensionList::Group ) ) );
}

void GLCommandBuffer::SetBlendEnabled( bool enabled )
{
	WriteOpcode( enabled ? kEnableBlend : kDisableBlend );
}

void GLCommandBuffer::SetBlendFunction( const BlendMode& mode )
{
	WriteOpcode( kSetBlendFunction );
	// Factors become GL enums while recording, so replay can pass them on unchanged.
	const uint32_t factors[4] =
	{
		BlendMode::GLenumForParam( mode.fSrcColor ), BlendMode::GLenumForParam( mode.fDstColor ),
		BlendMode::GLenumForParam( mode.fSrcAlpha ), BlendMode::GLenumForParam( mode.fDstAlpha )
	};
	WriteBytes( factors, sizeof( factors ) );
}

void GLCommandBuffer::SetBlendEquation( RenderTypes::BlendEquation equation )
{
	WriteOpcode( kSetBlendEquation );
	Write<uint32_t>( BlendMode::GLenumForBlendEquation( equation ) );
}

void GLCommandBuffer::SetViewport( int x, int y, int width, int height )
{
	WriteOpcode( kSetViewport );
	const int32_t values[4] = { x, y, width, height };
	WriteBytes( values, sizeof( values ) );
}

void GLCommandBuffer::SetScissorEnabled( bool enabled )
{
	WriteOpcode( enabled ? kEnableScissor : kDisableScissor );
}

void GLCommandBuffer::SetScissorRegion( int x, int y, int width, int height )
{
	WriteOpcode( kSetScissorRegion );
	const int32_t values[4] = { x, y, width, height };
	WriteBytes( values, sizeof( values ) );
}

void GLCommandBuffer::SetMultisampleEnabled( bool enabled )
{
	WriteOpcode( enabled ? kEnableMultisample : kDisableMultisample );
}

void GLCommandBuffer::ClearDepth( float depth )
{
	WriteOpcode( kClearDepth );
	Write<float>( depth );
}

void GLCommandBuffer::ClearStencil( uint32_t stencil )
{
	WriteOpcode( kClearStencil );
	Write<uint32_t>( stencil );
}

void GLCommandBuffer::Clear( float r, float g, float b, float a )
{
	WriteOpcode( kClear );
	const float color[4] = { r, g, b, a };
	WriteBytes( color, sizeof( color ) );
}

void GLCommandBuffer::Draw( uint32_t offset, uint32_t count, Geometry::Mode mode )
{
	// Changed uniforms go into the stream ahead of the draw opcode, because replay must have set
	// them by the time it draws. Without a program, none are written.
	ApplyUniforms( fProgram ? static_cast<GLProgram*>( fProgram->GetGPUResource() ) : nullptr );
	WriteOpcode( kDraw );
	// Every draw carries its mode, so the stream stays readable whatever mode is asked for.
	Write<uint32_t>( Geometry::GLModeForMode( mode ) );
	Write<uint32_t>( offset );
	Write<uint32_t>( count );
}

void GLCommandBuffer::DrawIndexed( uint32_t, uint32_t count, Geometry::Mode mode )
{
	ApplyUniforms( fProgram ? static_cast<GLProgram*>( fProgram->GetGPUResource() ) : nullptr );
	WriteOpcode( kDrawIndexed );
	Write<uint32_t>( Geometry::GLModeForMode( mode ) );
	Write<uint32_t>( count );
}

void GLCommandBuffer::AddCommand( const LumoraCommand* command )
{
	// A command without a reader could not be executed.
	if ( command && command->reader )
	{
		// The command is stored by value, and its position in the list is the index that
		// IssueCommand expects. Execute uses the same index to find the reader, so entries must
		// keep their positions.
		fCustomCommands.push_back( *command );
	}
}

void GLCommandBuffer::IssueCommand( uint16_t index, const void* data, uint32_t size )
{
	// An unknown index leaves the stream untouched; this test precedes the first write so that no
	// partial command is recorded.
	if ( index >= fCustomCommands.size() )
	{
		return;
	}
	WriteOpcode( Opcode( kCustomCommand + index ) );
	// The top bit of the size word tells replay that the command belongs to a restore. A size of
	// 16 becomes 0x80000010 then, and Execute masks the bit off to get 16 back, so sizes must stay
	// below that bit.
	Write<uint32_t>( size | ( IsIssuingRestores() ? kRestoringCommandFlag : 0u ) );
	const uint32_t offset = GetBytesUsed();
	uint8_t* payload = Reserve( size );
	// Zeroing first gives bytes that a writer leaves alone a defined value, and also covers a
	// command with neither a writer nor data.
	memset( payload, 0, size );

	const LumoraCommand& command = fCustomCommands[index];
	if ( command.writer )
	{
		RenderHandleScope scope;
		const void* handle = scope.Store( static_cast<CommandBuffer*>( this ), RenderHandleScope::kCommandBufferHandle );
		command.writer( handle, payload, data, size );
	}
	else if ( data && size > 0 )
	{
		memcpy( BufferStart() + offset, data, size );
	}
}

const uint8_t* GLCommandBuffer::GetBaseAddress() const
{
	return BufferStart();
}

// Uniforms

void GLCommandBuffer::WriteUniformValue( const Uniform* uniform )
{
	// Room for 16 floats is enough for the largest type, a 4 by 4 matrix. Missing data is sent as
	// zeros instead of being left out, because ExecuteUniform reads a number of floats fixed by
	// the data type and would otherwise run into the next command.
	float values[kMaxUniformFloats] = { 0.f };
	const uint32_t count = std::min( uniform->GetNumValues(), kMaxUniformFloats );
	if ( uniform->GetData() )
	{
		memcpy( values, uniform->GetData(), count * sizeof( float ) );
	}
	WriteBytes( values, count * uint32_t( sizeof( float ) ) );
}

void GLCommandBuffer::ApplyUniform( GLProgram* program, uint32_t slot )
{
	// The caller has already checked that the slot holds a uniform.
	const UniformUpdate& update = fUniformUpdates[slot];
	// Noting the stamp in the program, per slot and version, is what lets later draws skip this
	// slot until it is bound again.
	program->SetUniformTimestamp( slot, fCurrentPrepVersion, update.timestamp );
	const uint32_t dataType = uint32_t( update.uniform->GetDataType() );
	if ( dataType >= Uniform::kNumDataTypes )
	{
		return;
	}
	// If the program already exists in GL and the location is known, the location itself is
	// recorded. Otherwise the program and slot are recorded and the lookup waits until replay. The
	// data type is added to the base opcode in both cases: type 3 becomes opcode 12 by location or
	// 18 by slot.
	const GLint location = program->GetUniformLocation( slot, fCurrentPrepVersion );
	if ( program->GetHandle() != 0 && -1 != location )
	{
		WriteOpcode( Opcode( kUniformScalar + dataType ) );
		Write<int32_t>( location );
	}
	else
	{
		WriteOpcode( Opcode( kUniformFromSlotScalar + dataType ) );
		WritePointer( program );
		Write<uint32_t>( slot );
	}
	WriteUniformValue( update.uniform );
}

void GLCommandBuffer::ApplyUniforms( GLProgram* program )
{
	if ( ! program )
	{
		return;
	}
	Uniform* totalTime = fUniformUpdates[kTotalTimeSlot].uniform;
	// The time uniform may be overwritten below with a transformed value, so its raw value is
	// saved and put back at the end. Without that, the next draw would start from a time already
	// altered.
	const float rawTime = totalTime ? totalTime->GetValue() : 0.f;

	for ( uint32_t slot = 0; slot < kNumUniformSlots; ++slot )
	{
		const UniformUpdate& update = fUniformUpdates[slot];
		// Stamps are compared for inequality per program and version. If a slot was bound with
		// stamp 7, a program that last received 7 is skipped, while one that last received 5 gets
		// the value again.
		if ( ! update.uniform || update.timestamp == program->GetUniformTimestamp( slot, fCurrentPrepVersion ) )
		{
			continue;
		}
		if ( kTotalTimeSlot == slot )
		{
			if ( const TimeTransform* transform = GetTimeTransform() )
			{
				// The raw time is recorded between two transform commands, and replay applies the
				// transform when it reaches the value. The closing null matters: without it, later
				// scalars such as the delta time would be transformed too.
				WriteOpcode( kTimeTransform );
				WritePointer( transform );
				ApplyUniform( program, slot );
				WriteOpcode( kTimeTransform );
				WritePointer( nullptr );
			}
			else
			{
				// With no transform to replay, the already transformed time is stored in the
				// uniform just long enough to be recorded.
				update.uniform->SetValue( GetTransformedTime() );
				ApplyUniform( program, slot );
			}
		}
		else
		{
			ApplyUniform( program, slot );
		}
	}

	if ( totalTime )
	{
		totalTime->SetValue( rawTime );
	}
}

void GLCommandBuffer::ExecuteUniform( GLint location, uint32_t dataType, const TimeTransform* transform )
{
	GLEntryPoints& gl = GL();
	float values[kMaxUniformFloats];
	const uint32_t count = Uniform::GetNumValues( Uniform::DataType( dataType ) );
	// The floats are read before the location is looked at, so the stream stays aligned even when
	// the location is -1. GL silently ignores uniform calls with that location.
	ReadBytes( values, count * uint32_t( sizeof( float ) ) );
	switch ( dataType )
	{
		case Uniform::kScalar:
			if ( transform && -1 != location )
			{
				values[0] = transform->Apply( values[0] );
			}
			gl.Uniform1f( location, values[0] );
			break;
		case Uniform::kVec2: gl.Uniform2fv( location, 1, values ); break;
		case Uniform::kVec3: gl.Uniform3fv( location, 1, values ); break;
		case Uniform::kVec4: gl.Uniform4fv( location, 1, values ); break;
		case Uniform::kMat3: gl.UniformMatrix3fv( location, 1, GL_FALSE, values ); break;
		case Uniform::kMat4: gl.UniformMatrix4fv( location, 1, GL_FALSE, values ); break;
		default: break;
	}
}

bool GLCommandBuffer::WriteNamedUniform( const char* name, const void* data, uint32_t size )
{
	// The lookup object exists only while Execute runs, and has a program only after a program
	// bind was replayed. This method is therefore of use to custom command readers, not during
	// recording.
	if ( ! fExtraUniforms || ! fExtraUniforms->HasProgram() )
	{
		RenderLogPrintf( "No shader bound yet\n" );
		return false;
	}
	const size_t length = name ? strlen( name ) : 0;
	// Names of up to 63 characters pass, which leaves room for a terminator in 64 bytes.
	if ( length >= 64 )
	{
		RenderLogPrintf( "ERROR: Uniform name is %i characters long, maximum length is %i\n", int( length ), 63 );
		return false;
	}
	GLint elements = 0;
	GLenum type = 0;
	// A restore at the end of a frame meets whatever program drew last: one without the
	// uniform is passed over without a word.
	const bool quiet = fExecutingRestore;
	const GLint location = fExtraUniforms->Find( name ? name : "", elements, type, quiet );
	if ( -1 == location )
	{
		if ( ! quiet )
		{
			RenderLogPrintf( "WARNING: Unable to write to uniform `%s`'s range\n", name ? name : "" );
		}
		return false;
	}

	const uint32_t bytes = data ? size : 0;
	const GLfloat* values = static_cast<const GLfloat*>( data );
	// Counts whole elements, limited by both the uniform's array length and the data supplied. For
	// a vec3 array of 4 with 30 bytes, 30 / 12 gives 2, so two elements are written and the last 6
	// bytes are ignored. Null data counts as 0 bytes and results in no GL call.
	auto countOf = [&]( uint32_t elementSize ) { return GLsizei( std::min<uint32_t>( uint32_t( std::max( elements, 0 ) ), bytes / elementSize ) ); };
	GLEntryPoints& gl = GL();
	GLsizei count = 0;
	switch ( type )
	{
		case GL_FLOAT: if ( ( count = countOf( 4 ) ) > 0 ) { gl.Uniform1fv( location, count, values ); } break;
		case GL_FLOAT_VEC2: if ( ( count = countOf( 8 ) ) > 0 ) { gl.Uniform2fv( location, count, values ); } break;
		case GL_FLOAT_VEC3: if ( ( count = countOf( 12 ) ) > 0 ) { gl.Uniform3fv( location, count, values ); } break;
		case GL_FLOAT_VEC4: if ( ( count = countOf( 16 ) ) > 0 ) { gl.Uniform4fv( location, count, values ); } break;
		case GL_FLOAT_MAT2: if ( ( count = countOf( 16 ) ) > 0 ) { gl.UniformMatrix2fv( location, count, GL_FALSE, values ); } break;
		case GL_FLOAT_MAT3: if ( ( count = countOf( 36 ) ) > 0 ) { gl.UniformMatrix3fv( location, count, GL_FALSE, values ); } break;
		case GL_FLOAT_MAT4: if ( ( count = countOf( 64 ) ) > 0 ) { gl.UniformMatrix4fv( location, count, GL_FALSE, values ); } break;
		// Other types, such as integers and samplers, are not written.
		default: break;
	}
	// True means that the uniform was found, even if the type or a short buffer led to no write.
	return true;
}

// Execution

float GLCommandBuffer::Execute( bool )
{
	// Each case below has to consume all of its operands, even when it then does nothing, or the
	// next opcode would be read from the middle of a command.
	GLEntryPoints& gl = GL();
	RenderHandleScope scope;
	const void* handle = scope.Store( static_cast<CommandBuffer*>( this ), RenderHandleScope::kCommandBufferHandle );
	GLExtraUniforms extraUniforms;
	// This points at a local object, so it must be set back to null before the method returns.
	fExtraUniforms = &extraUniforms;
	Rewind();

	// Replay state starts empty in each frame: a geometry or viewport from the previous frame is
	// not carried over and has to be recorded again.
	GLGeometry* geometry = nullptr;
	uint32_t instanceCount = 0;
	const Geometry::Vertex* instanceData = nullptr;
	const TimeTransform* transform = nullptr;
	GLint viewportHeight = 0;
	GLbitfield extraClearBits = 0;
	fEnabledExtensionAttributes = 0;
	uint32_t opcode = 0;

	const uint32_t commandCount = GetNumCommands();
	for ( uint32_t i = 0; i < commandCount && ! IsCorrupt(); ++i )
	{
		opcode = Read<uint32_t>();
		switch ( opcode )
		{
			case kBindFrameBufferObject:
			{
				GLFrameBufferObject* fbo = static_cast<GLFrameBufferObject*>( const_cast<void*>( ReadPointer() ) );
				const bool asDrawBuffer = Read<uint8_t>() != 0;
				if ( fbo )
				{
					fbo->Bind( asDrawBuffer );
				}
				break;
			}
			case kUnbindFrameBufferObject:
				gl.BindFramebuffer( GL_FRAMEBUFFER, fDefaultFBO );
				break;
			case kCaptureRect:
			{
				GLTexture* texture = static_cast<GLTexture*>( const_cast<void*>( ReadPointer() ) );
				float rects[8];
				ReadBytes( rects, sizeof( rects ) );
				Read<uint32_t>(); // texture width
				Read<uint32_t>(); // texture height
				if ( texture )
				{
					const Rect captured( rects[0], rects[1], rects[2], rects[3] );
					const Rect target( rects[4], rects[5], rects[6], rects[7] );
					const GLsizei width = TruncateToUnsigned( captured.xMax - captured.xMin );
					const GLsizei height = TruncateToUnsigned( captured.yMax - captured.yMin );
					// A target that begins left of zero moves the copy right inside the texture:
					// an xMin of -10 gives an offset of 10. In the same way, a target yMax of 210
					// against a captured yMax of 200 gives a vertical offset of 10.
					const GLint xOffset = target.xMin < 0.f ? TruncateToInt( -target.xMin ) : 0;
					const GLint yOffset = target.yMax > captured.yMax ? TruncateToInt( target.yMax - captured.yMax ) : 0;
					const GLint x = TruncateToInt( captured.xMin );
					// GL counts rows from the bottom while the rectangle counts from the top. With
					// a viewport 480 high and a capture from 100 to 200, y is 480 - 100 - 100 =
					// 280. The height comes from the last viewport replayed in this frame, so one
					// has to be recorded before the capture.
					const GLint y = ( viewportHeight - height ) - TruncateToInt( captured.yMin );
					// The copy goes into the bound texture, so this takes over unit 0 from
					// whatever texture was there.
					texture->Bind( 0 );
					gl.CopyTexSubImage2D( GL_TEXTURE_2D, 0, xOffset, yOffset, x, y, width, height );
				}
				break;
			}
			case kBindGeometry:
				geometry = static_cast<GLGeometry*>( const_cast<void*>( ReadPointer() ) );
				if ( geometry )
				{
					geometry->Bind();
				}
				break;
			case kBindTexture:
			{
				const uint32_t unit = Read<uint32_t>();
				GLTexture* texture = static_cast<GLTexture*>( const_cast<void*>( ReadPointer() ) );
				if ( texture )
				{
					texture->Bind( unit );
				}
				break;
			}
			case kBindProgram:
			{
				const Program::Version version = Program::Version( Read<uint32_t>() );
				GLProgram* program = static_cast<GLProgram*>( const_cast<void*>( ReadPointer() ) );
				// A null program or a version out of range leaves the previous program, version
				// and named uniform lookup in force together.
				if ( program && version >= 0 && version < Program::kNumVersions )
				{
					program->Bind( version );
					fCurrentDrawVersion = version;
					extraUniforms.Set( program, version );
				}
				break;
			}
			case kBindInstancing:
				// The count applies to the next draw only, as both draw cases set it back to 0.
				instanceCount = Read<uint32_t>();
				instanceData = static_cast<const Geometry::Vertex*>( ReadPointer() );
				break;
			case kBindVertexFormat:
			{
				const uint16_t geometryAttributeCount = Read<uint16_t>();
				const uint16_t stride = Read<uint16_t>();
				const uint32_t firstVertex = Read<uint32_t>();
				const uint16_t attributeCount = Read<uint16_t>();
				std::vector<FormatExtensionList::Attribute>& attributes = fFormatAttributes;
				attributes.resize( attributeCount );
				ReadBytes( attributes.data(), attributeCount * uint32_t( sizeof( FormatExtensionList::Attribute ) ) );
				const uint16_t groupCount = Read<uint16_t>();
				std::vector<FormatExtensionList::Group>& groups = fFormatGroups;
				groups.resize( groupCount );
				ReadBytes( groups.data(), groupCount * uint32_t( sizeof( FormatExtensionList::Group ) ) );
				// Tested only after all operands have been read, so a missing geometry skips the
				// format without losing the place in the stream.
				if ( IsCorrupt() || ! geometry )
				{
					break;
				}
				const FormatExtensionList list = FormatExtensionList::FromArrays( groups.data(), groupCount,
					attributes.data(), attributeCount );

				// Works out how many extension arrays may still be on from before. For a geometry
				// without a vertex buffer, the count left by the previous such format is included.
				// If that was 5 and the new format has 2 attributes, with a geometry count of 0,
				// the loop below switches off locations 6, 7 and 8.
				uint32_t switchOff = geometryAttributeCount;
				if ( ! geometry->HasVertexBuffer() )
				{
					switchOff = std::max<uint32_t>( geometryAttributeCount, fEnabledExtensionAttributes );
					fEnabledExtensionAttributes = attributeCount;
				}
				const uint32_t available = uint32_t( MaxVertexAttributes() - 4 );
				// Attributes beyond the hardware limit are dropped here, while the stored count
				// above keeps the full number.
				const uint32_t enabled = std::min<uint32_t>( attributeCount, available );
				const bool divisors = GLGeometry::SupportsDivisors();
				for ( uint32_t a = 0; a < enabled; ++a )
				{
					gl.EnableVertexAttribArray( 4 + a );
					if ( divisors )
					{
						const int group = list.FindGroup( a );
						// An attribute that belongs to no group gets divisor 0 and so advances per
						// vertex. The divisor is written every time, because GL would otherwise
						// keep the one from an earlier format.
						GLGeometry::VertexAttribDivisor( 4 + a, group >= 0 ? groups[group].divisor : 0 );
					}
				}
				for ( uint32_t a = enabled; a < std::min( switchOff, available ); ++a )
				{
					gl.DisableVertexAttribArray( 4 + a );
				}
				geometry->ResolveVertexFormat( &list, stride, firstVertex, instanceData, instanceCount );
				// Instance data serves one vertex format only, while the instance count stays in
				// place for the draw that follows.
				instanceData = nullptr;
				break;
			}
			case kTimeTransform:
				transform = static_cast<const TimeTransform*>( ReadPointer() );
				break;
			case kUniformScalar:
			case kUniformVec2:
			case kUniformVec3:
			case kUniformVec4:
			case kUniformMat3:
			case kUniformMat4:
			{
				const GLint location = Read<int32_t>();
				ExecuteUniform( location, opcode - kUniformScalar, transform );
				break;
			}
			case kUniformFromSlotScalar:
			case kUniformFromSlotVec2:
			case kUniformFromSlotVec3:
			case kUniformFromSlotVec4:
			case kUniformFromSlotMat3:
			case kUniformFromSlotMat4:
			{
				const GLProgram* program = static_cast<const GLProgram*>( ReadPointer() );
				const uint32_t slot = Read<uint32_t>();
#if Rtt_COMMAND_STREAM_CHECKS
				if ( slot >= kNumUniformSlots )
				{
					MarkCorrupt();
					break;
				}
#endif
				// The version comes from the last program bind replayed. The recording side's
				// version cannot serve here, since by now it holds the last one bound in the whole
				// frame.
				const GLint location = program ? program->GetUniformLocation( slot, fCurrentDrawVersion ) : -1;
				ExecuteUniform( location, opcode - kUniformFromSlotScalar, transform );
				break;
			}
			case kEnableBlend:
				gl.Enable( GL_BLEND );
				break;
			case kDisableBlend:
				gl.Disable( GL_BLEND );
				break;
			case kSetBlendFunction:
			{
				uint32_t factors[4];
				ReadBytes( factors, sizeof( factors ) );
				gl.BlendFuncSeparate( factors[0], factors[1], factors[2], factors[3] );
				break;
			}
			case kSetBlendEquation:
				gl.BlendEquation( Read<uint32_t>() );
				break;
			case kSetViewport:
			{
				int32_t values[4];
				ReadBytes( values, sizeof( values ) );
				gl.Viewport( values[0], values[1], values[2], values[3] );
				// Kept for captures, which need the height to flip their rows.
				viewportHeight = values[3];
				break;
			}
			case kEnableScissor:
				gl.Enable( GL_SCISSOR_TEST );
				break;
			case kDisableScissor:
				gl.Disable( GL_SCISSOR_TEST );
				break;
			case kSetScissorRegion:
			{
				int32_t values[4];
				ReadBytes( values, sizeof( values ) );
				gl.Scissor( values[0], values[1], values[2], values[3] );
				break;
			}
			case kEnableMultisample:
			case kDisableMultisample:
				break;
			case kClearDepth:
				gl.ClearDepthf( Read<float>() );
				// Depth is not cleared yet; the bit waits for the next clear command, as does the
				// stencil bit below.
				extraClearBits |= GL_DEPTH_BUFFER_BIT;
				break;
			case kClearStencil:
				gl.ClearStencil( GLint( Read<uint32_t>() ) );
				extraClearBits |= GL_STENCIL_BUFFER_BIT;
				break;
			case kClear:
			{
				float color[4];
				ReadBytes( color, sizeof( color ) );
				gl.ClearColor( color[0], color[1], color[2], color[3] );
				gl.Clear( GL_COLOR_BUFFER_BIT | extraClearBits );
				// The extra bits last for one clear. After a depth value and two clears, the first
				// clears colour and depth, the second colour alone.
				extraClearBits = 0;
				break;
			}
			case kDraw:
			{
				const GLenum mode = Read<uint32_t>();
				const GLint first = GLint( Read<uint32_t>() );
				const GLsizei count = GLsizei( Read<uint32_t>() );
				// Without a geometry bound in this frame the attribute pointers are stale.
				if ( IsCorrupt() || ! geometry )
				{
					// The count is dropped even when the draw is skipped, or it would turn the
					// next plain draw into an instanced one.
					instanceCount = 0;
					break;
				}
				// Where instancing is not supported, the geometry is drawn once, whatever the
				// count.
				if ( instanceCount > 0 && GLGeometry::SupportsInstancing() )
				{
					GLGeometry::DrawArraysInstanced( mode, first, count, GLsizei( instanceCount ) );
				}
				else
				{
					gl.DrawArrays( mode, first, count );
				}
				instanceCount = 0;
				break;
			}
			case kDrawIndexed:
			{
				const GLenum mode = Read<uint32_t>();
				const GLsizei count = GLsizei( Read<uint32_t>() );
				// Indices come only from a bound index buffer: without one, GL would read
				// client memory at address 0.
				if ( IsCorrupt() || ! geometry || 0 == geometry->GetIndexBuffer() )
				{
					instanceCount = 0;
					break;
				}
				if ( instanceCount > 0 && GLGeometry::SupportsInstancing() )
				{
					// Indices are 16 bits wide, and the null pointer means offset 0 in the bound
					// index buffer.
					GLGeometry::DrawElementsInstanced( mode, count, GL_UNSIGNED_SHORT, nullptr, GLsizei( instanceCount ) );
				}
				else
				{
					gl.DrawElements( mode, count, GL_UNSIGNED_SHORT, nullptr );
				}
				instanceCount = 0;
				break;
			}
			default:
			{
				// Custom opcodes start at 36, so opcode 38 is command 2. A smaller opcode would
				// wrap round in this unsigned subtraction, which is why the test below checks the
				// opcode as well as the index.
				const uint32_t index = opcode - kCustomCommand;
				if ( opcode < kCustomCommand || index >= fCustomCommands.size() )
				{
					MarkCorrupt();
					break;
				}
				const uint32_t sizeWord = Read<uint32_t>();
				const uint32_t size = sizeWord & ~kRestoringCommandFlag;
				// The payload address is taken before skipping, and the stream moves past it
				// before the reader runs. The next command is thus found from the recorded size,
				// however much the reader uses.
				const uint8_t* payload = ReadPosition();
				Skip( size );
				if ( ! IsCorrupt() )
				{
					// The flag covers just this one reader call and keeps WriteNamedUniform quiet
					// about uniforms that the current program lacks.
					fExecutingRestore = 0 != ( sizeWord & kRestoringCommandFlag );
					fCustomCommands[index].reader( handle, payload, size );
					fExecutingRestore = false;
				}
				break;
			}
		}
	}

	if ( IsCorrupt() )
	{
		RenderLogPrintf( "ERROR: corrupt command stream (opcode %u); the rest of the frame was skipped\n", opcode );
	}

	// Replay consumes the recording, also after a corrupt stream, so the next frame starts with an
	// empty one.
	ResetStream();
	extraUniforms.Clear();
	fExtraUniforms = nullptr;
	const uint32_t available = uint32_t( MaxVertexAttributes() - 4 );
	// Switches off extension arrays left on by the last format without a vertex buffer. The stored
	// count was not limited to the hardware maximum, hence the minimum here.
	for ( uint32_t a = 0; a < std::min( fEnabledExtensionAttributes, available ); ++a )
	{
		gl.DisableVertexAttribArray( 4 + a );
	}
	fEnabledExtensionAttributes = 0;
	// No GPU time is measured, so the result is 0.
	return 0.f;
}

} // namespace Rtt
