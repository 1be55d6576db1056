/*
 * Gives scripts the display library's service functions (defaults, status bar, captures, colour
 * sampling, statistics, profiling) and its computed properties. Register turns the kFunctions rows
 * into closures that carry the Display as their first upvalue, and the functions fetch it back
 * through ToDisplay, so nothing here is held in a global. Defaults are table driven: a key is
 * looked up in small arrays of member pointers, which getDefault and setDefault share. Captures
 * read their arguments, ask the Display for a paint, then either hand it to a new image on the
 * stage or write its bitmap to a file and delete it. ValueForKey maps a property name to an index
 * by a perfect hash and computes the value at each read.
 */
#include "Display/Lua/Library/Rtt_LuaLibDisplayServices.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_Rect.h"
#include "Core/Rtt_String.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Events/Rtt_ResultEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaResource.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Profiling/Rtt_Profiling.h"
#include "Profiling/Rtt_ProfilingSum.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_RenderTypes.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_TimeTransform.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace Rtt
{

namespace
{

// Works only while a closure made with the Display as upvalue 1 is running, since the upvalue
// index refers to the running C function. The pointer is dereferenced without a test, so a
// function registered by another route must supply the same upvalue.
Display&
ToDisplay( lua_State* L )
{
	return *static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
}

// Takes a const Display yet gives a mutable platform, so functions that only read the display can
// still call the platform through it.
MPlatform&
PlatformOf( const Display& display )
{
	return display.GetRuntime().Platform();
}

// ----------------------------------------------------------------------------
// Defaults
// ----------------------------------------------------------------------------

struct ColorKey
{
	// Compared byte for byte by Find, so case matters.
	const char* name;
	// Member pointers are applied to the defaults object of the display at hand, as in (
	// defaults.*e->get )(), so the tables hold no state and serve any display.
	U32 ( DisplayDefaultValues::*get )() const;
	void ( DisplayDefaultValues::*set )( U32 );
};

// The order matters: setDefault recognises the background by its position, index 3, to redraw the
// display. A row inserted before it would move that redraw to another colour.
const ColorKey kColorKeys[] =
{
	{ "fillColor", &DisplayDefaultValues::GetFillColor, &DisplayDefaultValues::SetFillColor },
	{ "strokeColor", &DisplayDefaultValues::GetStrokeColor, &DisplayDefaultValues::SetStrokeColor },
	{ "lineColor", &DisplayDefaultValues::GetLineColor, &DisplayDefaultValues::SetLineColor },
	{ "background", &DisplayDefaultValues::GetClearColor, &DisplayDefaultValues::SetClearColor },
};

// Filters and wrap modes are both stored as a U8, so one row type serves both; isWrap picks which
// pair of RenderTypes string conversions getDefault and setDefault use.
struct ByteKey
{
	const char* name;
	U8 ( DisplayDefaultValues::*get )() const;
	void ( DisplayDefaultValues::*set )( U8 );
	bool isWrap; // a texture wrap mode; otherwise a texture filter
};

const ByteKey kTextureKeys[] =
{
	{ "magTextureFilter", &DisplayDefaultValues::GetMagTextureFilter, &DisplayDefaultValues::SetMagTextureFilter, false },
	{ "minTextureFilter", &DisplayDefaultValues::GetMinTextureFilter, &DisplayDefaultValues::SetMinTextureFilter, false },
	{ "textureWrapX", &DisplayDefaultValues::GetTextureWrapX, &DisplayDefaultValues::SetTextureWrapX, true },
	{ "textureWrapY", &DisplayDefaultValues::GetTextureWrapY, &DisplayDefaultValues::SetTextureWrapY, true },
};

// Serves switches that setDefault stores with Lua truthiness: a missing value or nil counts as
// false, and a number, even 0, counts as true.
struct BoolKey
{
	const char* name;
	bool ( DisplayDefaultValues::*get )() const;
	void ( DisplayDefaultValues::*set )( bool );
	bool readable; // preloadTextures is only written
};

// A new switch needs just a row here: getDefault and setDefault both find it through the table.
const BoolKey kBoolKeys[] =
{
	{ "preloadTextures", &DisplayDefaultValues::ShouldPreloadTextures, &DisplayDefaultValues::SetShouldPreloadTextures, false },
	{ "isNativeTextFieldFontSizeScaled", &DisplayDefaultValues::IsNativeTextFieldFontSizeScaled,
		&DisplayDefaultValues::SetIsNativeTextFieldFontSizeScaled, true },
	{ "isNativeTextBoxFontSizeScaled", &DisplayDefaultValues::IsNativeTextBoxFontSizeScaled,
		&DisplayDefaultValues::SetIsNativeTextBoxFontSizeScaled, true },
	{ "isShaderCompilerVerbose", &DisplayDefaultValues::IsShaderCompilerVerbose,
		&DisplayDefaultValues::SetShaderCompilerVerbose, true },
	{ "isAnchorClamped", &DisplayDefaultValues::IsAnchorClamped, &DisplayDefaultValues::SetAnchorClamped, true },
	{ "isImageSheetSampledInsideFrame", &DisplayDefaultValues::IsImageSheetSampledInsideFrame,
		&DisplayDefaultValues::SetImageSheetSampledInsideFrame, true },
	{ "isImageSheetFrameTrimCorrected", &DisplayDefaultValues::IsImageSheetFrameTrimCorrected,
		&DisplayDefaultValues::SetImageSheetFrameTrimCorrected, true },
	{ "isExternalTextureRetina", &DisplayDefaultValues::IsExternalTextureRetina,
		&DisplayDefaultValues::SetExternalTextureRetina, true },
	{ "skipsCulling", &DisplayDefaultValues::SkipsCulling, &DisplayDefaultValues::SetSkipsCulling, true },
	{ "skipsHitTesting", &DisplayDefaultValues::SkipsHitTesting, &DisplayDefaultValues::SetSkipsHitTesting, true },
	{ "enableDepth", &DisplayDefaultValues::GetEnableDepth, &DisplayDefaultValues::SetEnableDepth, true },
	{ "enableStencil", &DisplayDefaultValues::GetEnableStencil, &DisplayDefaultValues::SetEnableStencil, true },
	{ "addDepthComponent", &DisplayDefaultValues::GetAddDepthComponent, &DisplayDefaultValues::SetAddDepthComponent, true },
	{ "addStencilComponent", &DisplayDefaultValues::GetAddStencilComponent,
		&DisplayDefaultValues::SetAddStencilComponent, true },
};

// The range rule for these values is not in the row: setDefault accepts only 0 to 1 for the whole
// table, so a float default with another range needs its own table.
struct FloatKey
{
	const char* name;
	float ( DisplayDefaultValues::*get )() const;
	void ( DisplayDefaultValues::*set )( float );
};

const FloatKey kDepthKeys[] =
{
	{ "depthClearValue", &DisplayDefaultValues::GetDepthClearValue, &DisplayDefaultValues::SetDepthClearValue },
	{ "depthComponentClearValue", &DisplayDefaultValues::GetDepthComponentClearValue,
		&DisplayDefaultValues::SetDepthComponentClearValue },
};

// Kept apart from FloatKey because these values are converted with Rtt_ToInt32 and stored without
// the 0 to 1 test applied to depth values.
struct IntKey
{
	const char* name;
	S32 ( DisplayDefaultValues::*get )() const;
	void ( DisplayDefaultValues::*set )( S32 );
};

const IntKey kStencilKeys[] =
{
	{ "stencilClearValue", &DisplayDefaultValues::GetStencilClearValue, &DisplayDefaultValues::SetStencilClearValue },
	{ "stencilComponentClearValue", &DisplayDefaultValues::GetStencilComponentClearValue,
		&DisplayDefaultValues::SetStencilComponentClearValue },
};

// Scans linearly and answers a pointer into the table itself, not a copy, which lets setDefault
// compare it with the address of a row. N is deduced from the array, so adding a row needs no
// count to be updated. The key must not be null, as strcmp reads it.
template < typename T, size_t N >
const T*
Find( const T ( &entries )[N], const char* key )
{
	for ( const T& e : entries )
	{
		if ( 0 == strcmp( key, e.name ) ) { return &e; }
	}
	return nullptr;
}

// The position of a name is the value stored in the defaults, so reordering changes the meaning of
// stored mappings. Index 0 is also the fallback for unknown names.
const char* const kEmitterMappings[] = { "legacy", "rescale", "rescaleX", "rescaleY", "rescaleMin", "rescaleMax", "rescaleMean" };

// The camera the camera paint shows.
enum { kBackCamera = 0, kFrontCamera = 1 };

// Answers four results for a colour key and one for other known keys. An unknown key raises a Lua
// error instead of giving nil, so a misspelt key is noticed at once.
int
getDefault( lua_State* L )
{
	const int type = lua_type( L, 1 );
	// LUA_TNONE means that no argument was passed at all. An explicit nil is a different type and
	// takes the next branch, which hands the argument back as the result.
	if ( LUA_TNONE == type ) { return 0; }
	if ( LUA_TSTRING != type && LUA_TNUMBER != type )
	{
		lua_pushvalue( L, 1 );
		return 1;
	}
	// For a number lua_tostring converts the stack slot in place, so the pointer stays valid while
	// the argument is on the stack. The number 5 becomes "5", matches no key and ends in the error
	// below.
	const char* key = lua_tostring( L, 1 );
	const DisplayDefaultValues& defaults = ToDisplay( L ).GetDefaults();

	if ( 0 == strcmp( key, "anchorX" ) ) { lua_pushnumber( L, defaults.GetAnchorX() ); return 1; }
	if ( 0 == strcmp( key, "anchorY" ) ) { lua_pushnumber( L, defaults.GetAnchorY() ); return 1; }
	if ( const ColorKey* e = Find( kColorKeys, key ) )
	{
		// The return count of 4 relies on PushColor leaving four channel values. The compatibility
		// flag is passed here and in setDefault alike, so a colour is read and written under the
		// same convention.
		ColorArguments::PushColor( L, ( defaults.*e->get )(), defaults.IsV1Compatibility() );
		return 4;
	}
	if ( const ByteKey* e = Find( kTextureKeys, key ) )
	{
		const U8 value = ( defaults.*e->get )();
		lua_pushstring( L, e->isWrap ? RenderTypes::StringForTextureWrap( value ) : RenderTypes::StringForTextureFilter( value ) );
		return 1;
	}
	if ( 0 == strcmp( key, "emitterScaling" ) ) { lua_pushstring( L, "legacy" ); return 1; }
	if ( 0 == strcmp( key, "graphicsCompatibility" ) ) { lua_pushinteger( L, defaults.IsV1Compatibility() ? 1 : 2 ); return 1; }
	if ( 0 == strcmp( key, "isByteColorRange" ) ) { lua_pushboolean( L, defaults.IsV1Compatibility() ); return 1; }
	// A key found here but not readable skips the rest of the else chain and falls through to the
	// error at the end, so reading preloadTextures is reported like an unknown key.
	if ( const BoolKey* e = Find( kBoolKeys, key ) )
	{
		if ( e->readable )
		{
			lua_pushboolean( L, ( defaults.*e->get )() );
			return 1;
		}
	}
	else if ( const FloatKey* e = Find( kDepthKeys, key ) )
	{
		lua_pushnumber( L, ( defaults.*e->get )() );
		return 1;
	}
	else if ( const IntKey* e = Find( kStencilKeys, key ) )
	{
		lua_pushinteger( L, ( defaults.*e->get )() );
		return 1;
	}
	else if ( 0 == strcmp( key, "timeTransform" ) )
	{
		const TimeTransform* transform = defaults.GetTimeTransform();
		// Nil covers three cases: no transform, one whose func was cleared by setting "none", and
		// a Push that fails. One result is returned in each of them.
		if ( ! transform || ! transform->func || ! transform->Push( L ) ) { lua_pushnil( L ); }
		return 1;
	}
	// luaL_error does not return; the return statement only satisfies the compiler. The message
	// still points into the key, which the Lua stack keeps alive.
	return luaL_error( L, "ERROR: display.getDefault() given invalid key (%s)", key );
}

// Expects the new value at stack index 2, as setDefault receives it. Other strings and other types
// are ignored without a message.
void
SetTimeTransform( lua_State* L, DisplayDefaultValues& defaults )
{
	if ( LUA_TSTRING == lua_type( L, 2 ) )
	{
		const char* value = lua_tostring( L, 2 );
		if ( 0 == strcmp( value, "none" ) )
		{
			// Clears the function but keeps the transform object, so a later table argument can
			// still give that object a new function.
			if ( TimeTransform* transform = defaults.GetTimeTransform() ) { transform->func = nullptr; }
		}
		else if ( 0 == strcmp( value, "default" ) )
		{
			defaults.SetTimeTransform( nullptr );
		}
	}
	else if ( lua_istable( L, 2 ) )
	{
		const char* func = TimeTransform::FindFunc( L, 2, "display.setDefault()" );
		// A table configures the transform that already exists and never creates one. Without a
		// transform, or when FindFunc names no function, the call changes nothing.
		TimeTransform* transform = defaults.GetTimeTransform();
		if ( func && transform ) { transform->SetFunction( L, 2, "display.setDefault()", func ); }
	}
}

// Unlike getDefault, a first argument that is not really a string, a number included, is ignored
// in silence. A string that matches no key raises an error. The value is read from index 2, and
// for colours from index 2 onwards.
int
setDefault( lua_State* L )
{
	if ( LUA_TSTRING != lua_type( L, 1 ) ) { return 0; }
	const char* key = lua_tostring( L, 1 );
	Display& display = ToDisplay( L );
	DisplayDefaultValues& defaults = display.GetDefaults();

	if ( 0 == strcmp( key, "anchorX" ) || 0 == strcmp( key, "anchorY" ) )
	{
		// A missing or non-numeric value reads as 0. Clamping follows the isAnchorClamped setting
		// at the moment of the call: 1.5 is stored as 1 while it is on and as 1.5 while it is off,
		// so a script that wants anchors outside 0 to 1 must switch it off first.
		float value = (float)lua_tonumber( L, 2 );
		if ( defaults.IsAnchorClamped() ) { value = std::min( std::max( value, 0.0f ), 1.0f ); }
		// Both accepted keys share the six letters "anchor", so the character at index 6 is the X
		// or Y that tells them apart.
		if ( 'X' == key[6] ) { defaults.SetAnchorX( value ); } else { defaults.SetAnchorY( value ); }
	}
	else if ( const ColorKey* e = Find( kColorKeys, key ) )
	{
		( defaults.*e->set )( ColorArguments::ToColor( L, 2, defaults.IsV1Compatibility() ) );
		// The row is identified by address, which works because Find answers a pointer into
		// kColorKeys. Setting the other three colours does not invalidate the display.
		if ( &( kColorKeys[3] ) == e ) { display.Invalidate(); }
	}
	else if ( const ByteKey* e = Find( kTextureKeys, key ) )
	{
		const char* name = lua_tostring( L, 2 );
		( defaults.*e->set )( e->isWrap ? (U8)RenderTypes::TextureWrapForString( name ) : (U8)RenderTypes::TextureFilterForString( name ) );
	}
	else if ( 0 == strcmp( key, "emitterMapping" ) )
	{
		const char* name = lua_tostring( L, 2 );
		// Starts at the fallback, so a missing or unknown name stores 0, the "legacy" entry. The
		// name "rescaleMax", for example, stores 5.
		U8 mapping = 0;
		for ( U8 i = 0; name && i < sizeof( kEmitterMappings ) / sizeof( kEmitterMappings[0] ); i++ )
		{
			if ( 0 == strcmp( name, kEmitterMappings[i] ) ) { mapping = i; }
		}
		defaults.SetEmitterMapping( mapping );
	}
	else if ( const BoolKey* e = Find( kBoolKeys, key ) )
	{
		( defaults.*e->set )( lua_toboolean( L, 2 ) );
	}
	else if ( 0 == strcmp( key, "cameraSource" ) )
	{
		// Any value other than "front", a missing one included, selects the back camera. The
		// choice goes to the texture registry rather than to the defaults, and getDefault has no
		// key that reads it back.
		const char* name = lua_tostring( L, 2 );
		display.GetTextureRegistry().SetVideoSource( ( name && 0 == strcmp( name, "front" ) ) ? kFrontCamera : kBackCamera );
	}
	else if ( 0 == strcmp( key, "timeTransform" ) )
	{
		SetTimeTransform( L, defaults );
	}
	else if ( const FloatKey* e = Find( kDepthKeys, key ) )
	{
		// Compared at full lua_Number precision before narrowing to float. A value outside 0 to 1
		// is dropped, not clamped as anchors are: after 1.5 the former depth value stays in force.
		// NaN fails both comparisons and is dropped too, while a missing value reads as 0 and is
		// stored.
		const lua_Number value = lua_tonumber( L, 2 );
		if ( value >= 0.0 && value <= 1.0 ) { ( defaults.*e->set )( (float)value ); }
	}
	else if ( const IntKey* e = Find( kStencilKeys, key ) )
	{
		( defaults.*e->set )( Rtt_ToInt32( lua_tonumber( L, 2 ) ) );
	}
	else
	{
		return luaL_error( L, "ERROR: display.setDefault() given invalid key (%s)", key );
	}
	return 0;
}

// ----------------------------------------------------------------------------
// Stage, status bar, draw mode, safe area, statistics
// ----------------------------------------------------------------------------

int
collectOrphans( lua_State* L )
{
	ToDisplay( L ).Collect( L );
	return 0;
}

int
setStatusBar( lua_State* L )
{
	if ( lua_islightuserdata( L, 1 ) )
	{
		// Status bar modes reach scripts as light userdata handles built on StatusBarBase, so the
		// pointer must be translated back to an index against that same base before the platform
		// can use it.
		const int mode = Lua::ConstantHandleToIndex( LuaLibDisplayConstructors::StatusBarBase(), lua_touserdata( L, 1 ), 6, 1 );
		PlatformOf( ToDisplay( L ) ).SetStatusBarMode( mode );
	}
	else
	{
		LumoraLuaWarning( L, "display.setStatusBar() parameter is a %s.  Expected a status bar mode", luaL_typename( L, 1 ) );
	}
	return 0;
}

int
setDrawMode( lua_State* L )
{
	const char* name = lua_tostring( L, 1 );
	// Starts at normal drawing, so a call without an argument, or with an unknown name, switches a
	// special mode off again.
	U8 mode = Display::kNormalDraw;
	if ( name )
	{
		if ( 0 == strcmp( name, "forceRender" ) )
		{
			mode = Display::kForceRender;
			LumoraLuaLog( L, "WARNING: [display.setDrawMode()] The 'forceRender' mode is deprecated, as it is no longer "
				"necessary to force updates to time-based shader effects.\n" );
		}
		else if ( 0 == strcmp( name, "wireframe" ) ) { mode = Display::kWireframeDraw; }
		else if ( 0 == strcmp( name, "hybrid" ) ) { mode = Display::kHybridDraw; }
		else if ( 0 == strcmp( name, "debug" ) ) { mode = Display::kDebugDraw; }
	}
	ToDisplay( L ).SetDrawMode( mode );
	return 0;
}

// Answers four numbers in the order top, left, bottom, right. The platform reports pixels;
// multiplying by the content scale turns them into content units, with the Y scale for top and
// bottom and the X scale for left and right. A top inset of 88 pixels at a scale of 0.5 gives 44.
int
getSafeAreaInsets( lua_State* L )
{
	const Display& display = ToDisplay( L );
	float top = 0.0f, left = 0.0f, bottom = 0.0f, right = 0.0f;
	PlatformOf( display ).GetSafeAreaInsetsPixels( top, left, bottom, right );
	lua_pushnumber( L, top * display.ContentScaleY() );
	lua_pushnumber( L, left * display.ContentScaleX() );
	lua_pushnumber( L, bottom * display.ContentScaleY() );
	lua_pushnumber( L, right * display.ContentScaleX() );
	return 4;
}

int
enableStatistics( lua_State* L )
{
	// A display may have no renderer, in which case the request is dropped and not remembered for
	// later.
	if ( Renderer* renderer = ToDisplay( L ).GetRenderer() ) { renderer->SetStatisticsEnabled( lua_toboolean( L, 1 ) ); }
	return 0;
}

// Fills the table the caller passes and returns nothing, so a script can reuse one table for each
// frame. Existing fields with these names are overwritten and other fields are left alone.
int
getStatistics( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) ) { return 0; }
	const Renderer* renderer = ToDisplay( L ).GetRenderer();
	// Stands in when there is no renderer or statistics are off, so the fields are still written
	// and figures from an earlier call do not linger in a reused table.
	const Renderer::Statistics zero;
	const Renderer::Statistics& s = ( renderer && renderer->GetStatisticsEnabled() ) ? renderer->GetFrameStatistics() : zero;
	const struct { const char* name; double value; } numbers[] =
	{
		{ "resourceCreateTime", s.fResourceCreateTime }, { "resourceUpdateTime", s.fResourceUpdateTime },
		{ "resourceDestroyTime", s.fResourceDestroyTime }, { "preparationTime", s.fPreparationTime },
		{ "renderTimeCPU", s.fRenderTimeCPU }, { "renderTimeGPU", s.fRenderTimeGPU },
	};
	// lua_setfield pops the number it stores, so the stack is level after each turn and index 1
	// still means the caller's table.
	for ( const auto& n : numbers )
	{
		lua_pushnumber( L, n.value );
		lua_setfield( L, 1, n.name );
	}
	// Counts are kept apart from the times so that they are pushed as integers rather than as
	// floating-point numbers.
	const struct { const char* name; U32 value; } counts[] =
	{
		{ "drawCallCount", s.fDrawCallCount }, { "triangleCount", s.fTriangleCount }, { "lineCount", s.fLineCount },
		{ "geometryBindCount", s.fGeometryBindCount }, { "programBindCount", s.fProgramBindCount },
		{ "textureBindCount", s.fTextureBindCount },
	};
	for ( const auto& c : counts )
	{
		lua_pushinteger( L, (lua_Integer)c.value );
		lua_setfield( L, 1, c.name );
	}
	return 0;
}

// ----------------------------------------------------------------------------
// Captures
// ----------------------------------------------------------------------------

// The display object behind the proxy table at index; null for anything else.
DisplayObject*
ToObject( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) || ! LuaProxy::IsProxy( L, index ) ) { return nullptr; }
	// A proxy can stand for something other than a display object. The dynamic_cast turns that
	// case into null, so callers have a single result to test.
	return dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, index ) );
}

// The size the image of a capture gets: the bitmap's, else the texture's.
void
CaptureSize( BitmapPaint& paint, float& w, float& h )
{
	// The bitmap is asked first; the texture is the source of the size when the paint holds no
	// bitmap.
	if ( BitmapSource* bitmap = paint.GetBitmap() )
	{
		w = (float)bitmap->Width();
		h = (float)bitmap->Height();
		return;
	}
	const SharedPtr< TextureResource >& texture = paint.GetTextureResource();
	// With neither a bitmap nor a texture the size is 0 by 0, a case PushCaptureImage has to allow
	// for when it divides.
	w = texture.NotNull() ? (float)texture->GetWidth() : 0.0f;
	h = texture.NotNull() ? (float)texture->GetHeight() : 0.0f;
}

// Pushes a new image object in the current stage showing the capture (the paint is taken
// over), scaled by (sx, sy) of its pixel size; with centre, also moved by half the growth
// of that scaling. Answers 1.
int
PushCaptureImage( lua_State* L, Display& display, BitmapPaint* paint, const float region[2], bool centre,
	float dx = 0.0f, float dy = 0.0f )
{
	// Here tw and th are pixels of the capture, while region holds the size the image should cover
	// in content units. The scale below bridges the two.
	float tw, th;
	CaptureSize( *paint, tw, th );
	ImageObject* image = ImageObject::New( display.GetAllocator(), tw, th );
	LuaLibDisplay::InsertAndPushObject( L, display, image, nullptr );
	// Under V1 compatibility the object is first moved by half its unscaled size: a 640 by 480
	// capture moves by (320, 240).
	if ( display.GetDefaults().IsV1Compatibility() ) { image->Translate( 0.5f * tw, 0.5f * th ); }
	image->SetFill( paint );
	image->SetTypeName( "ImageObject" );

	// A 640 pixel wide capture of a region 320 units wide gets a scale of 0.5. A zero size keeps
	// the scale at 1, which avoids a division by zero.
	const float sx = tw > 0.0f ? region[0] / tw : 1.0f;
	const float sy = th > 0.0f ? region[1] / th : 1.0f;
	image->Scale( sx, sy, true );
	// Makes up for scaling after the object was placed. With tw 640 and sx 0.5 the move is 0.5 *
	// (320 - 640) = -160; added to the V1 shift of 320 this leaves 160, half of the final width of
	// 320. The extra offsets dx and dy take effect only when centre is set.
	if ( centre ) { image->Translate( 0.5f * ( sx * tw - tw ) + dx, 0.5f * ( sy * th - th ) + dy ); }
	return 1;
}

// Adds the captured picture (top row first, as image files hold it) to the photo library.
// False when the platform could not add it.
bool
SaveToPhotoLibrary( Display& display, BitmapPaint& paint )
{
	return PlatformOf( display ).AddBitmapToPhotoLibrary( paint.GetBitmap() );
}

// The cropToScreen of an options table: isFullResolution, then captureOffscreenArea,
// the later one winning.
bool
ReadCropToScreen( lua_State* L, int index, bool crop )
{
	// Both keys mean the opposite of cropping, so their value is negated. With isFullResolution
	// true and captureOffscreenArea false, the first sets crop to false and the second sets it
	// back to true.
	static const char* const kKeys[] = { "isFullResolution", "captureOffscreenArea" };
	for ( const char* key : kKeys )
	{
		lua_getfield( L, index, key );
		// Tests for a real boolean, so an absent field, or one of another type, leaves the value
		// found so far instead of counting as false.
		if ( lua_isboolean( L, -1 ) ) { crop = ! lua_toboolean( L, -1 ); }
		lua_pop( L, 1 );
	}
	return crop;
}

// Takes an object and then either a boolean, meaning save to the photo library, or an options
// table. It answers the new image object, or nothing when the argument is not a display object or
// the capture fails.
int
capture( lua_State* L )
{
	if ( lua_isnoneornil( L, 1 ) )
	{
		LumoraLuaWarning( L, "display.capture() first parameter was nil. Expected a display object" );
		return 0;
	}
	DisplayObject* object = ToObject( L, 1 );
	if ( ! object ) { return 0; }

	bool saveToPhotoLibrary = false;
	bool cropToScreen = true;
	if ( lua_isboolean( L, 2 ) ) { saveToPhotoLibrary = lua_toboolean( L, 2 ); }
	else if ( lua_istable( L, 2 ) )
	{
		lua_getfield( L, 2, "saveToPhotoLibrary" );
		saveToPhotoLibrary = lua_toboolean( L, -1 );
		lua_pop( L, 1 );
		cropToScreen = ReadCropToScreen( L, 2, cropToScreen );
	}

	Display& display = ToDisplay( L );
	BitmapPaint* paint = display.Capture( object, nullptr, saveToPhotoLibrary, false, cropToScreen, nullptr, nullptr,
		Display::GetMaxTextureSize() );
	// The display is redrawn before the result is tested, so this happens after a failed capture
	// as well. captureBounds and captureScreen do not redraw.
	display.Invalidate();
	display.Render();
	if ( ! paint )
	{
		LumoraLuaError( L, "display.capture() unable to capture screen. The platform or device might not be supported" );
		return 0;
	}
	if ( saveToPhotoLibrary ) { SaveToPhotoLibrary( display, *paint ); }

	// The region must match what was captured, so the bounds are cut to the screen only when the
	// capture was. An object spanning x from -50 to 100 on a screen starting at 0 gives a width of
	// 100 when cropped and 150 otherwise. An empty intersection counts as 0 by 0.
	Rect bounds = object->GetStageBounds();
	if ( cropToScreen ) { bounds.Intersect( display.GetScreenContentBounds() ); }
	const float region[2] = { bounds.IsEmpty() ? 0.0f : bounds.Width(), bounds.IsEmpty() ? 0.0f : bounds.Height() };
	return PushCaptureImage( L, display, paint, region, display.GetDefaults().IsV1Compatibility() );
}

// ReadBoundsArg raises a Lua error for a bad table, so the code after it can rely on four numbers
// with minimum and maximum in order.
int
captureBounds( lua_State* L )
{
	Rect bounds;
	LuaLibDisplayServices::ReadBoundsArg( L, bounds );
	Display& display = ToDisplay( L );
	// Clipping comes before the capture, so the image covers just the visible part of the
	// requested bounds.
	bounds.Intersect( display.GetScreenContentBounds() );
	const bool saveToPhotoLibrary = lua_toboolean( L, 2 );

	// Bounds that lie wholly off the screen are not passed to Capture at all; they take the same
	// error path as a capture that failed.
	BitmapPaint* paint = bounds.IsEmpty() ? nullptr
		: display.Capture( nullptr, &bounds, saveToPhotoLibrary, false, false, nullptr, nullptr, Display::GetMaxTextureSize() );
	if ( ! paint )
	{
		LumoraLuaError( L, "display.CaptureBounds() unable to capture screen bounds. The platform or device might not be supported" );
		return 0;
	}
	if ( saveToPhotoLibrary ) { SaveToPhotoLibrary( display, *paint ); }
	// The fraction is cut off, not rounded: bounds 100.7 units wide give an image 100 units wide.
	const float region[2] = { (float)(S32)bounds.Width(), (float)(S32)bounds.Height() };
	return PushCaptureImage( L, display, paint, region, true );
}

int
captureScreen( lua_State* L )
{
	Display& display = ToDisplay( L );
	const bool saveToPhotoLibrary = lua_toboolean( L, 1 );
	BitmapPaint* paint = display.Capture( nullptr, nullptr, saveToPhotoLibrary, false, false, nullptr, nullptr,
		Display::GetMaxTextureSize() );
	if ( ! paint )
	{
		LumoraLuaError( L, "display.captureScreen() unable to capture screen. The platform or device might not be supported" );
		return 0;
	}
	// A failed save only produces a warning here; the captured image is still put on the stage and
	// returned.
	if ( saveToPhotoLibrary && ! SaveToPhotoLibrary( display, *paint ) )
	{
		LumoraLuaWarning( L, "display.captureScreen() unable to capture screen" );
	}
	const float sx = display.ContentScaleX(), sy = display.ContentScaleY();
	// Screen pixels times the content scale give the size in content units, so the image covers
	// the whole screen: 1080 pixels at a scale of 0.5 become 540 units.
	const float region[2] = { (float)display.ScreenWidth() * sx, (float)display.ScreenHeight() * sy };
	const bool v1 = display.GetDefaults().IsV1Compatibility();
	S32 ox = 0, oy = 0;
	display.ContentToScreen( ox, oy );
	// The offset takes the image from the content origin to the screen's own corner when the two
	// differ. With ox at 60 pixels and sx at 0.5 the image moves by -30 units. It is applied only
	// under V1 compatibility, because centre is v1.
	return PushCaptureImage( L, display, paint, region, v1, -(float)ox * sx, -(float)oy * sy );
}

// True when the name stays inside its base directory: not absolute, no ".." part.
bool
IsNameInsideDirectory( const char* name )
{
	// The name is then walked part by part between slashes. A part is refused only when it is
	// exactly "..", so "a..b" and "..." pass, while "a/../b" is refused even though it would
	// resolve inside the directory.
	if ( '/' == name[0] ) { return false; }
	for ( const char* p = name; *p; )
	{
		const char* end = p;
		while ( *end && '/' != *end ) { ++end; }
		if ( 2 == end - p && '.' == p[0] && '.' == p[1] ) { return false; }
		// Steps over the slash to the next part, or stays on the terminator, which ends the loop.
		// Empty parts, as in "a//b", are passed over.
		p = *end ? end + 1 : end;
	}
	return true;
}

// Lists the directories that are accepted, so a directory added to MPlatform later counts as not
// writable until it is named here.
bool
IsWritableDirectory( int directory )
{
	switch ( directory )
	{
		case MPlatform::kDocumentsDir:
		case MPlatform::kTmpDir:
		case MPlatform::kCachesDir:
		case MPlatform::kApplicationSupportDir:
			return true;
		default:
			return false;
	}
}

// The base directory at index (a directory handle); the documents directory when absent or
// not writable.
int
ReadSaveDirectory( lua_State* L, int index )
{
	int directory = MPlatform::kDocumentsDir;
	if ( ! LuaDirectoryArgument::Read( L, index, directory ) || ! IsWritableDirectory( directory ) )
	{
		// Assigned again because Read was given the variable to write to and may have left a
		// directory that is not writable in it. The fallback is silent.
		directory = MPlatform::kDocumentsDir;
	}
	return directory;
}

bool
EndsWithPng( const char* name )
{
	// The length test keeps the pointer from landing before the start of a short name. Case is
	// ignored, so "Shot.PNG" counts.
	const size_t n = strlen( name );
	return n >= 4 && 0 == strcasecmp( name + n - 4, ".png" );
}

// Accepts an object with either an options table or a file name and an optional base directory. It
// returns nothing to the script on any path. The name is checked before the capture, so a refused
// name costs no rendering.
int
save( lua_State* L )
{
	if ( lua_isnoneornil( L, 1 ) )
	{
		LumoraLuaWarning( L, "display.save() first parameter was nil. Expected a display object" );
		return 0;
	}
	DisplayObject* object = ToObject( L, 1 );
	if ( ! object ) { return 0; }

	const char* filename = nullptr;
	int directory = MPlatform::kDocumentsDir;
	bool cropToScreen = true;
	bool hasBackground = false;
	U8 background[4] = { 0, 0, 0, 0 };
	float quality = 1.0f;
	if ( lua_istable( L, 2 ) )
	{
		lua_getfield( L, 2, "filename" );
		filename = lua_tostring( L, -1 ); // kept alive by the options table
		lua_pop( L, 1 );
		lua_getfield( L, 2, "baseDir" );
		directory = ReadSaveDirectory( L, -1 );
		lua_pop( L, 1 );
		// Cropping, background and quality can be set only through the options table; the plain
		// form keeps the defaults above.
		cropToScreen = ReadCropToScreen( L, 2, cropToScreen );
		lua_getfield( L, 2, "backgroundColor" );
		if ( lua_istable( L, -1 ) )
		{
			// Starts at 0, so all four channels have a defined value even if ReadColorArgs leaves
			// the colour unset. The index is passed as lua_gettop rather than -1 because it stays
			// correct if values are pushed while the colour is read.
			Color color = 0;
			ColorArguments::ReadColorArgs( L, lua_gettop( L ), color, false );
			memcpy( background, &color, 4 );
			// A separate flag is needed because an all-zero colour is a legitimate request;
			// without the flag it could not be told from no background, for which Capture gets
			// null.
			hasBackground = true;
		}
		lua_pop( L, 1 );
		lua_getfield( L, 2, "jpegQuality" );
		// Clamped to 0 to 1, so 1.4 is used as 1. Without a numeric value the quality stays at 1.
		if ( lua_isnumber( L, -1 ) ) { quality = std::min( std::max( (float)lua_tonumber( L, -1 ), 0.0f ), 1.0f ); }
		lua_pop( L, 1 );
	}
	else
	{
		filename = lua_tostring( L, 2 );
		directory = ReadSaveDirectory( L, 3 );
	}
	if ( ! filename )
	{
		LumoraLuaError( L, "display.save() requires a file name" );
		return 0;
	}
	if ( ! IsNameInsideDirectory( filename ) )
	{
		LumoraLuaWarning( L, "display.save() refused the file name '%s': it leaves its base directory", filename );
		return 0;
	}

	Display& display = ToDisplay( L );
	// The third argument is true here, whereas the other captures set it only when saving to the
	// photo library: this function needs the paint's bitmap for SaveBitmap.
	BitmapPaint* paint = display.Capture( object, nullptr, true, EndsWithPng( filename ), cropToScreen,
		hasBackground ? background : nullptr, nullptr, Display::GetMaxTextureSize() );
	if ( ! paint )
	{
		LumoraLuaError( L, "display.save() unable to capture screen. The platform or device might not be supported" );
		return 0;
	}
	MPlatform& platform = PlatformOf( display );
	String path;
	platform.PathForFile( filename, (MPlatform::Directory)directory, MPlatform::kDefaultPathFlags, path );
	// PathForFile may leave the path unset; then no file is written and the call ends without a
	// message.
	if ( path.GetString() )
	{
		platform.SaveBitmap( paint->GetBitmap(), path.GetString(), quality );
	}
	// No image object takes this paint over, unlike in the other captures, so it is deleted here
	// whether or not a path was found.
	delete paint;
	return 0;
}

// ----------------------------------------------------------------------------
// Colour sampling
// ----------------------------------------------------------------------------

int
colorSample( lua_State* L )
{
	// Missing or non-numeric coordinates read as 0. They are passed on in the event as well, so a
	// listener can tell which point was sampled.
	const float x = (float)lua_tonumber( L, 1 );
	const float y = (float)lua_tonumber( L, 2 );
	if ( ! Lua::IsListener( L, 3, "colorSample" ) )
	{
		return LuaArguments::Error( L, "display.colorSample", 3,
			"ERROR: display.colorSample() requires a function, or an object able to respond to colorSample" );
	}
	LuaContext* context = LuaContext::GetContext( L );
	if ( ! context ) { return 0; }
	// The listener is the caller's argument: on a coroutine's stack when a coroutine calls.
	LuaResource listener( context->GetHandle(), L, 3 );

	Display& display = ToDisplay( L );
	// Cleared first, so the event carries defined values even if the sampling writes nothing.
	U8 color[4] = { 0, 0, 0, 0 };
	display.ColorSample( x, y, color );
	display.Render();
	// The event is dispatched inside this call, after sampling and rendering, so the listener has
	// run by the time colorSample returns to the script. The local listener resource lives until
	// then.
	listener.DispatchEvent( ColorSampleEvent( x, y, color[0], color[1], color[2], color[3] ) );
	return 0;
}

// ----------------------------------------------------------------------------
// Profiling
// ----------------------------------------------------------------------------

int
getSums( lua_State* L )
{
	// GetSums runs first on the caller's stack, then its number is pushed on top, so that number
	// is what the script receives.
	lua_pushinteger( L, ProfilingSum::GetSums( L ) );
	return 1;
}

int
getTimings( lua_State* L )
{
	// The name must be a real string, as the type test keeps numbers from being converted. A
	// missing table, a missing name or an unknown profile all give 0, and GetTimings is then not
	// called.
	const char* name = LUA_TSTRING == lua_type( L, 2 ) ? lua_tostring( L, 2 ) : nullptr;
	const Profile* profile = ( name && lua_istable( L, 1 ) ) ? ToDisplay( L ).GetProfiling().FindProfile( name ) : nullptr;
	lua_pushinteger( L, profile ? profile->GetTimings( L ) : 0 );
	return 1;
}

int
initProfiling( lua_State* )
{
	// The listener dispatch of the start-up chunk opens and closes the profiles itself
	// (_beginProfile, _endProfile): there is nothing further to install.
	return 0;
}

int
allocateProfile( lua_State* L )
{
	const int type = lua_type( L, 1 );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type )
	{
		lua_pushnil( L );
		return 1;
	}
	// The script sees the allocated number plus one: a 0 from AllocateProfile arrives as 1. A
	// numeric name is accepted and used as its string form.
	lua_pushinteger( L, 1 + ToDisplay( L ).GetProfiling().AllocateProfile( lua_tostring( L, 1 ) ) );
	return 1;
}

// Answers a light userdata handle that _addProfileEntry and _endProfile expect back, or nil when
// no profile was opened. Both of those ignore anything but light userdata, so a nil can be passed
// on without a test in the script.
int
beginProfile( lua_State* L )
{
	Profile* profile = nullptr;
	if ( LUA_TNUMBER == lua_type( L, 1 ) )
	{
		profile = ToDisplay( L ).GetProfiling().BeginProfile( Rtt_ToInt32( lua_tonumber( L, 1 ) ) );
	}
	if ( profile ) { lua_pushlightuserdata( L, profile ); } else { lua_pushnil( L ); }
	return 1;
}

int
addProfileEntry( lua_State* L )
{
	if ( ! lua_islightuserdata( L, 1 ) ) { return 0; }
	const int type = lua_type( L, 2 );
	if ( LUA_TTABLE != type && LUA_TFUNCTION != type )
	{
		LumoraLuaError( L, "Profile entry expected to be function or table listener, got %s", lua_typename( L, type ) );
		return 0;
	}
	// Only the innermost open profile takes entries, so a stray pointer is never followed.
	Profile* profile = static_cast< Profile* >( lua_touserdata( L, 1 ) );
	// The entry identifies the listener by its address, with a flag telling a table from a
	// function. An address is not a Lua reference, so the entry does not keep the listener from
	// being collected.
	ToDisplay( L ).GetProfiling().AddEntry( profile, ProfilingEntry( lua_topointer( L, 2 ), LUA_TTABLE == type ) );
	return 0;
}

int
endProfile( lua_State* L )
{
	if ( lua_islightuserdata( L, 1 ) )
	{
		ToDisplay( L ).GetProfiling().EndProfile( static_cast< Profile* >( lua_touserdata( L, 1 ) ) );
	}
	return 0;
}

// Register walks these rows until the null name, so the closing row has to stay last and a new
// function becomes visible to scripts just by adding a row before it.
const luaL_Reg kFunctions[] =
{
	{ "getDefault", getDefault },
	{ "setDefault", setDefault },
	{ "_collectOrphans", collectOrphans },
	{ "setStatusBar", setStatusBar },
	{ "capture", capture },
	{ "captureBounds", captureBounds },
	{ "captureScreen", captureScreen },
	{ "save", save },
	{ "colorSample", colorSample },
	{ "setDrawMode", setDrawMode },
	{ "getSafeAreaInsets", getSafeAreaInsets },
	{ "enableStatistics", enableStatistics },
	{ "getStatistics", getStatistics },
	{ "getSums", getSums },
	{ "getTimings", getTimings },
	{ "_initProfiling", initProfiling },
	{ "_allocateProfile", allocateProfile },
	{ "_beginProfile", beginProfile },
	{ "_addProfileEntry", addProfileEntry },
	{ "_endProfile", endProfile },
	{ nullptr, nullptr }
};

// ----------------------------------------------------------------------------
// Properties
// ----------------------------------------------------------------------------

const char* const kPropertyKeys[] =
{
	"stageWidth", "contentWidth", "stageHeight", "contentHeight", "viewableContentWidth", "viewableContentHeight",
	"statusBarHeight", "fps", "currentStage", "screenOriginX", "screenOriginY", "contentScaleX", "contentScaleY",
	"contentCenterX", "contentCenterY", "imageSuffix", "pixelWidth", "pixelHeight", "actualContentWidth",
	"actualContentHeight", "topStatusBarContentHeight", "bottomStatusBarContentHeight", "safeScreenOriginX",
	"safeScreenOriginY", "safeActualContentWidth", "safeActualContentHeight"
};
// Has to follow kPropertyKeys entry by entry, because the hash answers a position in that array
// and ValueForKey switches on it. "fps" is at position 7 and kFps is 7; a name added to one list
// alone would make later properties answer with each other's values.
enum
{
	kStageWidth = 0, kContentWidth, kStageHeight, kContentHeight, kViewableContentWidth, kViewableContentHeight,
	kStatusBarHeight, kFps, kCurrentStage, kScreenOriginX, kScreenOriginY, kContentScaleX, kContentScaleY,
	kContentCenterX, kContentCenterY, kImageSuffix, kPixelWidth, kPixelHeight, kActualContentWidth,
	kActualContentHeight, kTopStatusBarContentHeight, kBottomStatusBarContentHeight, kSafeScreenOriginX,
	kSafeScreenOriginY, kSafeActualContentWidth, kSafeActualContentHeight
};

} // anonymous namespace

// Expects the library table on top of the stack and leaves it there. With the closure pushed, the
// table sits at -2, and lua_setfield pops the closure again. The closures keep a bare pointer, so
// the display must outlive any script call through them.
void
LuaLibDisplayServices::Register( lua_State* L, Display& display )
{
	for ( const luaL_Reg* f = kFunctions; f->name; f++ )
	{
		lua_pushlightuserdata( L, &display );
		lua_pushcclosure( L, f->func, 1 );
		lua_setfield( L, -2, f->name );
	}
}

// luaL_error leaves the function by itself, so no return follows the failed checks, and out is
// written only once all four entries have been read.
void
LuaLibDisplayServices::ReadBoundsArg( lua_State* L, Rect& out )
{
	if ( lua_isnone( L, 1 ) ) { luaL_error( L, "display.captureBounds() expects a bounds table" ); }
	if ( ! lua_istable( L, 1 ) )
	{
		luaL_error( L, "ERROR: display.captureBounds() given an invalid argument. Was expecting a bounds table but got a %s",
			luaL_typename( L, 1 ) );
	}
	static const char* const kKeys[] = { "xMin", "yMin", "xMax", "yMax" };
	float values[4];
	for ( int i = 0; i < 4; i++ )
	{
		lua_getfield( L, 1, kKeys[i] );
		// Asks for the exact number type, so a numeric string such as "10" is refused, although
		// lua_tonumber would convert it.
		if ( LUA_TNUMBER != lua_type( L, -1 ) )
		{
			luaL_error( L, "ERROR: display.captureBounds() given a bounds table with an invalid or missing '%s' entry", kKeys[i] );
		}
		values[i] = (float)lua_tonumber( L, -1 );
		lua_pop( L, 1 );
	}
	// Corners given in the wrong order are accepted and sorted: xMin 200 with xMax 50 gives a
	// rectangle from 50 to 200.
	out = Rect( std::min( values[0], values[2] ), std::min( values[1], values[3] ), std::max( values[0], values[2] ),
		std::max( values[1], values[3] ) );
}

// Expects the key at index 2, as an index lookup passes it after the table, and the Display as
// upvalue 1. Returning no results tells the caller that the key is not one of these properties.
// Values are computed on each read, so they follow changes to the display.
int
LuaLibDisplayServices::ValueForKey( lua_State* L )
{
	Display* display = static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	const char* key = LUA_TSTRING == lua_type( L, 2 ) ? lua_tostring( L, 2 ) : nullptr;
	if ( ! display || ! key ) { return 0; }

	// Built on the first call and shared by later ones, whichever display they concern, since it
	// depends only on the constant key list.
	static const PerfectKeyHash sHash( nullptr, kPropertyKeys, (U32)( sizeof( kPropertyKeys ) / sizeof( kPropertyKeys[0] ) ) );
	const float sx = display->ContentScaleX(), sy = display->ContentScaleY();
	float top = 0.0f, left = 0.0f, bottom = 0.0f, right = 0.0f;
	double value = 0.0;
	switch ( sHash.Lookup( key ) )
	{
		case kStageWidth:
			LumoraLuaWarning( L, "display.stageWidth has been deprecated. Use display.contentWidth instead" );
			value = display->ContentWidth();
			break;
		case kStageHeight:
			LumoraLuaWarning( L, "display.stageHeight has been deprecated. Use display.contentHeight instead" );
			value = display->ContentHeight();
			break;
		case kContentWidth: value = display->ContentWidth(); break;
		case kContentHeight: value = display->ContentHeight(); break;
		case kViewableContentWidth: value = display->ViewableContentWidth(); break;
		case kViewableContentHeight: value = display->ViewableContentHeight(); break;
		case kStatusBarHeight: value = PlatformOf( *display ).GetStatusBarHeight(); break;
		case kFps: value = display->GetRuntime().GetFPS(); break;
		// PushStage leaves the stage on the stack itself, so this case returns directly instead of
		// going through the number push at the end.
		case kCurrentStage: return display->PushStage( L ) ? 1 : 0;
		// 0 minus the offset, so that no offset reads 0 rather than -0.
		case kScreenOriginX: value = 0.0 - display->ContentOriginX(); break;
		case kScreenOriginY: value = 0.0 - display->ContentOriginY(); break;
		case kContentScaleX: value = sx; break;
		case kContentScaleY: value = sy; break;
		case kContentCenterX: value = 0.5 * display->ContentWidth(); break;
		case kContentCenterY: value = 0.5 * display->ContentHeight(); break;
		case kImageSuffix:
		{
			String suffix;
			display->GetImageSuffix( suffix );
			// A display without a suffix answers nil but still counts as one result, so the key is
			// treated as known.
			if ( suffix.GetString() ) { lua_pushstring( L, suffix.GetString() ); } else { lua_pushnil( L ); }
			return 1;
		}
		case kPixelWidth: value = display->PixelWidth(); break;
		case kPixelHeight: value = display->PixelHeight(); break;
		case kActualContentWidth: value = display->ActualContentWidth(); break;
		case kActualContentHeight: value = display->ActualContentHeight(); break;
		// The platform reports this height in pixels, so it is converted with the vertical content
		// scale; statusBarHeight above is passed on as the platform gives it.
		case kTopStatusBarContentHeight: value = PlatformOf( *display ).GetTopStatusBarHeightPixels() * sy; break;
		case kBottomStatusBarContentHeight: value = PlatformOf( *display ).GetBottomStatusBarHeightPixels() * sy; break;
		// The four safe area properties share one query for the insets, and a second lookup of the
		// same key then picks the formula.
		case kSafeScreenOriginX:
		case kSafeScreenOriginY:
		case kSafeActualContentWidth:
		case kSafeActualContentHeight:
		{
			PlatformOf( *display ).GetSafeAreaInsetsPixels( top, left, bottom, right );
			switch ( sHash.Lookup( key ) )
			{
				// The inset is converted to content units before the content origin is taken off:
				// 88 pixels at a scale of 0.5 with an origin offset of 10 give 44 - 10 = 34.
				case kSafeScreenOriginX: value = left * sx - display->ContentOriginX(); break;
				case kSafeScreenOriginY: value = top * sy - display->ContentOriginY(); break;
				// Both side insets come off the full width: 568 units with 88 pixels on each side
				// at a scale of 0.5 leave 568 - 88 = 480.
				case kSafeActualContentWidth: value = display->ActualContentWidth() - sx * ( left + right ); break;
				// Only the safe height can get here, because the outer case admits four keys and
				// the other three are handled above.
				default: value = display->ActualContentHeight() - sy * ( top + bottom ); break;
			}
			break;
		}
		default:
			return 0;
	}
	// Reached by the cases that end in break; those that push their own result have already
	// returned.
	lua_pushnumber( L, value );
	return 1;
}

} // namespace Rtt
