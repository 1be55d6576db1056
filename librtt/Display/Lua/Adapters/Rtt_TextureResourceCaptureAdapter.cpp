/*
 * Gives Lua the sizes of a capture texture and the method that places a capture object in the
 * scene. CaptureOf checks the kind before the resource is treated as a capture; other keys, and
 * resources that are not captures, go to the base adapter. The method reads its arguments, makes
 * the object, inserts it and then moves it into place, leaving it as the Lua result.
 */
#include "Display/Lua/Adapters/Rtt_TextureResourceCaptureAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Objects/Rtt_ScreenCaptureObject.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_TextureResourceCapture.h"
#include "Lua/Rtt_Lua.h"

#include "Display/Lua/Library/Rtt_LuaArguments.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "width", "height", "pixelWidth", "pixelHeight", "newCaptureEvent" };
// Positions in kKeys; both lists must keep the same order.
enum { kWidth = 0, kHeight, kPixelWidth, kPixelHeight, kNewCaptureEvent };

TextureResourceCapture*
CaptureOf( TextureResource* resource )
{
	// The kind is tested first because static_cast checks nothing at run time.
	return resource && TextureResource::kCapture == resource->GetKind()
		? static_cast< TextureResourceCapture* >( resource ) : nullptr;
}

} // namespace

const TextureResourceCaptureAdapter&
TextureResourceCaptureAdapter::Constant()
{
	static const TextureResourceCaptureAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
TextureResourceCaptureAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

int
TextureResourceCaptureAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const TextureResourceCapture* capture = CaptureOf( ResourceOf( proxy ) );
	if ( ! capture ) { return TextureResourceAdapter::ValueForKey( proxy, L, key ); }
	switch ( TextureResourceCaptureAdapter::GetHash( L ).Lookup( key ) )
	{
		case kWidth: lua_pushnumber( L, capture->GetContentWidth() ); return 1;
		case kHeight: lua_pushnumber( L, capture->GetContentHeight() ); return 1;
		case kPixelWidth: lua_pushinteger( L, capture->GetPixelWidth() ); return 1;
		case kPixelHeight: lua_pushinteger( L, capture->GetPixelHeight() ); return 1;
		case kNewCaptureEvent: Lua::PushCachedCFunction( L, &NewCaptureEvent ); return 1;
		default: break;
	}
	return TextureResourceAdapter::ValueForKey( proxy, L, key );
}

// texture:newCaptureEvent( [parent,] x, y ): an invisible object at (x, y) (in the current
// stage without parent) that copies the screen under it into the texture each frame it is
// drawn. Missing coordinates raise an argument error.
int
TextureResourceCaptureAdapter::NewCaptureEvent( lua_State* L )
{
	TextureResourceCapture* capture = CaptureOf( ResourceAt< TextureResourceCaptureAdapter >( L, 1, "TextureResourceCapture" ) );
	if ( ! capture ) { return 0; }
	Display& display = capture->GetDisplay();
	int nextArg = 2;
	// The parent is optional, so the index of x depends on it: 2 without a parent, 3 with one.
	GroupObject* parent = LuaLibDisplay::ReadParent( L, nextArg );
	// Both coordinates are checked before the object is made, so an argument error leaves no
	// object behind.
	float x = (float)LuaArguments::CheckNumber( L, "texture:newCaptureEvent", nextArg );
	float y = (float)LuaArguments::CheckNumber( L, "texture:newCaptureEvent", nextArg + 1 );

	ScreenCaptureObject* object = ScreenCaptureObject::New( display, *capture );
	LuaLibDisplay::InsertAndPushObject( L, display, object, parent );
	if ( display.GetDefaults().IsV1Compatibility() )
	{
		// In V1 compatibility mode the position is shifted by 5 on both axes: (100, 200) becomes
		// (105, 205).
		x += 5.0f;
		y += 5.0f;
	}
	object->Translate( x, y );
	// The one result is the object left on the stack by InsertAndPushObject.
	return 1;
}

} // namespace Rtt
