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

#endif // _Rtt_LumoraExport_H__
