// Marks the engine's exported C interface: C linkage and default visibility, so that
// plug-ins and dlsym find the functions in the executable.
#ifndef _Rtt_LumoraExport_H__
#define _Rtt_LumoraExport_H__

#ifdef __cplusplus
	#define LUMORA_EXTERN_C extern "C"
#else
	#define LUMORA_EXTERN_C extern
#endif

#define LUMORA_API LUMORA_EXTERN_C __attribute__(( visibility( "default" ) ))

/* Vertex extensions of plug-ins: named descriptions of extra per-vertex or per-instance
   attributes (LumoraVertexExtension, renderer/LumoraGraphicsTypes.h) that shapes and lines
   of the game whose Lua state is L take by name (object.fillExtension = name). Register
   refuses (answers 0) a missing or empty name, a name already registered, a description
   without attributes or whose size field is not 24, and one the GPU cannot draw; it
   answers 1 once the name can be used. Unregister answers 1 when the name was registered;
   objects that took it keep their data. Neither raises a Lua error. Main thread only. */
struct lua_State;
struct LumoraVertexExtension;
LUMORA_API int LumoraGeometryRegisterVertexExtension( struct lua_State* L, const char* name,
	const struct LumoraVertexExtension* extension );
LUMORA_API int LumoraGeometryUnregisterVertexExtension( struct lua_State* L, const char* name );

#endif // _Rtt_LumoraExport_H__
