// Fixed-width integer names used throughout the engine.
#ifndef _Rtt_Types_H__
#define _Rtt_Types_H__

#include <cstddef>
#include <cstdint>

typedef int8_t S8;
typedef uint8_t U8;
typedef int16_t S16;
typedef uint16_t U16;
typedef int32_t S32;
typedef uint32_t U32;
typedef int64_t S64;
typedef uint64_t U64;

#endif // _Rtt_Types_H__
