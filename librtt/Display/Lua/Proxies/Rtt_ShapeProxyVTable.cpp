/*
 * Answers Lua reads and writes on shape and line objects: paints, colours, stroke widths, blend
 * mode, vertex colours and vertex extensions. A key is looked up in the key list of the object's
 * kind and the position found selects the case; a key outside the list goes on to the
 * display-object table. Methods are handed out as plain C functions that find their object again
 * in argument 1. Where a change needs a paint that is missing, helpers make one first.
 */
#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Lua/Library/Rtt_ColorArguments.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Lua/Adapters/Rtt_VertexExtensionAdapter.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paths/Rtt_FillTesselator.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_RenderTypes.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

// Null without a runtime or when its display is of another type, so callers test the result before
// they reach for the texture registry or the defaults.
Display*
DisplayOf( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
}

// A value of another kind gives null, and the methods below then return without an error.
template < typename T >
T*
ToKind( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	return o ? dynamic_cast< T* >( o ) : nullptr;
}

// The low byte of a Lua number's integer (the stroke widths are bytes); the conversion
// saturates first, so NaN and huge values stay defined.
U8
ByteOf( lua_State* L, int index )
{
	lua_Number n = lua_tonumber( L, index );
	// For example 2.7 gives 2, 300 gives 44 and -1 gives 255. Values clipped at either limit end
	// up as 0, because the low byte of 1000000000 is zero.
	lua_Integer i = ( n != n ) ? 0 : ( n < -1.0e9 ? -1000000000 : ( n > 1.0e9 ? 1000000000 : (lua_Integer)n ) );
	return (U8)( i & 0xFF );
}

Paint*
NewPaint( lua_State* L, int index )
{
	Display* display = DisplayOf( L );
	return display ? ColorArguments::LuaNewPaint( L, index, display->GetTextureRegistry() ) : nullptr;
}

Paint*
NewColorPaint( lua_State* L, int index, bool byteMode )
{
	Display* display = DisplayOf( L );
	return display ? ColorArguments::LuaNewColorPaint( L, index, byteMode, display->GetTextureRegistry() ) : nullptr;
}

// The paint of the single value 1 in the object's colour mode: opaque white.
Paint*
NewWhitePaint( lua_State* L, bool byteMode )
{
	int top = lua_gettop( L );
	lua_pushinteger( L, 1 );
	// The pushed 1 sits at top + 1, and that is the index where colour reading starts. The
	// lua_settop that follows drops it along with anything left above it.
	Paint* paint = NewColorPaint( L, top + 1, byteMode );
	lua_settop( L, top );
	return paint;
}

// The paint's userdata (made on first use), or nil without paint.
void
PushPaint( lua_State* L, Paint* paint )
{
	if ( paint ) { LuaUserdataProxy::PushFor( L, *paint, paint->GetAdapter() ); }
	else { lua_pushnil( L ); }
}

// The hash is a function-local static, built the first time control reaches it. The count comes
// from sizeof, so keys must be a real array and not a pointer.
#define RTT_KEY_HASH( name, keys ) \
	static const PerfectKeyHash name( nullptr, keys, (U32)( sizeof( keys ) / sizeof( keys[0] ) ) )

// ----------------------------------------------------------------------------
// Shape
// ----------------------------------------------------------------------------

const char* kShapeValueKeys[] =
{
	"path", "fill", "stroke", "blendMode", "setFillColor", "setStrokeColor", "strokeWidth", "innerstrokeWidth",
	"setFillVertexColor", "fillVertexCount", "setStrokeVertexColor", "strokeVertexCount", "fillExtendedData",
	"strokeExtendedData"
};
// Positions in kShapeValueKeys: "path" is 0 and "strokeExtendedData" is 13. A key added or moved
// there needs the same change here, or the switch runs another key's case.
enum
{
	kShapePath = 0, kShapeFill, kShapeStroke, kShapeBlendMode, kShapeSetFillColor, kShapeSetStrokeColor,
	kShapeStrokeWidth, kShapeInnerStrokeWidth, kShapeSetFillVertexColor, kShapeFillVertexCount,
	kShapeSetStrokeVertexColor, kShapeStrokeVertexCount, kShapeFillExtendedData, kShapeStrokeExtendedData
};

const char* kShapeSetKeys[] =
{
	"fill", "stroke", "blendMode", "strokeWidth", "innerStrokeWidth", "fillExtension", "strokeExtension"
};
// Writes have their own numbering. "blendMode" is 2 here but 3 in the read list, so the two enums
// cannot be exchanged.
enum
{
	kSetShapeFill = 0, kSetShapeStroke, kSetShapeBlendMode, kSetShapeStrokeWidth, kSetShapeInnerStrokeWidth,
	kSetShapeFillExtension, kSetShapeStrokeExtension
};

// Without a stroke paint, a width change gives the shape one in the default stroke colour.
void
ApplyStrokeDefault( lua_State* L, ShapeObject& shape )
{
	// A paint the shape already has is kept, whatever its colour.
	if ( shape.GetStroke() ) { return; }
	Display* display = DisplayOf( L );
	if ( display )
	{
		shape.SetStroke( new Paint( display->GetTextureRegistry().GetDefault(), display->GetDefaults().GetStrokeColor() ) );
	}
}

// Works in one of three ways. A table is read as a gradient and replaces the fill; other arguments
// recolour the fill paint in place if there is one, and otherwise a new colour paint is made from
// them.
int
ShapeSetFillColor( lua_State* L )
{
	ShapeObject* shape = ToKind< ShapeObject >( L, 1 );
	if ( ! shape ) { return 0; }
	// Objects in V1 compatibility have their colour arguments read in byte mode; the other methods
	// here choose the mode in the same way.
	bool byteMode = shape->IsV1Compatibility();
	if ( lua_istable( L, 2 ) )
	{
		Display* display = DisplayOf( L );
		Paint* paint = display ? ColorArguments::LuaNewGradientPaint( L, 2, display->GetTextureRegistry() ) : nullptr;
		// A table that yields no gradient leaves the current fill as it was.
		if ( paint ) { shape->SetFill( paint ); }
	}
	else if ( shape->GetFill() )
	{
		shape->SetFillColor( ColorArguments::ToColor( L, 2, byteMode ) );
	}
	else
	{
		shape->SetFill( NewColorPaint( L, 2, byteMode ) );
	}
	return 0;
}

int
ShapeSetStrokeColor( lua_State* L )
{
	ShapeObject* shape = ToKind< ShapeObject >( L, 1 );
	if ( ! shape ) { return 0; }
	bool byteMode = shape->IsV1Compatibility();
	// An existing stroke paint is kept and just recoloured. Unlike the fill method, this one has
	// no separate path for a gradient table.
	if ( shape->GetStroke() ) { shape->SetStrokeColor( ColorArguments::ToColor( L, 2, byteMode ) ); }
	else { shape->SetStroke( NewColorPaint( L, 2, byteMode ) ); }
	return 0;
}

// The index argument (1-based) as a 0-based vertex index; negative and huge values fall
// outside every path.
U32
VertexIndex( lua_State* L, int index )
{
	lua_Number n = lua_tonumber( L, index );
	// Index 1 gives 0 and 2.5 gives 1. Zero and NaN fail the test and give 0xFFFFFFFF, which no
	// accepted index can produce, since the largest, 4294967295, gives 4294967294.
	return ( n >= 1.0 && n <= 4294967295.0 ) ? (U32)( n - 1.0 ) : 0xFFFFFFFFu;
}

int
ShapeSetVertexColor( lua_State* L, bool fill )
{
	ShapeObject* shape = ToKind< ShapeObject >( L, 1 );
	if ( ! shape ) { return 0; }
	bool byteMode = shape->IsV1Compatibility();
	// The paint is put in place before the vertex colour is set, so it stays even if the index
	// then matches no vertex.
	if ( fill && ! shape->GetFill() ) { shape->SetFill( NewWhitePaint( L, byteMode ) ); }
	if ( ! fill && ! shape->GetStroke() ) { shape->SetStroke( NewWhitePaint( L, byteMode ) ); }
	// Argument 2 is the vertex index, so the colour starts at argument 3.
	Color color = ColorArguments::ToColor( L, 3, byteMode );
	TesselatedPath& path = shape->GetPath();
	bool changed = fill ? path.SetFillVertexColor( VertexIndex( L, 2 ), color ) : path.SetStrokeVertexColor( VertexIndex( L, 2 ), color );
	// Geometry and colour are marked stale just when the path reports a change, which spares a
	// rebuild for an index it rejects.
	if ( changed ) { shape->Invalidate( DisplayObject::kGeometryFlag | DisplayObject::kColorFlag ); }
	return 0;
}

// A lua_CFunction takes nothing but the state, so the fill or stroke choice is fixed by two entry
// points.
int ShapeSetFillVertexColor( lua_State* L ) { return ShapeSetVertexColor( L, true ); }
int ShapeSetStrokeVertexColor( lua_State* L ) { return ShapeSetVertexColor( L, false ); }

// ----------------------------------------------------------------------------
// Line
// ----------------------------------------------------------------------------

const char* kLineValueKeys[] =
{
	"setColor#", "setStrokeColor", "setStroke", "append", "blendMode", "width#", "strokeWidth", "stroke",
	"anchorSegments", "setStrokeVertexColor", "strokeVertexCount", "extendedData"
};
// Positions in kLineValueKeys. The entries written with a '#' count like the others: "setColor#"
// is 0 and "width#" is 5.
enum
{
	kLineSetColor = 0, kLineSetStrokeColor, kLineSetStroke, kLineAppend, kLineBlendMode, kLineWidth,
	kLineStrokeWidth, kLineStroke, kLineAnchorSegments, kLineSetStrokeVertexColor, kLineStrokeVertexCount,
	kLineExtendedData
};

const char* kLineSetKeys[] =
{
	"setColor", "setStrokeColor", "setStroke", "append", "blendMode", "width", "strokeWidth", "stroke",
	"anchorSegments", "strokeVertexCount", "setStrokeVertexColor", "strokeExtension"
};
// Positions in kLineSetKeys, whose order differs from the read list: "strokeVertexCount" is 9 and
// "setStrokeVertexColor" 10 here, and the other way round there.
enum
{
	kSetLineSetColor = 0, kSetLineSetStrokeColor, kSetLineSetStroke, kSetLineAppend, kSetLineBlendMode,
	kSetLineWidth, kSetLineStrokeWidth, kSetLineStroke, kSetLineAnchorSegments, kSetLineStrokeVertexCount,
	kSetLineSetStrokeVertexColor, kSetLineStrokeExtension
};

int
LineSetStrokeColor( lua_State* L )
{
	LineObject* line = ToKind< LineObject >( L, 1 );
	if ( ! line ) { return 0; }
	bool byteMode = line->IsV1Compatibility();
	if ( line->GetStroke() ) { line->SetStrokeColor( ColorArguments::ToColor( L, 2, byteMode ) ); }
	else { line->SetStroke( NewColorPaint( L, 2, byteMode ) ); }
	return 0;
}

int
LineSetStroke( lua_State* L )
{
	LineObject* line = ToKind< LineObject >( L, 1 );
	// The paint is replaced as a whole, whereas LineSetStrokeColor recolours the one in place.
	if ( line ) { line->SetStroke( NewPaint( L, 2 ) ); }
	return 0;
}

int
LineAppend( lua_State* L )
{
	LineObject* line = ToKind< LineObject >( L, 1 );
	if ( ! line ) { return 0; }
	int top = lua_gettop( L );
	// Points are read as x, y pairs after the self argument, and a number without a partner is
	// dropped. With five numbers top is 6, so pairs start at 2 and 4, and the loop ends at 6
	// because 7 is past the top.
	for ( int i = 2; i + 1 <= top; i += 2 )
	{
		line->Append( (float)lua_tonumber( L, i ), (float)lua_tonumber( L, i + 1 ) );
	}
	// Reported once, after the loop, so the new vertex count covers the whole batch of points.
	VertexExtensionAdapter::DidChangeVertexCount( line->GetPath(), false );
	return 0;
}

int
LineSetStrokeVertexColor( lua_State* L )
{
	LineObject* line = ToKind< LineObject >( L, 1 );
	if ( ! line ) { return 0; }
	bool byteMode = line->IsV1Compatibility();
	// As for shapes, a line without a stroke paint first gets the white one.
	if ( ! line->GetStroke() ) { line->SetStroke( NewWhitePaint( L, byteMode ) ); }
	Color color = ColorArguments::ToColor( L, 3, byteMode );
	if ( line->GetPath().SetStrokeVertexColor( VertexIndex( L, 2 ), color ) )
	{
		line->Invalidate( DisplayObject::kGeometryFlag | DisplayObject::kColorFlag );
	}
	return 0;
}

// Appends "own" (the kind's keys) to the description on the stack top with format.
void
WrapProperties( lua_State* L, const char* format, const String& own )
{
	// The inner text belongs to the string on the stack, so that string is removed after
	// lua_pushfstring has copied it. The format needs two %s, own keys first: "{ %s, %s }" with a
	// and b gives { a, b }.
	const char* inner = lua_tostring( L, -1 );
	lua_pushfstring( L, format, own.GetString() ? own.GetString() : "", inner ? inner : "" );
	lua_remove( L, -2 );
}

} // namespace

// ----------------------------------------------------------------------------
// ShapeProxyVTable
// ----------------------------------------------------------------------------

const ShapeProxyVTable&
ShapeProxyVTable::Instance()
{
	static const ShapeProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
ShapeProxyVTable::Parent() const
{
	return DisplayObjectProxyVTable::Instance();
}

int
ShapeProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	// The const is cast away because the path and paints are handed to Lua as objects it can
	// change. An object that is not a shape answers nothing.
	ShapeObject* shape = dynamic_cast< ShapeObject* >( const_cast< MLuaProxyable* >( &object ) );
	if ( ! shape ) { return 0; }

	RTT_KEY_HASH( sHash, kShapeValueKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kShapeBlendMode:
			lua_pushstring( L, RenderTypes::StringForBlendType( shape->GetBlend() ) );
			return 1;
		// One function serves all shapes, as it takes its object from argument 1 and not from an
		// upvalue.
		case kShapeSetFillColor: Lua::PushCachedCFunction( L, &ShapeSetFillColor ); return 1;
		case kShapeSetStrokeColor: Lua::PushCachedCFunction( L, &ShapeSetStrokeColor ); return 1;
		case kShapeStrokeWidth: lua_pushinteger( L, shape->GetStrokeWidth() ); return 1;
		case kShapeInnerStrokeWidth: lua_pushinteger( L, shape->GetInnerStrokeWidth() ); return 1;
		case kShapeSetFillVertexColor: Lua::PushCachedCFunction( L, &ShapeSetFillVertexColor ); return 1;
		case kShapeSetStrokeVertexColor: Lua::PushCachedCFunction( L, &ShapeSetStrokeVertexColor ); return 1;
		case kShapeFillVertexCount: lua_pushinteger( L, shape->GetPath().GetFillVertexCount() ); return 1;
		case kShapeStrokeVertexCount: lua_pushinteger( L, shape->GetPath().GetStrokeVertexCount() ); return 1;
		case kShapePath:
		{
			// A path made before the adapters were registered takes its kind's adapter now.
			TesselatedPath& path = shape->GetPath();
			const MUserdataAdapter* adapter = path.GetAdapter();
			if ( ! adapter && path.GetTesselator() ) { adapter = TesselatedPath::AdapterForType( path.GetTesselator()->GetType() ); }
			LuaUserdataProxy::PushFor( L, path, adapter );
			return 1;
		}
		case kShapeFill:
			PushPaint( L, shape->GetFill() );
			return 1;
		case kShapeStroke:
			PushPaint( L, shape->GetStroke() );
			return 1;
		// Both keys share a case, and the second lookup tells them apart: true selects the fill
		// side, false the stroke side.
		case kShapeFillExtendedData:
		case kShapeStrokeExtendedData:
			VertexExtensionAdapter::Push( L, shape->GetPath(), kShapeFillExtendedData == sHash.Lookup( key ) );
			return 1;
		default:
			break;
	}

	// "_properties" is not in the key list, so it also arrives here, and the base description is
	// on the stack top when it is extended below.
	int n = DisplayObjectProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, kShapeValueKeys, (U32)( sizeof( kShapeValueKeys ) / sizeof( kShapeValueKeys[0] ) ), own );
		const char* type = shape->GetTypeName();
		// These two type names get a complete text in braces. Other types get the bare list, as in
		// "a, b" instead of "{ a, b }".
		bool braces = type && ( 0 == strcmp( type, "ShapeObject" ) || 0 == strcmp( type, "ImageObject" ) );
		WrapProperties( L, braces ? "{ %s, %s }" : "%s, %s", own );
	}
	return n;
}

bool
ShapeProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	ShapeObject* shape = key ? dynamic_cast< ShapeObject* >( &object ) : nullptr;
	// A null key or an object of another kind is left to the display-object table, while
	// ValueForKey answers 0 for both.
	if ( ! shape ) { return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex ); }

	RTT_KEY_HASH( sHash, kShapeSetKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kSetShapeFill: shape->SetFill( NewPaint( L, valueIndex ) ); return true;
		case kSetShapeStroke: shape->SetStroke( NewPaint( L, valueIndex ) ); return true;
		case kSetShapeBlendMode:
		{
			const char* name = lua_tostring( L, valueIndex );
			shape->SetBlend( RenderTypes::BlendTypeForString( name ) );
			shape->Invalidate( DisplayObject::kPaintFlag );
			return true;
		}
		case kSetShapeStrokeWidth:
		{
			U8 w = ByteOf( L, valueIndex );
			// The width is split into an inner and an outer part, and an odd unit goes to the
			// outer one: 4 gives 2 and 2, 5 gives 2 and 3, 255 gives 127 and 128. The two parts
			// add up to the byte that was read.
			U8 inner = ( w >> 1 ) & 0x7F;
			U8 outer = (U8)( ( w - inner ) & 0xFF );
			shape->SetInnerStrokeWidth( inner );
			shape->SetOuterStrokeWidth( outer );
			ApplyStrokeDefault( L, *shape );
			return true;
		}
		case kSetShapeInnerStrokeWidth:
			// The outer width keeps its value, so the total changes with the inner part.
			shape->SetInnerStrokeWidth( ByteOf( L, valueIndex ) );
			ApplyStrokeDefault( L, *shape );
			return true;
		case kSetShapeFillExtension:
		case kSetShapeStrokeExtension:
			// The value is passed on as a string; the flag is true for the fill side, and "Shape"
			// tells the adapter which kind is asking.
			VertexExtensionAdapter::Attach( L, shape->GetPath(), kSetShapeFillExtension == sHash.Lookup( key ),
				lua_tostring( L, valueIndex ), "Shape" );
			return true;
		default:
			break;
	}
	return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

// ----------------------------------------------------------------------------
// LineProxyVTable
// ----------------------------------------------------------------------------

const LineProxyVTable&
LineProxyVTable::Instance()
{
	static const LineProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
LineProxyVTable::Parent() const
{
	return DisplayObjectProxyVTable::Instance();
}

int
LineProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	LineObject* line = dynamic_cast< LineObject* >( const_cast< MLuaProxyable* >( &object ) );
	if ( ! line ) { return 0; }

	RTT_KEY_HASH( sHash, kLineValueKeys );
	switch ( sHash.Lookup( key ) )
	{
		case kLineSetColor:
		// Both names give the same function, so setColor and setStrokeColor behave alike.
		case kLineSetStrokeColor: Lua::PushCachedCFunction( L, &LineSetStrokeColor ); return 1;
		case kLineSetStroke: Lua::PushCachedCFunction( L, &LineSetStroke ); return 1;
		case kLineAppend: Lua::PushCachedCFunction( L, &LineAppend ); return 1;
		case kLineBlendMode: lua_pushstring( L, RenderTypes::StringForBlendType( line->GetBlend() ) ); return 1;
		case kLineWidth:
		// Pushed as a number, not as an integer like a shape's width, because a line's width is
		// set as a float.
		case kLineStrokeWidth: lua_pushnumber( L, line->GetStrokeWidth() ); return 1;
		case kLineStroke:
			PushPaint( L, line->GetStroke() );
			return 1;
		case kLineAnchorSegments: lua_pushboolean( L, line->ShouldOffsetWithAnchor() ); return 1;
		case kLineSetStrokeVertexColor: Lua::PushCachedCFunction( L, &LineSetStrokeVertexColor ); return 1;
		case kLineStrokeVertexCount: lua_pushinteger( L, line->GetPath().GetStrokeVertexCount() ); return 1;
		// A line has just the stroke side here, hence the fixed false.
		case kLineExtendedData: VertexExtensionAdapter::Push( L, line->GetPath(), false ); return 1;
		default:
			break;
	}

	int n = DisplayObjectProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, kLineValueKeys, (U32)( sizeof( kLineValueKeys ) / sizeof( kLineValueKeys[0] ) ), own );
		// Lines get the braces whatever their type name, unlike shapes.
		WrapProperties( L, "{ %s, %s }", own );
	}
	return n;
}

bool
LineProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	LineObject* line = key ? dynamic_cast< LineObject* >( &object ) : nullptr;
	if ( ! line ) { return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex ); }

	RTT_KEY_HASH( sHash, kLineSetKeys );
	switch ( sHash.Lookup( key ) )
	{
		// Answering true ends the write here: the value is dropped and the display-object table
		// does not see the key.
		case kSetLineSetColor:
		case kSetLineSetStrokeColor:
		case kSetLineSetStroke:
		case kSetLineAppend:
		case kSetLineStrokeVertexCount:
		case kSetLineSetStrokeVertexColor:
			return true; // methods and counts are read-only
		case kSetLineBlendMode:
			line->SetBlend( RenderTypes::BlendTypeForString( lua_tostring( L, valueIndex ) ) );
			line->Invalidate( DisplayObject::kPaintFlag );
			return true;
		case kSetLineWidth:
		case kSetLineStrokeWidth:
			// The width is neither reduced to a byte nor split, so 2.5 stays 2.5. No default
			// stroke paint is made at this point either.
			line->SetStrokeWidth( (float)lua_tonumber( L, valueIndex ) );
			return true;
		case kSetLineStroke:
			line->SetStroke( NewPaint( L, valueIndex ) );
			return true;
		case kSetLineAnchorSegments:
			// Lua truth applies: nil and false turn it off, while 0 and the empty string turn it
			// on.
			line->SetAnchorSegments( lua_toboolean( L, valueIndex ) );
			return true;
		case kSetLineStrokeExtension:
			VertexExtensionAdapter::Attach( L, line->GetPath(), false, lua_tostring( L, valueIndex ), "Line" );
			return true;
		default:
			break;
	}
	// Reached by keys outside the line's list; the display-object table's answer becomes the
	// result.
	return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

} // namespace Rtt
