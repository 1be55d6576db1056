// What a game's config.lu asks of the runtime and the display: the keys of the table
// application.content, read once at start-up. The runtime applies the frame rate and the
// error flag itself; the display takes the rest (content size, scaling, alignment, image
// suffixes, shader precision, multisampling, compatibility) when it initialises.
#ifndef _Rtt_ContentSettings_H__
#define _Rtt_ContentSettings_H__

#include "Core/Rtt_Types.h"

#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace Rtt
{

struct ContentSettings
{
	// Scale modes.
	enum
	{
		kScaleNone = 0,
		kZoomEven = 1,
		kZoomStretch = 2,
		kLetterbox = 3,
		kAdaptive = 4
	};

	struct ImageSuffix
	{
		std::string suffix;
		double scale;
	};

	ContentSettings() { Reset(); }
	void Reset();

	// The runtime's keys of the content table at index: fps, exitOnError, multisample,
	// audioPlayFrequency. Raw reads only: reading never runs game code.
	void ReadRuntimeKeys( lua_State* L, int index );

	// The display's keys of the content table at index: width, height, scale, xAlign,
	// yAlign, imageSuffix (these four only with a positive width and height),
	// graphicsCompatibility and shaderPrecision.
	void ReadDisplayKeys( lua_State* L, int index );

	// Runtime keys
	int fps; // 60 when the table asked for exactly 60, else 30
	bool exitOnError;
	bool multisample;
	S32 audioPlayFrequency; // 0 when absent

	// Display keys
	S32 width; // 0 when absent
	S32 height;
	U8 scaleMode; // kScale*; with a positive size, kScaleNone becomes kZoomStretch
	S8 xAlign; // -1 left, 0 center, 1 right
	S8 yAlign; // -1 top, 0 center, 1 bottom
	bool v1Compatibility; // graphicsCompatibility was a non-zero integer
	std::string shaderPrecision; // one precision for every shader type ("" when none)
	std::vector< std::pair< std::string, std::string > > shaderPrecisions; // per type
	std::vector< ImageSuffix > imageSuffixes; // sorted by ascending scale

	// From the host's load parameters.
	U32 orientation;
};

} // namespace Rtt

#endif // _Rtt_ContentSettings_H__
