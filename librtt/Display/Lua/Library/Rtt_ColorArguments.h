// Colours and paints read from Lua arguments, and colours pushed back to Lua.
//
// Components are numbers 0..1 (float mode) or integers 0..255 (byte mode, graphics
// compatibility 1). One value is a grey, two a grey and an alpha, three or more red, green,
// blue and an optional alpha. A paint is a colour, or a table whose `type` names an image,
// a gradient, a composite of two paints or the camera. Nothing here raises: values that
// cannot be read give a null paint and the caller decides.
#ifndef _Rtt_ColorArguments_H__
#define _Rtt_ColorArguments_H__

#include "Display/Texture/Rtt_ImageSheet.h"
#include "renderer/Rtt_Color.h"

struct lua_State;

namespace Rtt
{

class Paint;
class TextureRegistry;

class ColorArguments
{
	public:
		// The colour word from the arguments at index and after it (to the top of the stack).
		static Color ToColor( lua_State* L, int index, bool byteMode );

		// A colour table {r, g, b, a} at index (its first four elements) into out; an empty
		// table, or a value that is not a table, leaves out unchanged.
		static void ReadColorArgs( lua_State* L, int index, Color& out, bool byteMode );

		// Pushes r, g, b and a: integers in byte mode, else numbers 0..1.
		static void PushColor( lua_State* L, Color color, bool byteMode );
		// PushColor in float mode; answers 4.
		static int PushColorValues( lua_State* L, Color color );

		// A colour paint (on the registry's white texture) of the arguments at index.
		static Paint* LuaNewColorPaint( lua_State* L, int index, bool byteMode, TextureRegistry& registry );

		// The paint a Lua value describes; null for a value it cannot read.
		static Paint* LuaNewPaint( lua_State* L, int index, TextureRegistry& registry );

		// The paints of the table kinds, read from the table at index.
		static Paint* LuaNewImagePaint( lua_State* L, int index, TextureRegistry& registry );
		static Paint* LuaNewGradientPaint( lua_State* L, int index, TextureRegistry& registry );
		static Paint* LuaNewCompositePaint( lua_State* L, int index, TextureRegistry& registry );
		static Paint* LuaNewCameraPaint( lua_State* L, TextureRegistry& registry );

		// How an image paint reads its `baseDir` (by default a system directory constant).
		// Without a reader every image paint uses the resource directory.
		static void SetDirectoryReader( ImageSheet::DirectoryReader reader );
};

} // namespace Rtt

#endif // _Rtt_ColorArguments_H__
