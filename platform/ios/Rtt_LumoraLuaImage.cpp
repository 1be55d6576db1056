// The exported entry point through which a plug-in puts a platform image (encoded picture
// bytes) into the display tree as an image object.
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_NativeValue.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "renderer/Rtt_Renderer.h"

using namespace Rtt;

int
LumoraLuaPushImage( lua_State* L, const LumoraNativeValue* image )
{
	if ( ! L || ! image ) { return 0; }
	const NativeValue& value = *reinterpret_cast< const NativeValue* >( image );
	if ( NativeValue::kData != value.GetType() || value.GetString().empty() ) { return 0; }

	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	if ( ! display ) { return 0; }

	// The picture at its own size, within what a texture can hold.
	HostFileBitmap::Limits limits;
	limits.maxTextureSize = Renderer::GetMaxTextureSize();
	const std::string& bytes = value.GetString();
	HostFileBitmap* bitmap = new HostFileBitmap( bytes.data(), bytes.size(), false, limits, "(platform image)" );
	if ( ! bitmap->HasImage() )
	{
		delete bitmap;
		return 0;
	}
	BitmapPaint* paint = BitmapPaint::NewForBitmap( display->GetTextureRegistry(), bitmap, false );
	if ( ! paint ) { return 0; }
	return LuaLibDisplay::PushImage( L, paint, *display, nullptr );
}
