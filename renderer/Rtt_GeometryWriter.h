// Who copies which vertex components when vertices are copied into a batch.
#ifndef _Rtt_GeometryWriter_H__
#define _Rtt_GeometryWriter_H__

#include "renderer/LumoraGraphicsTypes.h"

#include <cstdint>

namespace Rtt
{

struct GeometryWriter
{
	// Handed to a writer function (the plug-in interface's record).
	typedef LumoraGeometryWriterContext Context;

	// Copies `count` vertices starting at `first` of the source into the destination.
	typedef LumoraGeometryWriterFunction Function;

	// Component mask bits (stock vertex data is copied with kStockMask, extended data with
	// kExtendedMask); kKeepLast in the saved mask marks a writer that stays at the end.
	enum : uint16_t
	{
		kStockMask = 0x3FFF,
		kExtendedMask = 0x4000,
		kAllMask = 0x7FFF,
		kKeepLast = 0x8000
	};

	const void* source; // when not null, read from here instead of the geometry's vertices
	Function writer;
	uint16_t mask;
	uint16_t saveMask;
	uint16_t offset; // byte offset of the component in the destination (and source) vertex
	uint8_t firstByte;
	uint8_t secondByte;

	// No source, mask kAllMask, offset 0, copies count x 44 bytes from source + first x stride.
	static const GeometryWriter& CopyGeometryWriter();
};

} // namespace Rtt

#endif // _Rtt_GeometryWriter_H__
