/*
 * Builds the `display` library table and implements its constructors for shapes, lines, images,
 * sprites, groups, containers and snapshots. Open binds the Display to each function as an
 * upvalue, from which the functions here fetch it. A constructor typically takes the pending
 * object factory, reads an optional parent group, checks its arguments, makes the object through
 * the factory or the engine's default class, and passes it to LuaLibDisplay::InsertAndPushObject.
 * Paint and position are mostly applied after that insertion, because it can raise an error.
 */
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Proxies/Rtt_EmitterProxyVTable.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Objects/Rtt_ContainerObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Lua/Library/Rtt_LuaMeshConstructors.h"
#include "Display/Lua/Library/Rtt_LuaLibText.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayServices.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Display/Objects/Rtt_SpriteObject.h"
#include "Display/Objects/Rtt_SpriteSequence.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <cstring>
#include <memory>

namespace Rtt
{

namespace
{

// The addresses of these two arrays are the bases of the constant handles. Their lengths match the
// counts of 6 and 9 that Open passes to SetConstants, so each constant has its own index within
// its array.
const char kStatusBarBase[6] = {};
const char kReferencePointBase[9] = {};

typedef Display::ObjectFactory Factory;

// Upvalue 1 is the light userdata Open binds to each function. A function that calls this must be
// registered with that upvalue, or there is no Display to dereference.
Display&
ToDisplay( lua_State* L )
{
	return *static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
}

// The leading parent group, when argument 1 is a group's proxy; nextArg is where the real
// arguments begin.
GroupObject*
ReadParent( lua_State* L, int& nextArg )
{
	// newCircle( group, 10, 20, 5 ) leaves nextArg at 2, so x is argument 2; without the group it
	// stays 1. Error messages use the same numbering, so the parent counts as an argument in them.
	nextArg = 1;
	return LuaLibDisplay::ReadParent( L, nextArg );
}

// A required number argument of the named function.
float
CheckFloat( lua_State* L, const char* function, int index )
{
	return float( LuaArguments::CheckNumber( L, function, index ) );
}

// Moves the object by the placement rule: (x, y) is its centre, or its top-left corner in
// the legacy compatibility mode.
void
Place( const Display& display, DisplayObject& object, float x, float y, float w, float h )
{
	// In the legacy mode a rectangle 100 wide placed at x = 10 is moved to 10 + 50 = 60, which
	// puts its left edge at 10. Otherwise its centre goes to 10.
	if ( display.GetDefaults().IsV1Compatibility() )
	{
		x += 0.5f * w;
		y += 0.5f * h;
	}
	object.Translate( x, y );
}

// A colour paint of the defaults' fill colour over the registry's default texture.
Paint*
NewDefaultFill( Display& display )
{
	return new Paint( display.GetTextureRegistry().GetDefault(), display.GetDefaults().GetFillColor() );
}

// The shape over path: made by the pending factory taken on entry, when one was set.
ShapeObject*
MakeShape( Display& display, const Factory* factory, TesselatedPath* path )
{
	// A factory may fill in only some of its makers, so the one needed is tested as well as the
	// factory itself.
	if ( factory && factory->shape ) { return factory->shape( display.GetAllocator(), path ); }
	return new ShapeObject( path );
}

ShapeObject*
MakeRect( Display& display, const Factory* factory, float w, float h )
{
	if ( factory && factory->rect ) { return factory->rect( display.GetAllocator(), w, h ); }
	return ImageObject::New( display.GetAllocator(), w, h );
}

// Inserts, pushes and gives the default fill.
int
PushShape( lua_State* L, Display& display, ShapeObject* shape, GroupObject* parent )
{
	// The default fill is created only after the insertion, so an insertion that raises leaves no
	// paint behind. For a null shape the insertion pushes nil, and the answer is still one value.
	LuaLibDisplay::InsertAndPushObject( L, display, shape, parent );
	if ( shape ) { shape->SetFill( NewDefaultFill( display ) ); }
	return 1;
}

int
newCircle( lua_State* L )
{
	Display& display = ToDisplay( L );
	// Taken before the arguments are read, so a call that then raises has already used up the
	// factory. newSprite deliberately waits until its arguments are accepted.
	const Factory* factory = display.TakePendingObjectFactory();
	int arg;
	GroupObject* parent = ReadParent( L, arg );
	const float x = CheckFloat( L, "display.newCircle", arg );
	const float y = CheckFloat( L, "display.newCircle", arg + 1 );
	const float radius = CheckFloat( L, "display.newCircle", arg + 2 );

	ShapeObject* shape = MakeShape( display, factory, TesselatedPath::NewCircle( display.GetAllocator(), radius ) );
	PushShape( L, display, shape, parent );
	// The position is the centre in both modes: Place and its legacy corner offset are not used
	// for circles.
	if ( shape ) { shape->Translate( x, y ); }
	return 1;
}

int
newRect( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int arg;
	GroupObject* parent = ReadParent( L, arg );
	const float x = CheckFloat( L, "display.newRect", arg );
	const float y = CheckFloat( L, "display.newRect", arg + 1 );
	const float w = CheckFloat( L, "display.newRect", arg + 2 );
	const float h = CheckFloat( L, "display.newRect", arg + 3 );

	// The rectangle is made only once the four numbers have been read, since a failed check jumps
	// out of the function and would strand an object made earlier.
	ShapeObject* shape = MakeRect( display, factory, w, h );
	PushShape( L, display, shape, parent );
	if ( shape ) { Place( display, *shape, x, y, w, h ); }
	return 1;
}

int
newRoundedRect( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int arg;
	GroupObject* parent = ReadParent( L, arg );
	const float x = CheckFloat( L, "display.newRoundedRect", arg );
	const float y = CheckFloat( L, "display.newRoundedRect", arg + 1 );
	const float w = CheckFloat( L, "display.newRoundedRect", arg + 2 );
	const float h = CheckFloat( L, "display.newRoundedRect", arg + 3 );
	const float radius = CheckFloat( L, "display.newRoundedRect", arg + 4 );

	// As in newRect, the path is allocated after the last check that can raise.
	ShapeObject* shape = MakeShape( display, factory, TesselatedPath::NewRoundedRect( display.GetAllocator(), w, h, radius ) );
	PushShape( L, display, shape, parent );
	if ( shape ) { Place( display, *shape, x, y, w, h ); }
	return 1;
}

int
newLine( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int arg;
	GroupObject* parent = ReadParent( L, arg );
	// Counts the coordinates after the optional parent: newLine( group, 0, 0, 30, 40 ) has a top
	// of 5 and arg 2, so n is 4. With no coordinates n is 0, which passes both tests below and is
	// refused by the first CheckFloat.
	const int n = lua_gettop( L ) - arg + 1;
	if ( n & 1 ) { return luaL_error( L, "ERROR: display.newLine() requires an even number of vertices (got %d)", n ); }
	if ( n == 2 ) { return luaL_error( L, "ERROR: display.newLine() requires at least 4 vertices (got %d)", n ); }

	const float x1 = CheckFloat( L, "display.newLine", arg );
	const float y1 = CheckFloat( L, "display.newLine", arg + 1 );
	// Every coordinate is checked before anything is made, so an error leaks nothing.
	for ( int i = arg + 2; i < arg + n; i++ ) { LuaArguments::CheckNumber( L, "display.newLine", i ); }

	StrokePath* path = new StrokePath( display.GetAllocator() );
	// Points are stored relative to the first one, which becomes the object's position. newLine(
	// 100, 50, 130, 90 ) stores (0, 0) and (30, 40) and later translates the line by (100, 50).
	path->Insert( -1, Vertex2{ 0.0f, 0.0f } );
	for ( int i = arg + 2; i < arg + n; i += 2 )
	{
		path->Insert( -1, Vertex2{ float( lua_tonumber( L, i ) ) - x1, float( lua_tonumber( L, i + 1 ) ) - y1 } );
	}

	LineObject* line = factory && factory->line ? factory->line( display.GetAllocator(), path ) : new LineObject( path );
	LuaLibDisplay::InsertAndPushObject( L, display, line, parent );
	if ( line )
	{
		// Width and stroke paint are set after the insertion, so the paint is not yet allocated if
		// the insertion raises.
		line->SetStrokeWidth( 1.0f );
		line->SetStroke( new Paint( display.GetTextureRegistry().GetDefault(), display.GetDefaults().GetLineColor() ) );
		line->Translate( x1, y1 );
	}
	return 1;
}

// Size from the paint's bitmap, else its texture; inserts and pushes the image object,
// places it when position is given and sets the paint as fill.
int
PushImage( lua_State* L, const Vertex2* position, Paint* paint, Display& display, const Factory* factory,
	GroupObject* parent, const float* size )
{
	float w, h;
	// An explicit size takes precedence: newImageRect passes the size the game asked for and
	// newImage passes that of a sheet frame.
	if ( size )
	{
		w = size[0];
		h = size[1];
	}
	else if ( BitmapSource* bitmap = paint->GetBitmap() )
	{
		w = float( bitmap->Width() );
		h = float( bitmap->Height() );
	}
	else
	{
		const SharedPtr< TextureResource >& texture = paint->GetTextureResource();
		w = texture.NotNull() ? float( texture->GetWidth() ) : 0.0f;
		h = texture.NotNull() ? float( texture->GetHeight() ) : 0.0f;
	}

	// The paint is freed when no object takes it: a failed creation raises past here.
	std::unique_ptr< Paint > owned( paint );
	ShapeObject* shape = MakeRect( display, factory, w, h );
	if ( ! shape )
	{
		// Leaving here with the paint still owned deletes it, and the nil tells
		// LuaLibDisplay::PushImage that nothing was made.
		lua_pushnil( L );
		return 1;
	}
	LuaLibDisplay::InsertAndPushObject( L, display, shape, parent );
	// A null position leaves the object where it was created, while (0, 0) still goes through the
	// placement rule: in the legacy mode a 100 by 60 image is then moved by (50, 30).
	if ( position ) { Place( display, *shape, position->x, position->y, w, h ); }
	// From here the shape has the paint, so the local owner must let go of it to avoid a second
	// delete.
	shape->SetFill( owned.release() );
	shape->SetTypeName( "ImageObject" );
	return 1;
}

// Reads the optional base-directory constant at arg (consumed when present).
int
ReadBaseDirectory( lua_State* L, int& arg )
{
	// Stays 0 when the argument is not a light userdata; arg then does not move, and the same
	// argument is read as the next parameter.
	int baseDir = 0;
	if ( LuaDirectoryArgument::Read( L, arg, baseDir ) ) { ++arg; }
	return baseDir;
}

// The image sheet at arg (an argument error for any other userdata); the userdata holds
// a pointer to the sheet's reference.
ImageSheet::Reference*
CheckImageSheet( lua_State* L, const char* function, int arg )
{
	ImageSheet::Reference* sheet = ImageSheet::ToImageSheet( L, arg );
	if ( ! sheet )
	{
		LuaArguments::Error( L, function, arg, lua_pushfstring( L, "ImageSheet expected, got %s", luaL_typename( L, arg ) ) );
	}
	return sheet;
}

void
WarnInvalidBitmap( lua_State* L, Paint* paint, const char* filename )
{
	// Only a bitmap that exists and holds no bytes is reported. The paint is kept, and the caller
	// goes on to make the object.
	BitmapSource* bitmap = paint->GetBitmap();
	if ( bitmap && 0 == bitmap->SizeInBytes() )
	{
		LumoraLuaWarning( L, "file '%s' does not contain a valid image", filename );
	}
}

// Accepts a file name, then optionally a base directory, x and y, and a full-resolution flag; or
// an image sheet, a frame index and optionally x and y. Optional arguments of the file form are
// recognised by type, so arg advances only past those present.
int
newImage( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int arg;
	GroupObject* parent = ReadParent( L, arg );

	const int type = lua_type( L, arg );
	if ( LUA_TSTRING == type || LUA_TNUMBER == type )
	{
		const char* filename = lua_tostring( L, arg++ );
		const int baseDir = ReadBaseDirectory( L, arg );
		Vertex2 position = { 0.0f, 0.0f };
		// Both coordinates are needed. In newImage( "a.png", 10, true ) the lone 10 is not
		// consumed, so the flag test below looks at the 10 and the image is not loaded at full
		// resolution.
		if ( lua_isnumber( L, arg ) && lua_isnumber( L, arg + 1 ) )
		{
			position.x = float( lua_tonumber( L, arg ) );
			position.y = float( lua_tonumber( L, arg + 1 ) );
			arg += 2;
		}
		const bool fullResolution = lua_isboolean( L, arg ) && lua_toboolean( L, arg );
		bool isMask = false;
		BitmapPaint* paint = BitmapPaint::NewBitmap( L, display.GetTextureRegistry(), filename, baseDir, fullResolution ? 2 : 0, &isMask );
		if ( isMask ) { LumoraLuaWarning( L, BitmapPaint::kMaskAsPictureWarning, filename ); }
		// No values are returned when the paint could not be made, so an assignment in Lua
		// receives nil.
		if ( ! paint ) { return 0; }
		WarnInvalidBitmap( L, paint, filename );
		return PushImage( L, &position, paint, display, factory, parent, nullptr );
	}
	if ( LUA_TUSERDATA == type )
	{
		ImageSheet::Reference* sheet = CheckImageSheet( L, "display.newImage", arg );
		if ( ! sheet || sheet->IsNull() ) { return 0; }
		// A missing or non-numeric index reads as 0, which the next test turns into frame 1 with a
		// warning.
		S32 frameIndex = Rtt_ToInt32( lua_tonumber( L, arg + 1 ) );
		if ( frameIndex < 1 )
		{
			LumoraLuaWarning( L, "display.newImage( imageGroup, frameIndex ) given an invalid frameIndex (%d). Defaulting to 1", (int)frameIndex );
			frameIndex = 1;
		}
		Vertex2 position = { 0.0f, 0.0f };
		if ( lua_isnumber( L, arg + 2 ) && lua_isnumber( L, arg + 3 ) )
		{
			position.x = float( lua_tonumber( L, arg + 2 ) );
			position.y = float( lua_tonumber( L, arg + 3 ) );
		}
		// The upper end is clamped too: index 20 on a sheet of 12 frames becomes 12. The warning
		// comes first so that it shows the index the game passed.
		if ( frameIndex > ( *sheet )->GetNumFrames() )
		{
			LumoraLuaWarning( L, "display.newImage( imageGroup, frameIndex ) given an invalid frameIndex (%d). Defaulting to max frame", (int)frameIndex );
			frameIndex = ( *sheet )->GetNumFrames();
		}
		// Lua counts frames from 1 and the sheet from 0, so index 12 reads frame 11.
		const ImageSheetFrame* frame = ( *sheet )->GetFrame( frameIndex - 1 );
		ImageSheetPaint* paint = frame ? ImageSheetPaint::New( *sheet, frameIndex - 1 ) : nullptr;
		if ( ! paint ) { return 0; }
		// The frame's own size is passed on because PushImage would otherwise measure the paint's
		// bitmap or texture.
		const float size[2] = { float( frame->GetWidth() ), float( frame->GetHeight() ) };
		return PushImage( L, &position, paint, display, factory, parent, size );
	}
	LumoraLuaError( L, "display.newImage() bad argument #%d: filename or image sheet expected, but got %s",
		arg, lua_typename( L, type ) );
	return 0;
}

// Reads width and height at arg; false after the error message when one is not a number.
bool
ReadImageRectSize( lua_State* L, int arg, float size[2] )
{
	for ( int i = 0; i < 2; i++ )
	{
		// The type itself is tested, so a numeric string such as "100" is refused here although
		// CheckFloat would take it. A missing argument is refused as well.
		if ( LUA_TNUMBER != lua_type( L, arg + i ) )
		{
			LumoraLuaError( L, "display.newImageRect() bad argument #%d: %s expected, but got %s",
				arg + i, i ? "height" : "width", luaL_typename( L, arg + i ) );
			return false;
		}
		size[i] = float( lua_tonumber( L, arg + i ) );
	}
	return true;
}

// Takes the same two kinds of source as newImage, but width and height are required and no
// position is read, so a null position goes to PushImage. The given size replaces that of the
// bitmap or frame.
int
newImageRect( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int arg;
	GroupObject* parent = ReadParent( L, arg );

	const int type = lua_type( L, arg );
	float size[2];
	if ( LUA_TSTRING == type || LUA_TNUMBER == type )
	{
		const char* filename = lua_tostring( L, arg++ );
		const int baseDir = ReadBaseDirectory( L, arg );
		// The size is checked before the bitmap is loaded, so a bad size leaves no paint to free.
		if ( ! ReadImageRectSize( L, arg, size ) ) { return 0; }
		bool isMask = false;
		BitmapPaint* paint = BitmapPaint::NewBitmap( L, display.GetTextureRegistry(), filename, baseDir, 10, &isMask );
		if ( isMask ) { LumoraLuaWarning( L, BitmapPaint::kMaskAsPictureWarning, filename ); }
		if ( ! paint ) { return 0; }
		WarnInvalidBitmap( L, paint, filename );
		return PushImage( L, nullptr, paint, display, factory, parent, size );
	}
	if ( LUA_TUSERDATA == type )
	{
		ImageSheet::Reference* sheet = CheckImageSheet( L, "display.newImageRect", arg );
		if ( ! sheet || sheet->IsNull() ) { return 0; }
		S32 frameIndex = Rtt_ToInt32( lua_tonumber( L, arg + 1 ) );
		// Width and height follow the frame index, hence arg + 2: in newImageRect( sheet, 3, 64,
		// 32 ) they are arguments 3 and 4.
		if ( ! ReadImageRectSize( L, arg + 2, size ) ) { return 0; }
		if ( frameIndex < 1 )
		{
			LumoraLuaWarning( L, "display.newImage( imageGroup, frameIndex ) given an invalid frameIndex (%d). Defaulting to 1", (int)frameIndex );
			frameIndex = 1;
		}
		// Only the lower end of the index was corrected, unlike in newImage; when no paint comes
		// back the call returns nothing.
		ImageSheetPaint* paint = ImageSheetPaint::New( *sheet, frameIndex - 1 );
		if ( ! paint ) { return 0; }
		return PushImage( L, nullptr, paint, display, factory, parent, size );
	}
	LumoraLuaError( L, "display.newImageRect() bad argument #%d: filename or image sheet expected, but got %s",
		arg, lua_typename( L, type ) );
	return 0;
}

int
newSprite( lua_State* L )
{
	Display& display = ToDisplay( L );
	int arg;
	GroupObject* parent = ReadParent( L, arg );

	// Anything but a sheet is logged and answers nothing: the game goes on.
	ImageSheet::Reference* sheet = ImageSheet::ToImageSheet( L, arg );
	if ( ! sheet || sheet->IsNull() )
	{
		LumoraLuaError( L, "display.newSprite() requires argument #%d to be an imageSheet", arg );
		return 0;
	}
	if ( ! lua_istable( L, arg + 1 ) )
	{
		LumoraLuaError( L, "display.newSprite() requires argument #%d to a table containing sequence data", arg + 1 );
		return 0;
	}
	// The first frame gives the sprite its initial size. A sheet without one leaves sprite null,
	// which ends in the error message below.
	const ImageSheetFrame* first = ( *sheet )->GetFrame( 0 );
	// Taken only once the arguments were accepted: a rejected call leaves it to the
	// caller that set it.
	const Factory* factory = display.TakePendingObjectFactory();
	SpriteObject* sprite = nullptr;
	if ( first )
	{
		RectTesselatedPath* path = RectTesselatedPath::NewRect( display.GetAllocator(), float( first->GetWidth() ),
			float( first->GetHeight() ) );
		sprite = factory && factory->sprite ? factory->sprite( display.GetAllocator(), path, *sheet, display.GetSpritePlayer() )
			: new SpriteObject( path, *sheet, display.GetSpritePlayer() );
	}
	if ( ! sprite )
	{
		LumoraLuaError( L, "display.newSprite() failed. Returning 'nil'" );
		return 0;
	}

	LuaLibDisplay::InsertAndPushObject( L, display, sprite, parent );
	sprite->Initialize( display.GetAllocator() );

	// This absolute index still finds the sequence table although the insertion has pushed the
	// proxy table on top of the stack.
	const int sequences = arg + 1;
	const int count = (int)lua_objlen( L, sequences );
	// A table with no array part is itself the single sequence, as in { name = "run", start = 1,
	// count = 8 }. An array such as { { ... }, { ... } } has length 2 and adds one sequence for
	// each element.
	if ( 0 == count )
	{
		sprite->AddSequence( SpriteSequence::Create( display.GetAllocator(), L, sequences ) );
	}
	for ( int i = 1; i <= count; i++ )
	{
		lua_rawgeti( L, sequences, i );
		sprite->AddSequence( SpriteSequence::Create( display.GetAllocator(), L, -1 ) );
		// Popping each element brings the sprite's proxy table back to the top, where the final
		// return expects it.
		lua_pop( L, 1 );
	}
	return 1;
}

// Null for a plain table, for a value of another type, and for a proxy whose object is not a
// display object.
DisplayObject*
ToDisplayObject( lua_State* L, int index )
{
	if ( ! lua_istable( L, index ) || ! LuaProxy::IsProxy( L, index ) ) { return nullptr; }
	return dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, index ) );
}

// With display objects as arguments, the new group takes the first one's place: it joins that
// object's parent and origin, and the arguments that share the parent move into it. Arguments that
// cannot be moved give a warning and stay where they are.
int
newGroup( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	GroupObject* group = factory && factory->group ? factory->group( display.GetAllocator(), nullptr )
		: new GroupObject( display.GetAllocator(), nullptr );

	DisplayObject* first = ToDisplayObject( L, 1 );
	if ( ! first )
	{
		// No arguments, or a first argument that is no display object: an empty group.
		return LuaLibDisplay::InsertAndPushObject( L, display, group, nullptr );
	}

	// A render-target root counts as having no parent here, and InsertAndPushObject takes the null
	// to mean the current stage.
	GroupObject* parent = first->IsRenderTargetRoot() ? nullptr : first->GetParent();
	// The origin is read before anything moves. With objects at (50, 20) and (80, 60), the
	// children are shifted to (0, 0) and (30, 40) and the group is translated by (50, 20), so each
	// keeps its place.
	const float x0 = first->GetGeometricProperty( DisplayObject::kOriginX );
	const float y0 = first->GetGeometricProperty( DisplayObject::kOriginY );
	LuaLibDisplay::InsertAndPushObject( L, display, group, parent );
	const int top = lua_gettop( L ) - 1; // the group's table is on top
	for ( int i = 1; i <= top; i++ )
	{
		DisplayObject* child = ToDisplayObject( L, i );
		// Compared with the parent remembered above, because the first object's own parent changes
		// as soon as it is moved. An ordinary object passed twice fails this test the second time,
		// having the group as parent by then, so it is not shifted twice.
		const bool sameParent = child && ( child->IsRenderTargetRoot() ? nullptr == parent : child->GetParent() == parent );
		if ( sameParent && child != group )
		{
			// Insertion can fail on depth, since a child may bring a deep tree of its own. The
			// child is shifted only on success; otherwise it would jump within its old parent.
			if ( group->Insert( -1, child, false ) )
			{
				child->Translate( -x0, -y0 );
			}
			else
			{
				LumoraLuaWarning( L, "display.newGroup() argument #%d not added to group because it would be nested more than %d levels deep", i, (int)GroupObject::kMaxDepth );
			}
		}
		else
		{
			LumoraLuaWarning( L, "display.newGroup() argument #%d not added to group because its parent differs from the first argument's original parent", i );
		}
	}
	group->Translate( x0, y0 );
	return 1;
}

// [parent,] width, height: a container clipping its children to that rectangle, left at (0, 0).
int
NewContainerWithWarning( lua_State* L, bool warnInV1 )
{
	// Shared by both container functions: warnInV1 selects the function name used in errors and
	// whether the compatibility warning is given. The container is made in either case.
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int nextArg = 1;
	GroupObject* parent = ReadParent( L, nextArg );
	const float width = CheckFloat( L, warnInV1 ? "display.newContainer" : "display._newContainer", nextArg );
	const float height = CheckFloat( L, warnInV1 ? "display.newContainer" : "display._newContainer", nextArg + 1 );
	if ( warnInV1 && display.GetDefaults().IsV1Compatibility() )
	{
		LumoraLuaWarning( L, "display.newContainer() is only supported in graphics 2.0. Your mileage may vary in graphicsCompatibility 1.0 mode" );
	}
	ContainerObject* container = factory && factory->container
		? factory->container( display.GetAllocator(), nullptr, width, height )
		: new ContainerObject( display.GetAllocator(), nullptr, width, height );
	// The clip mask is set up before the container is inserted. A null container skips this and
	// comes back to Lua as nil.
	if ( container ) { container->InitializeClipMask( display ); }
	return LuaLibDisplay::InsertAndPushObject( L, display, container, parent );
}

int
newContainer( lua_State* L )
{
	return NewContainerWithWarning( L, true );
}

int
_newContainer( lua_State* L )
{
	return NewContainerWithWarning( L, false );
}

// [parent,] width, height: a snapshot rendering its group into its fill, left at (0, 0).
int
newSnapshot( lua_State* L )
{
	Display& display = ToDisplay( L );
	const Factory* factory = display.TakePendingObjectFactory();
	int nextArg = 1;
	GroupObject* parent = ReadParent( L, nextArg );
	const float width = CheckFloat( L, "display.newSnapshot", nextArg );
	const float height = CheckFloat( L, "display.newSnapshot", nextArg + 1 );
	SnapshotObject* snapshot = factory && factory->snapshot ? factory->snapshot( display.GetAllocator(), display, width, height )
		: SnapshotObject::New( display, width, height );
	// Only a warning: the snapshot has already been made and is still returned in the
	// compatibility mode.
	if ( display.GetDefaults().IsV1Compatibility() )
	{
		LumoraLuaWarning( L, "display.newSnapshot() is only supported in graphics 2.0. Your mileage may vary in graphicsCompatibility 1.0 mode" );
	}
	// The texture is prepared before the insertion; a null snapshot passes on and gives nil.
	if ( snapshot ) { snapshot->InitializeTexture( L ); }
	return LuaLibDisplay::InsertAndPushObject( L, display, snapshot, parent );
}

int
getCurrentStage( lua_State* L )
{
	Display& display = ToDisplay( L );
	StageObject& stage = display.GetStage();
	// The stage's proxy is made on demand, so a stage that already has one keeps it and its table
	// is pushed again.
	if ( ! stage.GetProxy() ) { stage.InitProxy( L ); }
	if ( LuaProxy* proxy = stage.GetProxy() ) { proxy->PushTable( L ); } else { lua_pushnil( L ); }
	return 1;
}

// Open walks this list to fill the library and also passes it to MakeConstructorTable, so an entry
// added here reaches both. The null entry ends the walk and must stay last.
const luaL_Reg kFunctions[] =
{
	{ "newCircle", newCircle },
	{ "newRect", newRect },
	{ "newRoundedRect", newRoundedRect },
	{ "newLine", newLine },
	{ "newImage", newImage },
	{ "newImageRect", newImageRect },
	{ "newGroup", newGroup },
	{ "getCurrentStage", getCurrentStage },
	{ "newPolygon", &LuaMeshConstructors::NewPolygon },
	{ "newMesh", &LuaMeshConstructors::NewMesh },
	{ "newText", LuaLibText::newText },
	{ "newEmbossedText", LuaLibText::newEmbossedText },
	{ "newSprite", newSprite },
	{ "newEmitter", EmitterProxyVTable::NewEmitter },
	{ "newContainer", newContainer },
	{ "_newContainer", _newContainer },
	{ "newSnapshot", newSnapshot },
	{ nullptr, nullptr }
};

// Expects the target table on top of the stack and leaves it there. Each name receives the handle
// of its own position in the list.
void
SetConstants( lua_State* L, const char* const* names, int count, const void* base )
{
	for ( int i = 0; i < count; i++ )
	{
		lua_pushlightuserdata( L, Lua::ConstantHandle( base, i ) );
		lua_setfield( L, -2, names[i] );
	}
}

} // anonymous namespace

int
LuaLibDisplay::PushImage( lua_State* L, Paint* paint, Display& display, GroupObject* parent )
{
	if ( ! paint ) { return 0; }
	const int top = lua_gettop( L );
	// The qualifier selects the helper above rather than this member function. With a null
	// factory, a pending one is neither used nor taken.
	Rtt::PushImage( L, nullptr, paint, display, nullptr, parent, nullptr ); // a plain engine image
	if ( lua_isnil( L, -1 ) )
	{
		// The helper reports failure with a nil, which is removed here because this function
		// promises to push nothing when it answers 0.
		lua_settop( L, top );
		return 0;
	}
	return 1;
}

// Gives other code the same base address that Open builds the status-bar handles from.
const void*
LuaLibDisplayConstructors::StatusBarBase()
{
	return kStatusBarBase;
}

const void*
LuaLibDisplayConstructors::ReferencePointBase()
{
	return kReferencePointBase;
}

int
LuaLibDisplayConstructors::Open( lua_State* L, Display& display )
{
	lua_newtable( L );
	for ( const luaL_Reg* f = kFunctions; f->name; f++ )
	{
		// A raw pointer is bound, which Lua does not keep alive: the Display must exist for as
		// long as these functions can be called.
		lua_pushlightuserdata( L, &display );
		lua_pushcclosure( L, f->func, 1 );
		lua_setfield( L, -2, f->name );
	}
	// The library table has to be on top of the stack again after this call and the next, because
	// SetConstants writes to whatever is there.
	LuaLibDisplayServices::Register( L, display );
	display.MakeConstructorTable( L, kFunctions );

	// The order is part of the meaning, since a name's position becomes its handle's index:
	// "TopLeftReferencePoint" has index 1. Moving a name changes its constant.
	static const char* const kStatusBars[] = { "HiddenStatusBar", "DefaultStatusBar", "TranslucentStatusBar",
		"DarkStatusBar", "LightTransparentStatusBar", "DarkTransparentStatusBar" };
	static const char* const kReferencePoints[] = { "CenterReferencePoint", "TopLeftReferencePoint",
		"TopCenterReferencePoint", "TopRightReferencePoint", "CenterRightReferencePoint", "BottomRightReferencePoint",
		"BottomCenterReferencePoint", "BottomLeftReferencePoint", "CenterLeftReferencePoint" };
	SetConstants( L, kStatusBars, 6, kStatusBarBase );
	SetConstants( L, kReferencePoints, 9, kReferencePointBase );

	// The metatable's __index runs only for keys absent from the library table, so functions and
	// constants are found directly and other reads go to ValueForKey, with the Display again as
	// upvalue 1.
	lua_newtable( L );
	lua_pushlightuserdata( L, &display );
	lua_pushcclosure( L, LuaLibDisplayServices::ValueForKey, 1 );
	lua_setfield( L, -2, "__index" );
	lua_setmetatable( L, -2 );

	// Setting the global pops one reference, so the table is duplicated first and the other copy
	// is returned to the caller.
	lua_pushvalue( L, -1 );
	lua_setglobal( L, "display" );
	return 1;
}

} // namespace Rtt
