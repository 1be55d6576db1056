// physics.addBody and physics.removeBody: bodies for display objects, with one fixture per
// element table (or a default box of the object's size).
#include "Physics/Rtt_LuaLibPhysics.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paths/Rtt_PolygonTesselator.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Physics/Rtt_DisplayObjectExtensions.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsOutline.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Rtt
{

namespace
{

// DefaultBox takes half sizes and everything the kit gets is in metres and radians, while Lua
// gives content units and degrees. The factor kPi / 180 makes the second change: a rotation of 90
// reaches the kit as about 1.571.
const double kPi = 3.141592653589793;

typedef PhysicsKit::Vec2 Vec2;

// The number at t[key] (0 when missing or not a number).
lua_Number
NumberField( lua_State* L, int t, const char* key )
{
	lua_getfield( L, t, key );
	lua_Number v = lua_tonumber( L, -1 );
	lua_pop( L, 1 );
	return v;
}

// The element table's fixture parameters over the engine defaults.
void
ReadFixtureParameters( lua_State* L, PhysicsKit::FixtureSettings& s, int index )
{
	// DefaultShape( 0 ) comes through here with no element table, so index 0 leaves the engine
	// defaults as they are. An argument that is not a table does the same.
	if ( index <= 0 || ! lua_istable( L, index ) ) { return; }
	float density = (float)NumberField( L, index, "density" );
	// A missing density reads as 0, so the test is strict: both a missing and a zero density leave
	// the engine's default in place.
	if ( density > 0.0f ) { s.density = density; }
	float friction = (float)NumberField( L, index, "friction" );
	if ( friction >= 0.0f ) { s.friction = friction; }
	float bounce = (float)NumberField( L, index, "bounce" );
	if ( bounce >= 0.0f ) { s.restitution = bounce; }
	lua_getfield( L, index, "isSensor" );
	// A missing isSensor is nil, which Lua counts as false, so this field is written whether or
	// not the key is there.
	s.isSensor = lua_toboolean( L, -1 );
	lua_pop( L, 1 );

	lua_getfield( L, index, "filter" );
	if ( lua_istable( L, -1 ) )
	{
		// The filter table's absolute index is kept because each field read pushes one more value,
		// which would shift a relative index. The three values stay on the stack until the single
		// pop of 3, and a nil field leaves its own default alone.
		int f = lua_gettop( L );
		lua_getfield( L, f, "categoryBits" );
		if ( ! lua_isnil( L, -1 ) ) { s.filter.categoryBits = Rtt_ToUInt16( lua_tonumber( L, -1 ) ); }
		lua_getfield( L, f, "maskBits" );
		if ( ! lua_isnil( L, -1 ) ) { s.filter.maskBits = Rtt_ToUInt16( lua_tonumber( L, -1 ) ); }
		lua_getfield( L, f, "groupIndex" );
		if ( ! lua_isnil( L, -1 ) ) { s.filter.groupIndex = Rtt_ToInt16( lua_tonumber( L, -1 ) ); }
		lua_pop( L, 3 );
	}
	lua_pop( L, 1 );
}

// The array on the stack top as x1, y1, x2, y2, ... (a trailing odd value is ignored), each
// point (p + offset) / ppm.
void
ReadVertexList( lua_State* L, std::vector< Vec2 >& points, Vec2 offset, float ppm )
{
	points.clear();
	int count = (int)lua_objlen( L, -1 ) / 2;
	points.reserve( count );
	for ( int i = 0; i < count; ++i )
	{
		lua_rawgeti( L, -1, 2 * i + 1 );
		lua_rawgeti( L, -2, 2 * i + 2 );
		// Once both numbers are pushed, x lies at -2 and y at -1. With an offset of 15 and 30
		// pixels per metre, a listed 45 becomes ( 45 + 15 ) / 30 = 2 metres.
		Vec2 p = { ( (float)lua_tonumber( L, -2 ) + offset.x ) / ppm, ( (float)lua_tonumber( L, -1 ) + offset.y ) / ppm };
		lua_pop( L, 2 );
		points.push_back( p );
	}
}

// What one addBody call works with.
struct BodyBuilder
{
	lua_State* L;
	PhysicsKit& kit;
	b2Body* body;
	DisplayObject& object;
	float ppm;
	Vec2 offset; // content units
	uintptr_t element; // the next element index
	bool refused = false; // an element refused the whole call (an outline of too many points)

	// Creates the fixture with the element table's parameters; counts the index when made.
	PhysicsKit::FixtureSettings Settings( int index ) const
	{
		PhysicsKit::FixtureSettings s = PhysicsKit::DefaultFixture();
		ReadFixtureParameters( L, s, index );
		s.element = element;
		return s;
	}

	// A rejected element uses up no number: of three elements whose second fails, the third gets
	// index 2. A chain counts once here however many fixtures the kit made for it. Outline does
	// not come through here; it takes the next index back from its settings.
	void Made( bool made ) { if ( made ) { ++element; } }

	// Whether the element's points (and sizes) are within the kit's coordinates; an error
	// names the element kind otherwise.
	bool WithinRange( const char* kind, const Vec2* points, size_t count ) const
	{
		for ( size_t i = 0; i < count; ++i )
		{
			// Points that are not finite pass this test on purpose of its wording: the message
			// speaks of distance, which would not fit them. They go on to the kit, whose refusal
			// the caller then reports in its own words.
			if ( std::isfinite( points[i].x ) && std::isfinite( points[i].y ) && ! PhysicsKit::IsCoordinate( points[i] ) )
			{
				LumoraLuaError( L, "physics.addBody() of a \"%s\" reaching beyond %g metres has been rejected.", kind, PhysicsKit::kMaxCoordinate );
				return false;
			}
		}
		return true;
	}

	// The object's own default: a closed chain round a static polygon, an open chain
	// along a line (the body becomes static), else a box of its size.
	void DefaultShape( int index )
	{
		std::vector< Vec2 > points;
		if ( LineObject* line = dynamic_cast< LineObject* >( &object ) )
		{
			// This overrides the type argument, which AddBody has applied by now: a line added as
			// "dynamic" with no shape of its own still ends up static.
			kit.SetType( body, PhysicsKit::kStaticBody );
			const StrokePath::ArrayVertex2& p = line->GetPath().GetPoints();
			for ( S32 i = 0; i < p.Length(); ++i ) { points.push_back( Vec2{ ( p[i].x + offset.x ) / ppm, ( p[i].y + offset.y ) / ppm } ); }
			// The size test comes first, so the kit is not called for fewer than two points. The
			// last argument keeps the chain open, whereas the polygon branch below passes true to
			// close it.
			bool made = points.size() >= 2 && 0 < kit.AddChain( body, Settings( index ), points.data(), (int)points.size(), false );
			if ( ! made ) { LumoraLuaError( L, "physics.addBody() with a LineObject requires at least 2 vertices." ); }
			Made( made );
			return;
		}
		ShapeObject* shape = dynamic_cast< ShapeObject* >( &object );
		FillTesselator* t = shape ? shape->GetPath().GetTesselator() : nullptr;
		// All three conditions must hold, and the type test is what makes the static_cast below
		// valid. A polygon on a dynamic or kinematic body fails the last one and gets the box of
		// its size instead.
		if ( t && ShapeTesselator::kPolygon == t->GetType() && PhysicsKit::kStaticBody == PhysicsKit::GetType( body ) )
		{
			const ShapeTesselator::ArrayVertex2& p = static_cast< PolygonTesselator* >( t )->GetContour();
			for ( S32 i = 0; i < p.Length(); ++i ) { points.push_back( Vec2{ ( p[i].x + offset.x ) / ppm, ( p[i].y + offset.y ) / ppm } ); }
			bool made = 0 < kit.AddChain( body, Settings( index ), points.data(), (int)points.size(), true );
			if ( ! made ) { LumoraLuaError( L, "physics.addBody() with a \"chain\" requires at least 3 vertices." ); }
			Made( made );
			return;
		}
		DefaultBox( index );
	}

	// The size an outline's coordinates refer to: the image of the object's fill, else the
	// object's own size.
	void OutlineReferenceSize( int& w, int& h ) const
	{
		// The object's own size is the starting answer and is replaced only when a frame or a
		// bitmap is really found. An image sheet fill without a frame therefore keeps it, as does
		// an object with no fill.
		w = Rtt_ToInt32( object.GetGeometricProperty( DisplayObject::kWidth ) );
		h = Rtt_ToInt32( object.GetGeometricProperty( DisplayObject::kHeight ) );
		ShapeObject* shape = dynamic_cast< ShapeObject* >( &object );
		Paint* fill = shape ? shape->GetFill() : nullptr;
		if ( ImageSheetPaint* sheet = dynamic_cast< ImageSheetPaint* >( fill ) )
		{
			if ( const ImageSheetFrame* frame = sheet->GetFrame() )
			{
				w = Rtt_ToInt32( frame->GetWidth() * frame->GetScaleX() );
				h = Rtt_ToInt32( frame->GetHeight() * frame->GetScaleY() );
			}
		}
		else if ( BitmapPaint* bitmap = dynamic_cast< BitmapPaint* >( fill ) )
		{
			if ( BitmapSource* b = bitmap->GetBitmap() )
			{
				w = (int)b->Width();
				h = (int)b->Height();
			}
		}
	}

	// The outline on the stack top: one fixture per convex piece.
	void Outline( int index )
	{
		PhysicsOutline::Points outline;
		size_t count = lua_objlen( L, -1 ) / 2;
		// The limit is tested before any memory is reserved or any point read, so the cost of a
		// huge array stays small. Only this failure sets refused, which makes AddBody drop the
		// whole body; the other outline errors lose just this element.
		if ( count > PhysicsOutline::kMaxPoints )
		{
			LumoraLuaError( L, "physics.addBody() : \"outline\" of %zu points refused: at most %zu are taken", count,
				PhysicsOutline::kMaxPoints );
			refused = true;
			return;
		}
		outline.reserve( count );
		for ( int i = 0; i < (int)count; ++i )
		{
			lua_rawgeti( L, -1, 2 * i + 1 );
			lua_rawgeti( L, -2, 2 * i + 2 );
			outline.push_back( Vertex2{ (float)lua_tonumber( L, -2 ), (float)lua_tonumber( L, -1 ) } );
			lua_pop( L, 2 );
		}
		int w = 0, h = 0;
		OutlineReferenceSize( w, h );
		const float width = object.GetGeometricProperty( DisplayObject::kWidth );
		const float height = object.GetGeometricProperty( DisplayObject::kHeight );
		// Outline points count from the image's corner, the body's from its centre, so half the
		// image is taken off before scaling. For a 100 by 50 image shown at 200 by 100, with no
		// offset and 30 pixels per metre, translate is ( -50, -25 ) and scale about 0.0667: the
		// corner ( 100, 50 ) lands at about ( 3.33, 1.67 ) metres.
		Vertex2 translate = { offset.x - w * 0.5f, offset.y - h * 0.5f };
		Vertex2 scale = { ( 1.0f / ppm ) * width / w, ( 1.0f / ppm ) * height / h };
		// Points the kit would weld, or whose pieces would be too thin for it, go first: the
		// outline's units are metres / scale, and the larger of the two tolerances holds in
		// both directions.
		const float unit = std::min( std::fabs( scale.x ), std::fabs( scale.y ) );
		// With a w or h of 0 the divisions above give no usable scale. Simplify is then skipped,
		// and the next test refuses the outline before scale is used for any point.
		if ( w > 0 && h > 0 && std::isfinite( unit ) && unit > 0.0f )
		{
			PhysicsOutline::Simplify( outline, std::max( PhysicsOutline::kTolerance, PhysicsKit::kLinearSlop / unit ) );
		}
		// The count is tested after Simplify, which may have removed points. Prepare stands last
		// so that it runs only on three points or more and with a real reference size.
		if ( outline.size() < 3 || w <= 0 || h <= 0 || ! PhysicsOutline::Prepare( outline ) )
		{
			LumoraLuaError( L, "physics.addBody() : invalid \"outline\"" );
			return;
		}
		// Every point is tested before the first fixture is made, so an outline that reaches too
		// far leaves no partial set of pieces on the body. The metres are worked out for the test
		// alone; outline keeps its own units.
		for ( const Vertex2& p : outline )
		{
			if ( ! PhysicsKit::IsCoordinate( Vec2{ ( p.x + translate.x ) * scale.x, ( p.y + translate.y ) * scale.y } ) )
			{
				LumoraLuaWarning( L, "physics.addBody() : \"outline\" reaches beyond %g metres and has been rejected", PhysicsKit::kMaxCoordinate );
				return;
			}
		}
		PhysicsKit::FixtureSettings settings = Settings( index );
		if ( ! PhysicsOutline::AddBodyFixtures( kit, body, settings, outline, translate, scale ) )
		{
			LumoraLuaError( L, "physics.addBody() : \"outline\" made no fixture: its pieces have no area" );
		}
		// AddBodyFixtures works on this copy of the settings, so the builder's counter is brought
		// up to date from it. The next element then goes on from the index left there.
		element = settings.element;
	}

	// The kit takes half sizes: a 60 by 30 object at 30 pixels per metre becomes a box of 1 by 0.5
	// around the offset centre. An object with no width or height gives a box the kit refuses, and
	// no index is used.
	void DefaultBox( int index )
	{
		float w = object.GetGeometricProperty( DisplayObject::kWidth );
		float h = object.GetGeometricProperty( DisplayObject::kHeight );
		Vec2 c = { offset.x / ppm, offset.y / ppm };
		bool made = nullptr != kit.AddBox( body, Settings( index ), w * 0.5f / ppm, h * 0.5f / ppm, c, 0.0f );
		if ( ! made ) { LumoraLuaError( L, "physics.addBody() of a \"box\" with no area, or nearly no area, has been rejected." ); }
		Made( made );
	}

	// The units differ between the arguments: radius is still in content units, while center has
	// already been divided to metres by the caller. The radius goes into extent as a point so that
	// one range test covers both.
	void Circle( int index, float radius, Vec2 center )
	{
		const Vec2 extent[] = { center, Vec2{ radius / ppm, 0.0f } };
		if ( ! WithinRange( "circle", extent, 2 ) ) { return; }
		bool made = nullptr != kit.AddCircle( body, Settings( index ), radius / ppm, center );
		if ( ! made ) { LumoraLuaError( L, "physics.addBody() of a circle whose radius or centre is not a finite number has been rejected." ); }
		Made( made );
	}

	// The element table at index; the first key present decides its kind.
	void Element( int index )
	{
		// A key counts only when its value has the right kind, a table for most and a number for
		// radius; otherwise the search moves on. A table holding nothing but density and friction
		// thus falls through to DefaultShape, with those parameters still applied. Each failed try
		// pops its value, so the stack is level for the next one.
		lua_getfield( L, index, "circle" );
		if ( lua_istable( L, -1 ) )
		{
			int t = lua_gettop( L );
			float radius = (float)NumberField( L, t, "radius" );
			// A centre given here is measured from the object's origin without the anchor offset,
			// and a missing x or y is 0. The plain radius form further down uses the offset
			// instead.
			Vec2 c = { (float)NumberField( L, t, "x" ) / ppm, (float)NumberField( L, t, "y" ) / ppm };
			lua_pop( L, 1 );
			Circle( index, radius, c );
			return;
		}
		lua_pop( L, 1 );

		lua_getfield( L, index, "shape" );
		if ( lua_istable( L, -1 ) )
		{
			std::vector< Vec2 > points;
			ReadVertexList( L, points, offset, ppm );
			lua_pop( L, 1 );
			if ( points.size() < 3 )
			{
				LumoraLuaError( L, "physics.addBody() with a \"shape\" requires at least 3 vertices." );
				return;
			}
			if ( ! WithinRange( "shape", points.data(), points.size() ) ) { return; }
			bool made = nullptr != kit.AddPolygon( body, Settings( index ), points.data(), (int)points.size() );
			if ( ! made ) { LumoraLuaError( L, "physics.addBody() of a \"shape\" with no area, or nearly no area, has been rejected." ); }
			Made( made );
			return;
		}
		lua_pop( L, 1 );

		lua_getfield( L, index, "box" );
		if ( lua_istable( L, -1 ) )
		{
			int t = lua_gettop( L );
			float hx = (float)NumberField( L, t, "halfWidth" ) / ppm;
			float hy = (float)NumberField( L, t, "halfHeight" ) / ppm;
			float angle = (float)( NumberField( L, t, "angle" ) * kPi / 180.0 );
			lua_getfield( L, t, "x" );
			lua_getfield( L, t, "y" );
			Vec2 c = { offset.x / ppm, offset.y / ppm };
			// Both coordinates must be real numbers, since lua_type does not accept numeric
			// strings. With only one of them given, the box stays at the offset centre.
			if ( LUA_TNUMBER == lua_type( L, -2 ) && LUA_TNUMBER == lua_type( L, -1 ) )
			{
				c = Vec2{ (float)lua_tonumber( L, -2 ) / ppm, (float)lua_tonumber( L, -1 ) / ppm };
			}
			// Three values go at once: y, x and the box table. From here only the copied numbers
			// are used, and index still names the element table for Settings.
			lua_pop( L, 3 );
			const Vec2 extent[] = { c, Vec2{ hx, hy } };
			if ( ! WithinRange( "box", extent, 2 ) ) { return; }
			bool made = nullptr != kit.AddBox( body, Settings( index ), hx, hy, c, angle );
			if ( ! made ) { LumoraLuaError( L, "physics.addBody() of a \"box\" with no area, or nearly no area, has been rejected." ); }
			Made( made );
			return;
		}
		lua_pop( L, 1 );

		lua_getfield( L, index, "chain" );
		if ( lua_istable( L, -1 ) )
		{
			std::vector< Vec2 > points;
			ReadVertexList( L, points, offset, ppm );
			lua_pop( L, 1 );
			lua_getfield( L, index, "connectFirstAndLastChainVertex" );
			// Only a literal true closes the chain; a number or a string in this field leaves it
			// open.
			bool loop = lua_isboolean( L, -1 ) && lua_toboolean( L, -1 );
			lua_pop( L, 1 );
			if ( ! WithinRange( "chain", points.data(), points.size() ) ) { return; }
			bool made = 0 < kit.AddChain( body, Settings( index ), points.data(), (int)points.size(), loop );
			if ( ! made ) { LumoraLuaError( L, "physics.addBody() with a \"chain\" requires at least 3 vertices." ); }
			Made( made );
			return;
		}
		lua_pop( L, 1 );

		lua_getfield( L, index, "radius" );
		if ( LUA_TNUMBER == lua_type( L, -1 ) )
		{
			float radius = (float)lua_tonumber( L, -1 );
			lua_pop( L, 1 );
			Circle( index, radius, Vec2{ offset.x / ppm, offset.y / ppm } );
			return;
		}
		lua_pop( L, 1 );

		lua_getfield( L, index, "outline" );
		if ( lua_istable( L, -1 ) )
		{
			// Outline reads its points from the stack top, so here the pop has to wait until it
			// returns. The other branches pop first because they have already copied their values.
			Outline( index );
			lua_pop( L, 1 );
			return;
		}
		lua_pop( L, 1 );

		DefaultShape( index );
	}
};

} // namespace

// Answers true to Lua only when the object ends up with a body. The body is made first and held by
// pending, then gets its type and its fixtures, and is handed to the object's extensions last. Any
// way out before that hand-over destroys it, so the object is left as it was.
int
LuaLibPhysics::AddBody( lua_State* L )
{
	PhysicsWorld* world = UnlockedWorld( L, "physics.addBody()" );
	if ( ! world )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	// The argument count is taken before anything is pushed, so the element loop below stops at
	// the caller's own arguments.
	const int n = lua_gettop( L );
	MLuaProxyable* proxyable = lua_istable( L, 1 ) ? LuaProxy::ToObject( L, 1 ) : nullptr;
	DisplayObject* object = dynamic_cast< DisplayObject* >( proxyable );
	// An object that already has extensions is refused without a message, which keeps it from
	// getting a second body.
	if ( ! object || object->GetExtensions() )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}

	Vec2 offset = { 0.0f, 0.0f };
	if ( object->ShouldOffsetWithAnchor() )
	{
		Vertex2 a = object->GetAnchorOffset();
		offset = Vec2{ a.x, a.y };
	}
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	if ( display && display->GetDefaults().IsImageSheetFrameTrimCorrected() && object->AsGroupObject() )
	{
		Rect bounds;
		object->GetSelfBounds( bounds );
		if ( ! bounds.IsEmpty() )
		{
			// The centre of the group's bounds is added to the anchor offset. Bounds from 0 to 100
			// across and 20 to 60 down move the shapes by 50 and 40. Empty bounds are left out
			// because they have no centre to use.
			offset.x += 0.5f * ( bounds.xMin + bounds.xMax );
			offset.y += 0.5f * ( bounds.yMin + bounds.yMax );
		}
	}

	PhysicsKit& kit = *world->GetKit();
	const float ppm = world->GetPixelsPerMeter();
	float x = object->GetGeometricProperty( DisplayObject::kOriginX );
	float y = object->GetGeometricProperty( DisplayObject::kOriginY );
	float rotation = object->GetGeometricProperty( DisplayObject::kRotation );
	b2Body* body = kit.CreateBody( PhysicsKit::kDynamicBody, x / ppm, y / ppm, (float)( rotation * kPi / 180.0 ), object );
	if ( ! body )
	{
		LumoraLuaError( L, "physics.addBody() given a display object whose position is beyond %g metres or whose rotation is not a finite number",
			PhysicsKit::kMaxCoordinate );
		lua_pushboolean( L, 0 );
		return 1;
	}
	// Reading the element tables may raise (a field read through a metatable): the body
	// then goes with the error, so that no step writes to the object through it.
	struct PendingBody
	{
		PhysicsKit& kit;
		b2Body* body;
		~PendingBody()
		{
			if ( ! body ) { return; }
			// The link to the object is cut before the body is destroyed, so nothing that runs
			// during DestroyBody can reach the object through it. Once AddBody has handed the body
			// over, body is null and this destructor does nothing.
			PhysicsKit::SetUserData( body, nullptr );
			kit.DestroyBody( body );
		}
	}
	pending{ kit, body };
	// Declared after pending, so it ends first: on every way out the build scope is closed before
	// pending destroys the body.
	PhysicsWorld::BuildScope building( *world );

	int first = 2;
	// The type word is optional. Any word other than the two tested leaves the body dynamic, and
	// elements are then looked for from argument 3 instead of 2.
	if ( lua_isstring( L, 2 ) )
	{
		const char* type = lua_tostring( L, 2 );
		PhysicsKit::BodyType t = PhysicsKit::kDynamicBody;
		if ( 0 == strcmp( type, "static" ) ) { t = PhysicsKit::kStaticBody; }
		else if ( 0 == strcmp( type, "kinematic" ) ) { t = PhysicsKit::kKinematicBody; }
		kit.SetType( body, t );
		first = 3;
	}

	BodyBuilder builder{ L, kit, body, *object, ppm, offset, 1 };
	// Only the first element position decides between elements and the default shape. For addBody(
	// object, "static", {...}, {...} ) n is 4 and the loop takes arguments 3 and 4; later
	// arguments that are not tables are passed over.
	if ( lua_istable( L, first ) )
	{
		for ( int i = first; i <= n; ++i )
		{
			if ( lua_istable( L, i ) ) { builder.Element( i ); }
		}
	}
	else
	{
		builder.DefaultShape( 0 );
	}
	if ( builder.refused )
	{
		// The body goes with pending: the object stays without one.
		lua_pushboolean( L, 0 );
		return 1;
	}

	if ( 0 == PhysicsKit::GetFixtureCount( body ) )
	{
		// Nothing of the body could be made: the object gets none (the body goes with pending).
		LumoraLuaError( L, "physics.addBody() made no fixture: the object gets no body" );
		lua_pushboolean( L, 0 );
		return 1;
	}

	bool attached = object->InitializeExtensions();
	if ( attached )
	{
		// Ownership moves here: pending lets go before SetBody, so the body is not destroyed at
		// the end of the call. If the extensions could not be set up, pending keeps it and
		// destroys it, and Lua gets false.
		pending.body = nullptr;
		object->GetExtensions()->SetBody( body, *world );
	}
	lua_pushboolean( L, attached );
	return 1;
}

int
LuaLibPhysics::RemoveBody( lua_State* L )
{
	// The world is only tested here, not used: the body goes through the object's extensions. The
	// test matters because bodies may not be removed while the world is stepping.
	if ( ! UnlockedWorld( L, "physics.removeBody()" ) )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	MLuaProxyable* proxyable = lua_istable( L, 1 ) ? LuaProxy::ToObject( L, 1 ) : nullptr;
	DisplayObject* object = dynamic_cast< DisplayObject* >( proxyable );
	if ( ! object )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	// Having extensions is what marks an object as physical, the same test AddBody uses to refuse
	// one. After RemoveExtensions the object can therefore be given a new body.
	if ( object->GetExtensions() )
	{
		object->RemoveExtensions();
		lua_pushboolean( L, 1 );
		return 1;
	}
	LumoraLuaWarning( L, "physics.removeBody() given a display object that is not a physics object" );
	lua_pushboolean( L, 0 );
	return 1;
}

} // namespace Rtt
