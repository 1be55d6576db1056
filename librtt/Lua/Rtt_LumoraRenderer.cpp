// The exported C functions through which plug-ins extend the renderer (state blocks, custom
// commands, named uniforms, vertex component writers, raw shader draws) and the handle
// kinds under which the renderer hands itself and its command buffers to their callbacks.
//
// Each function checks its arguments, decodes the handles and forwards to the renderer or
// the shader; none raises a Lua error. Main thread only.
#include "Lua/Rtt_LumoraGraphics.h"
#include "Lua/Rtt_LumoraShader.h"

#include "Display/Rtt_Display.h"
#include "Display/Shader/Rtt_Shader.h"
#include "Handles/Rtt_ObjectHandleKind.h"
#include "Handles/Rtt_ObjectHandleScope.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_GeometryWriter.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_RenderHandleScope.h"
#include "renderer/Rtt_Renderer.h"

#include <algorithm>
#include <cstring>

namespace Rtt
{

namespace
{

// Both storing and resolving take the kind from here, so a command buffer handle is looked up
// under the kind it was stored with.
const ObjectHandleKind&
CommandBufferHandleKind()
{
	static ObjectHandleKind sKind( "CommandBuffer" );
	return ObjectHandleKind::Registered( sKind );
}

// Render handle scopes nest like the calls that open them, so a fixed stack of object
// handle scopes serves them without allocating on the drawing path. Deeper nesting than
// this gets null handles.
const int kScopeDepth = 32;
ObjectHandleScope sScopes[kScopeDepth];
// Number of open scopes and also the index of the next free one; it stays between 0 and
// kScopeDepth as long as opens and closes are paired.
int sScopeDepth = 0;

void*
OpenScope()
{
	// When all 32 are open the answer is null and the depth does not change, so a null scope must
	// not be passed to CloseScope.
	return sScopeDepth < kScopeDepth ? &sScopes[sScopeDepth++] : nullptr;
}

void
CloseScope( void* scope )
{
	static_cast< ObjectHandleScope* >( scope )->Close();
	// Relies on the innermost scope being closed first. With slots 0 and 1 open, closing 0 would
	// lower the depth to 1, and the next OpenScope would hand out slot 1 while it is still in use.
	--sScopeDepth;
}

const void*
StoreInScope( void* scope, void* object, RenderHandleScope::Kind kind )
{
	const ObjectHandleKind& handleKind =
		RenderHandleScope::kRendererHandle == kind ? GetRendererHandleKind() : CommandBufferHandleKind();
	return static_cast< ObjectHandleScope* >( scope )->Store( object, handleKind );
}

// The executable links this object whole, so its handles are the engine's from the start.
struct HandleHooksInstaller
{
	HandleHooksInstaller()
	{
		// Static because SetHooks receives its address and the table has to outlive this
		// constructor.
		static const RenderHandleScope::Hooks kHooks = { &OpenScope, &CloseScope, &StoreInScope };
		RenderHandleScope::SetHooks( &kHooks );
	}
};
const HandleHooksInstaller sInstaller;

Renderer*
ResolveRenderer( LumoraRendererHandle handle )
{
	return static_cast< Renderer* >( ObjectHandleScope::Resolve( handle, GetRendererHandleKind() ) );
}

CommandBuffer*
ResolveCommandBuffer( LumoraCommandBufferHandle handle )
{
	return static_cast< CommandBuffer* >( ObjectHandleScope::Resolve( handle, CommandBufferHandleKind() ) );
}

Display*
DisplayOf( lua_State* L )
{
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	// Null covers three cases: no Lua state, no runtime behind it, or a display that is not a
	// Display.
	return runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
}

Renderer*
RendererOf( lua_State* L )
{
	Display* display = DisplayOf( L );
	return display ? display->GetRenderer() : nullptr;
}

// Copies the given bytes into the payload: the writer of commands registered without one.
void
CopyPayload( LumoraCommandBufferHandle, uint8_t* payload, const void* data, uint32_t size )
{
	if ( data && size > 0 ) { memcpy( payload, data, size ); }
}

// What a component name selects in a 44-byte vertex.
struct Component
{
	const char* name;
	uint16_t mask;
	uint16_t offset;
	uint8_t count;
	uint8_t isFloat;
};

// Each scalar has its own mask bit, and a group has the bits of its parts: color is 0x40 + 0x80 +
// 0x100 + 0x200 = 0x3C0. Offsets are in bytes: the four color channels take one byte each from 24
// to 27, and userData takes four floats from 28 up to 44. A change in the vertex layout has to be
// repeated here.
const Component kComponents[] =
{
	{ "position", 0x7, 0, 3, 1 },
	{ "texCoord", 0x38, 12, 3, 1 },
	{ "color", 0x3C0, 24, 4, 0 },
	{ "userData", 0x3C00, 28, 4, 1 },
	{ "x", 0x1, 0, 1, 1 },
	{ "y", 0x2, 4, 1, 1 },
	{ "z", 0x4, 8, 1, 1 },
	{ "u", 0x8, 12, 1, 1 },
	{ "v", 0x10, 16, 1, 1 },
	{ "q", 0x20, 20, 1, 1 },
	{ "r", 0x40, 24, 1, 0 },
	{ "g", 0x80, 25, 1, 0 },
	{ "b", 0x100, 26, 1, 0 },
	{ "a", 0x200, 27, 1, 0 },
	{ "ux", 0x400, 28, 1, 1 },
	{ "uy", 0x800, 32, 1, 1 },
	{ "uz", 0x1000, 36, 1, 1 },
	{ "uw", 0x2000, 40, 1, 1 },
};

const Component*
FindComponent( const char* name )
{
	if ( ! name ) { return nullptr; }
	for ( const Component& c : kComponents )
	{
		if ( 0 == strcmp( c.name, name ) ) { return &c; }
	}
	return nullptr;
}

} // namespace

} // namespace Rtt

using namespace Rtt;

int
LumoraVerify( int value )
{
	return value;
}

int
LumoraRendererInvalidate( lua_State* L )
{
	Display* display = DisplayOf( L );
	if ( ! display ) { return 0; }
	display->Invalidate();
	return 1;
}

int
LumoraRendererRegisterStateBlock( lua_State* L, const LumoraStateBlock* block, uint32_t* id )
{
	Renderer* renderer = RendererOf( L );
	if ( ! renderer || ! block || 0 == block->blockSize || ! block->stateDirty || ! id ) { return 0; }
	// Zero means failure and leaves the caller's id untouched. Valid ids start at 1, which is why
	// the read and write functions pass id - 1 to the renderer.
	const uint32_t added = renderer->AddStateBlock( *block );
	if ( 0 == added ) { return 0; }
	*id = added;
	return 1;
}

int
LumoraRendererReadStateBlock( LumoraRendererHandle handle, uint32_t id, void* destination, uint32_t* size )
{
	Renderer* renderer = ResolveRenderer( handle );
	uint8_t* bytes = nullptr;
	uint32_t blockSize = 0;
	// Id 0 is refused before the subtraction, which would wrap around to the largest 32-bit index.
	if ( ! size || 0 == id || ! renderer || ! renderer->GetStateBlockInfo( id - 1, bytes, blockSize, false ) )
	{
		return 0;
	}
	// On entry size holds the room at destination, on return the full block size, so the copy must
	// come before the assignment. With a 64-byte block and room for 16, 16 bytes are copied and 64
	// is answered; a null destination just asks for the size.
	if ( destination ) { memcpy( destination, bytes, std::min( blockSize, *size ) ); }
	*size = blockSize;
	return 1;
}

int
LumoraRendererWriteStateBlock( LumoraRendererHandle handle, uint32_t id, const void* source, uint32_t size )
{
	Renderer* renderer = ResolveRenderer( handle );
	uint8_t* bytes = nullptr;
	uint32_t blockSize = 0;
	if ( 0 == id || ! renderer || ( size > 0 && ! source )
		|| ! renderer->GetStateBlockInfo( id - 1, bytes, blockSize, size > 0 ) )
	{
		return 0;
	}
	// A source longer than the block is cut off; a shorter one replaces just the leading bytes.
	if ( size > 0 ) { memcpy( bytes, source, std::min( blockSize, size ) ); }
	return 1;
}

int
LumoraRendererRegisterCommand( lua_State* L, const LumoraCommand* command, uint32_t* id )
{
	Renderer* renderer = RendererOf( L );
	if ( ! renderer || ! command || ! command->reader || ! id ) { return 0; }
	// The caller's record is const, so the default writer is filled in on a copy.
	LumoraCommand copy = *command;
	if ( ! copy.writer ) { copy.writer = &CopyPayload; }
	const uint32_t added = renderer->AddCustomCommand( copy );
	if ( 0 == added ) { return 0; }
	*id = added;
	return 1;
}

int
LumoraRendererIssueCommand( LumoraRendererHandle handle, uint32_t id, const void* data, uint32_t size )
{
	Renderer* renderer = ResolveRenderer( handle );
	// The bound is checked on the full 32-bit id, since narrowing comes afterwards: without it, id
	// 65537 would turn into index 0 and run the command with id 1.
	if ( 0 == id || id > Renderer::kMaxCustomCommands || ! renderer ) { return 0; }
	return renderer->IssueCustomCommand( uint16_t( id - 1 ), data, size ) ? 1 : 0;
}

const void*
LumoraCommandBufferGetBaseAddress( LumoraCommandBufferHandle handle )
{
	CommandBuffer* buffer = ResolveCommandBuffer( handle );
	return buffer ? buffer->GetBaseAddress() : nullptr;
}

int
LumoraCommandBufferWriteNamedUniform( LumoraCommandBufferHandle handle, const char* name,
	const LumoraUniformValue* value, uint32_t size )
{
	CommandBuffer* buffer = ResolveCommandBuffer( handle );
	if ( ! value || ! buffer ) { return 0; }
	// An offset counts from the start of the command buffer, so base 0x1000 and value 0x20 give
	// 0x1020. Otherwise the base is 0 and the value is itself the address.
	const uintptr_t base = value->isOffset ? reinterpret_cast< uintptr_t >( buffer->GetBaseAddress() ) : 0;
	const void* address = reinterpret_cast< const void* >( base + uintptr_t( value->value ) );
	return buffer->WriteNamedUniform( name, address, size ) ? 1 : 0;
}

int
LumoraGeometrySetComponentWriter( LumoraRendererHandle handle, const char* name, LumoraGeometryWriterFunction writer,
	const void* context, int last )
{
	Renderer* renderer = ResolveRenderer( handle );
	const Component* component = FindComponent( name );
	if ( ! renderer || ! component ) { return 0; }
	GeometryWriter record = {};
	record.source = context;
	record.writer = writer;
	record.mask = component->mask;
	record.saveMask = 0;
	record.offset = component->offset;
	// For a component these two fields carry the number of scalars and the float flag: "color"
	// gives 4 and 0, "position" gives 3 and 1.
	record.firstByte = component->count;
	record.secondByte = component->isFloat;
	return renderer->AddGeometryWriter( record, 0 != last ) ? 1 : 0;
}

int
LumoraShaderRawDraw( const void* shader, const void* renderData, const void* renderer )
{
	Shader* object = static_cast< Shader* >( ObjectHandleScope::Resolve( shader, Shader::HandleKind() ) );
	RenderData* data = static_cast< RenderData* >( ObjectHandleScope::Resolve( renderData, Shader::RenderDataHandleKind() ) );
	Renderer* target = ResolveRenderer( renderer );
	// All three handles must resolve before anything is drawn.
	if ( ! object || ! data || ! target ) { return 0; }
	object->RawDraw( *target, *data );
	return 1;
}

int
LumoraShaderGetVersion( const void* renderData, const void* renderer )
{
	const RenderData* data =
		static_cast< const RenderData* >( ObjectHandleScope::Resolve( renderData, Shader::RenderDataHandleKind() ) );
	const Renderer* target = ResolveRenderer( renderer );
	// Failure is -1 here, unlike the 0 of the neighbouring functions.
	if ( ! data || ! target ) { return -1; }
	// The version depends on whether the render data has a mask texture, so the answer holds for
	// this draw and not for the renderer as a whole.
	return target->GetVersionCode( nullptr != data->fMaskTexture );
}
