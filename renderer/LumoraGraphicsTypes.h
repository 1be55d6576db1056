/* Plug-in structures that the renderer reads.
 *
 * Plug-ins fill these records and register them through the display library's exported
 * functions; the renderer copies or reads them. The byte offsets noted beside each field
 * are part of the plug-in interface (64-bit pointers). */
#ifndef _LumoraGraphicsTypes_H__
#define _LumoraGraphicsTypes_H__

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles given to plug-in callbacks (a command buffer, a renderer). */
typedef const void* LumoraCommandBufferHandle;
typedef const void* LumoraRendererHandle;

/* A custom renderer command (16 bytes, copied when registered). */
typedef void ( *LumoraCommandReader )( LumoraCommandBufferHandle commandBuffer, const uint8_t* payload, uint32_t size );
typedef void ( *LumoraCommandWriter )( LumoraCommandBufferHandle commandBuffer, uint8_t* payload, const void* data, uint32_t size );

typedef struct LumoraCommand
{
	LumoraCommandReader reader; /* 0: executes the command */
	LumoraCommandWriter writer; /* 8: fills the reserved payload */
} LumoraCommand;

/* A state block (48 bytes). Both functions get (command buffer, renderer, new bytes,
 * old bytes, size, restoring, user data). */
typedef void ( *LumoraStateBlockFunction )( LumoraCommandBufferHandle commandBuffer, LumoraRendererHandle renderer,
	const void* newContents, const void* oldContents, uint32_t size, int restoring, void* userData );

typedef struct LumoraStateBlock
{
	uint32_t blockSize; /* 0 */
	const void* defaultContents; /* 8: null means zeros */
	void* userData; /* 16 */
	LumoraStateBlockFunction stateDirty; /* 24: required */
	LumoraStateBlockFunction restore; /* 32: optional */
	uint32_t flags; /* 40 */
} LumoraStateBlock;

/* What a geometry writer gets beside its destination and source (16 bytes): the first
 * byte of its record (a component writer's component count), the source stride in bytes
 * (0 when the writer reads its own source), the destination vertex stride in bytes and the
 * second byte of its record (a component writer's float flag). */
typedef struct LumoraGeometryWriterContext
{
	uint32_t firstByte; /* 0 */
	uint32_t sourceStride; /* 4 */
	uint32_t vertexStride; /* 8 */
	uint32_t secondByte; /* 12 */
} LumoraGeometryWriterContext;

/* Writes count vertices: destination is the written component of the first one (the next
 * is vertexStride bytes on); source is the same component of the geometry's vertex 0
 * (vertex `first` is first x sourceStride bytes on), or the writer's own source. */
typedef void ( *LumoraGeometryWriterFunction )( void* destination, const void* source,
	const LumoraGeometryWriterContext* context, uint32_t first, uint32_t count );

/* One attribute description of a vertex extension (24 bytes). */
typedef struct LumoraVertexAttribute
{
	const char* name; /* 0 */
	uint32_t type; /* 8: 0 unsigned bytes, otherwise 32-bit floats */
	uint8_t normalized; /* 12 */
	uint8_t components; /* 13: 1 to 3 */
	uint16_t windowSize; /* 14: 2 or more makes a window of consecutive per-instance values */
	uint32_t instancesToReplicate; /* 16: 0 per vertex, n advances every n instances */
} LumoraVertexAttribute;

/* A vertex extension (24 bytes). */
typedef struct LumoraVertexExtension
{
	uint32_t size; /* 0: must be 24, the size of this structure; any other value is refused */
	uint32_t reserved; /* 4 */
	uint32_t instanceByID; /* 8: the shader wants an instance index */
	uint32_t count; /* 12: number of attribute descriptions */
	const LumoraVertexAttribute* attributes; /* 16 */
} LumoraVertexExtension;

/* Shell transforms rewrite the source pieces of a shader before it is compiled. */
typedef struct LumoraShellTransformDetail
{
	const char* name;
	const char* value;
} LumoraShellTransformDetail;

typedef struct LumoraShellTransformParams
{
	const char* stage; /* "vertex" or "fragment" */
	const char** sources; /* the pieces handed to glShaderSource */
	const char** hints; /* one name per piece */
	const LumoraShellTransformDetail* details; /* the effect's detail pairs */
	void* userData; /* the transform's user data */
	unsigned int nsources;
	unsigned int ndetails;
} LumoraShellTransformParams;

/* `slot` is the address of the program's slot, which holds a LumoraShellTransformFinalize. */
typedef const char** ( *LumoraShellTransformBegin )( LumoraShellTransformParams* params, void* workSpace, void* slot );
typedef void ( *LumoraShellTransformFinish )( void* workSpace, void* slot );
typedef void ( *LumoraShellTransformFinalize )( void* slot );

typedef struct LumoraShellTransform
{
	uint32_t size; /* 0: must be 48, the size of this structure; any other value is refused */
	uint32_t reserved; /* 4 */
	uint32_t workSpace; /* 8: bytes of the zero-filled scratch buffer */
	LumoraShellTransformBegin begin; /* 16: required */
	LumoraShellTransformFinish finish; /* 24: optional */
	LumoraShellTransformFinalize finalize; /* 32: copied into the program's slot */
	void* userData; /* 40 */
} LumoraShellTransform;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _LumoraGraphicsTypes_H__ */
