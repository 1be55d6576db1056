/*
 * Lets Lua bind a registered vertex extension to a path's geometry and then read and change its
 * data. Attach finds the extension by name and stores it in the geometry's extension block; Push
 * makes the proxy for that block on first use and keeps it there. The proxy refers to the path,
 * not the geometry, so each access finds the geometry again through GeometryOf and the adapter's
 * fill flag. Methods are closures that carry the proxy, which MethodTarget recovers.
 */
#include "Display/Lua/Adapters/Rtt_VertexExtensionAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_DisplayPath.h"
#include "Display/Paths/Rtt_OpenPath.h"
#include "Display/Paths/Rtt_VertexExtensionRegistry.h"
#include "Lua/Rtt_Lua.h"
#include "renderer/Rtt_Geometry.h"

#include <lua.hpp>

#include <algorithm>

namespace Rtt
{

namespace
{

// The key names come from DisplayPath::ExtensionAdapter::Keys, so these values must follow the
// order of that list.
enum { kGetAttributeDetails = 0, kInstances, kSetAttributeValue };

const U16 kGeometryFlag = 0x01;

DisplayPath*
PathOf( const LuaUserdataProxy& proxy )
{
	// A detached proxy gives null, which GeometryOf accepts and turns into a null geometry.
	return proxy.IsAttached() ? static_cast< DisplayPath* >( proxy.GetObject() ) : nullptr;
}

// The vertices the path has (or is about to have) in the chosen geometry.
U32
VertexCount( DisplayPath& path, bool fill, const Geometry& geometry )
{
	U32 n = 0;
	if ( TesselatedPath* shape = dynamic_cast< TesselatedPath* >( &path ) )
	{
		n = fill ? shape->GetFillVertexCount() : shape->GetStrokeVertexCount();
	}
	else if ( StrokePath* line = dynamic_cast< StrokePath* >( &path ) )
	{
		n = line->GetStrokeVertexCount();
	}
	// The larger count wins, so data covers both what the path reports and what the geometry has
	// allocated: a path with 4 vertices and a geometry with none allocated gives 4.
	return std::max( n, geometry.GetVerticesAllocated() );
}

// The proxy behind a method closure, its adapter and the stack index of the first
// argument: calls with ':' pass the proxy first, calls with '.' do not.
const VertexExtensionAdapter*
MethodTarget( lua_State* L, LuaUserdataProxy*& proxy, int& first )
{
	// The closure's upvalue names the proxy, so the method works without a self argument.
	proxy = LuaUserdataProxy::ToProxy( L, lua_upvalueindex( 1 ) );
	if ( ! proxy || ! proxy->IsAttached() ) { return nullptr; }
	// With data:setAttributeValue( 3, "a", 1 ) argument 1 is the proxy, so first is 2 and the
	// values start at 4. With '.' first is 1 and they start at 3.
	first = lua_rawequal( L, 1, lua_upvalueindex( 1 ) ) ? 2 : 1;
	return static_cast< const VertexExtensionAdapter* >( proxy->GetAdapter() );
}

int
GetAttributeDetails( lua_State* L )
{
	LuaUserdataProxy* proxy = nullptr;
	int first = 1;
	const VertexExtensionAdapter* adapter = MethodTarget( L, proxy, first );
	Geometry* geometry = adapter ? VertexExtensionAdapter::GeometryOf( PathOf( *proxy ), adapter->IsFill() ) : nullptr;
	if ( ! geometry ) { return 0; }
	return DisplayPath::ExtensionAdapter::PushAttributeDetails( L, *geometry, lua_tostring( L, first ) );
}

int
SetAttributeValue( lua_State* L )
{
	LuaUserdataProxy* proxy = nullptr;
	int first = 1;
	const VertexExtensionAdapter* adapter = MethodTarget( L, proxy, first );
	DisplayPath* path = adapter ? PathOf( *proxy ) : nullptr;
	Geometry* geometry = path ? VertexExtensionAdapter::GeometryOf( path, adapter->IsFill() ) : nullptr;
	if ( ! geometry ) { return 0; }
	// Saturate the index: fractions truncate, NaN and non-numbers count as 0.
	const lua_Number n = lua_tonumber( L, first );
	// The limits are tested before the cast because converting a double outside the range of int
	// is undefined in C++. 2.9 becomes 2 and 1e12 becomes 2147483647.
	const int index = ( n != n ) ? 0 : ( n < -2147483647.0 ? -2147483647 : ( n > 2147483647.0 ? 2147483647 : (int)n ) );
	DisplayPath::ExtensionAdapter::SetAttributeValue( L, *geometry, path->GetObserver(), index,
		lua_tostring( L, first + 1 ), first + 2 );
	return 0;
}

} // namespace

const VertexExtensionAdapter&
VertexExtensionAdapter::Fill()
{
	static const VertexExtensionAdapter sFill( true );
	return sFill;
}

const VertexExtensionAdapter&
VertexExtensionAdapter::Stroke()
{
	static const VertexExtensionAdapter sStroke( false );
	return sStroke;
}

// A null path is allowed: dynamic_cast of a null pointer gives null, so the answer is null.
Geometry*
VertexExtensionAdapter::GeometryOf( DisplayPath* path, bool fill )
{
	if ( TesselatedPath* shape = dynamic_cast< TesselatedPath* >( path ) )
	{
		return fill ? shape->GetFillGeometry() : shape->GetStrokeGeometry();
	}
	StrokePath* line = dynamic_cast< StrokePath* >( path );
	return line ? line->GetGeometry() : nullptr;
}

// Leaves one value on the stack on both ways out, nil when there is no geometry, block or
// extension list.
void
VertexExtensionAdapter::Push( lua_State* L, DisplayPath& path, bool fill )
{
	Geometry* geometry = GeometryOf( &path, fill );
	Geometry::ExtensionBlock* block = geometry ? geometry->GetExtensionBlock() : nullptr;
	if ( ! block || ! block->GetList() ) { lua_pushnil( L ); return; }
	LuaUserdataProxy* proxy = static_cast< LuaUserdataProxy* >( block->fProxy );
	// The block remembers the proxy, so later reads give Lua the same proxy and not a second one
	// for the same data.
	if ( ! proxy )
	{
		proxy = LuaUserdataProxy::New( L, &path );
		// A line's only geometry is its stroke.
		const bool isFill = fill && dynamic_cast< TesselatedPath* >( &path );
		// The adapter fixes for the proxy's life which geometry it means, so a line asked with
		// fill set must still get Stroke.
		proxy->SetAdapter( isFill ? &Fill() : &Stroke() );
		block->fProxy = proxy;
	}
	proxy->Push( L );
}

void
VertexExtensionAdapter::Attach( lua_State* L, DisplayPath& path, bool fill, const char* name, const char* owner )
{
	Geometry* geometry = GeometryOf( &path, fill );
	if ( ! geometry ) { return; }
	// The name is looked up before the geometry is tested, so an unknown name gives the first
	// warning even where an extension is already bound.
	std::shared_ptr< FormatExtensionList > list = VertexExtensionRegistry::Get( L ).Find( name );
	if ( ! list )
	{
		Lua::Warning( L, "Unable to find attribute `%s`", name ? name : "" );
		return;
	}
	// An extension already bound stays as it is; a second name does not replace it.
	if ( geometry->GetExtensionList() )
	{
		Lua::Warning( L, "%s object already has a %s extension.", owner, fill ? "fill" : "stroke" );
		return;
	}
	Geometry::ExtensionBlock* block = geometry->EnsureExtension();
	// The list goes in before UpdateData, so the block knows its extension when its data is sized.
	block->SetExtensionList( list );
	block->UpdateData( geometry->GetStoredOnGPU(), VertexCount( path, fill, *geometry ) );
	// The path may have no observer; with one, the geometry is marked as changed.
	if ( path.GetObserver() ) { path.GetObserver()->Invalidate( kGeometryFlag ); }
}

void
VertexExtensionAdapter::DidChangeVertexCount( DisplayPath& path, bool fill )
{
	Geometry* geometry = GeometryOf( &path, fill );
	Geometry::ExtensionBlock* block = geometry ? geometry->GetExtensionBlock() : nullptr;
	// Does nothing for a geometry without an extension block, so it may be called for any path.
	if ( block ) { block->UpdateData( geometry->GetStoredOnGPU(), VertexCount( path, fill, *geometry ) ); }
}

const PerfectKeyHash&
VertexExtensionAdapter::GetHash( lua_State* ) const
{
	int count = 0;
	const char* const* keys = DisplayPath::ExtensionAdapter::Keys( count );
	// Built on the first call and kept; the keys and count fetched by later calls are not used.
	static const PerfectKeyHash sHash( nullptr, keys, (U32)count, 0, 0 );
	return sHash;
}

int
VertexExtensionAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	Geometry* geometry = GeometryOf( PathOf( proxy ), fIsFill );
	if ( ! geometry ) { return 0; }
	switch ( GetHash( L ).Lookup( key ) )
	{
		case kGetAttributeDetails:
		case kSetAttributeValue:
			// The proxy becomes the closure's upvalue, which MethodTarget reads and which keeps
			// the proxy reachable while Lua holds the method.
			proxy.Push( L );
			lua_pushcclosure( L, kGetAttributeDetails == GetHash( L ).Lookup( key ) ? &GetAttributeDetails : &SetAttributeValue, 1 );
			return 1;
		case kInstances:
			return DisplayPath::ExtensionAdapter::PushInstances( L, *geometry );
		default:
			return 0;
	}
}

bool
VertexExtensionAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	DisplayPath* path = PathOf( proxy );
	Geometry* geometry = GeometryOf( path, fIsFill );
	// The path is not null past this test, since a null path has no geometry, so its observer can
	// be asked for below.
	if ( ! geometry || kInstances != GetHash( L ).Lookup( key ) ) { return false; }
	return DisplayPath::ExtensionAdapter::SetInstances( L, *geometry, path->GetObserver(), lua_tonumber( L, valueIndex ) );
}

void
VertexExtensionAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	// The object is read directly, without the attached test of PathOf. The block keeps a plain
	// pointer to the proxy, so the geometry is told before the proxy goes.
	Geometry* geometry = GeometryOf( static_cast< DisplayPath* >( proxy.GetObject() ), fIsFill );
	if ( geometry ) { DisplayPath::ExtensionAdapter::WillFinalize( *geometry ); }
}

} // namespace Rtt
