/*
 * Moves tesselated shapes from their vertex caches into renderer geometries, and lets Lua read and
 * write the extra attributes attached to those geometries. UpdateGeometry transforms positions on
 * the way, so the caches stay in source space while the geometry holds destination space. The
 * observer decides how geometries and extension proxies are let go: they are queued when one is
 * set, and deleted or detached at once when none is. The Lua operations share the geometry's
 * extension block, where SetInstances sizes the instance buffers that SetAttributeValue later
 * writes into within their bounds.
 */
#include "Display/Paths/Rtt_DisplayPath.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Rtt_Matrix.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Paths/Rtt_VertexCache.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_Geometry.h"

#include <algorithm>
#include <cstring>

namespace Rtt
{

// With depths {0.1, 0.2, 0.3} and an index map {0, 0, 3}, vertex 1 gets 0.1, vertex 2 maps to
// entry 3 and gets 0, and vertex 5 lies past the map and gets 0.
float
DisplayPath::DepthForVertex( const VertexCache& cache, S32 i, bool useIndexMap )
{
	const VertexCache::ArrayFloat* z = cache.FindFloatArray( VertexCache::kZKey );
	if ( ! z ) { return 0.0f; }

	S32 source = i;
	if ( useIndexMap )
	{
		if ( const VertexCache::ArrayIndex* map = cache.FindIndexArray( VertexCache::kIndexMapKey ) )
		{
			if ( i >= map->Length() ) { return 0.0f; }
			source = ( *map )[i];
		}
	}
	return ( source >= 0 && source < z->Length() ) ? ( *z )[source] : 0.0f;
}

void
DisplayPath::UpdateGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst,
	U32 flags, const Array< U16 >* indices )
{
	if ( 0 == flags ) { return; }

	const VertexCache::ArrayVertex2& vertices = cache.Vertices();
	const VertexCache::ArrayVertex2& texVertices = cache.TexVertices();
	const U32 n = (U32)vertices.Length();
	// Room for the indices is reserved even when kIndicesMask is not set; the used index count
	// changes only with that bit.
	const U32 m = indices ? (U32)indices->Length() : 0;

	// Taking the larger value for each count keeps growth of one from shrinking the other: with 10
	// vertices and 30 indices allocated, a need for 12 and 6 resizes to 12 and 30.
	if ( geometry.GetVerticesAllocated() < n || geometry.GetIndicesAllocated() < m )
	{
		geometry.Resize( std::max( n, geometry.GetVerticesAllocated() ),
			std::max( m, geometry.GetIndicesAllocated() ), true );
	}

	// Fetched only after the resize, which may replace the storage.
	Geometry::Vertex* dst = geometry.GetVertexData();
	const bool copyPositions = ( flags & kVerticesMask );
	const bool copyTexCoords = ( flags & kTexVerticesMask );
	const S32 texCount = texVertices.Length();
	for ( U32 i = 0; i < n; i++ )
	{
		Geometry::Vertex& v = dst[i];
		if ( copyPositions )
		{
			// The point is a copy, because transforming the cached vertex in place would apply the
			// matrix again on the next update.
			Vertex2 p = vertices[i];
			srcToDst.ApplyToPoint( p );
			v.x = p.x;
			v.y = p.y;
			v.z = DepthForVertex( cache, (S32)i, true );
		}
		// The cache may hold fewer texture coordinates than vertices; the vertices beyond them
		// keep the values they had.
		if ( copyTexCoords && (S32)i < texCount )
		{
			v.u = texVertices[i].x;
			v.v = texVertices[i].y;
			v.q = 1.0f;
		}
	}
	geometry.SetVerticesUsed( n );

	if ( ( flags & kIndicesMask ) && indices )
	{
		Geometry::Index* dstIndices = geometry.GetIndexData();
		for ( U32 i = 0; i < m; i++ )
		{
			dstIndices[i] = ( *indices )[i];
		}
		geometry.Invalidate();
		geometry.SetIndicesUsed( m );
	}
}

void
DisplayPath::GrowExtensionData( Geometry& geometry )
{
	Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
	if ( block && block->GetList() )
	{
		// The larger of the two counts is used, so the extension data covers spare capacity as
		// well as the vertices drawn. UpdateGeometry does not do this itself, so a caller that
		// changes the vertex count has to follow up with this call.
		block->UpdateData( geometry.GetStoredOnGPU(), std::max( geometry.GetVerticesUsed(), geometry.GetVerticesAllocated() ) );
	}
}

DisplayPath::DisplayPath()
:	fObserver( nullptr ),
	fAdapter( nullptr ),
	fProxy( nullptr )
{
}

DisplayPath::~DisplayPath()
{
	if ( fProxy && fObserver )
	{
		ReleaseProxy( fProxy );
	}
	else if ( LuaUserdataProxy* proxy = fProxy )
	{
		// No scene to hand it to: cut it loose (its Lua reference goes with the state).
		fProxy = nullptr;
		proxy->Detach();
	}
}

void
DisplayPath::SetObserver( MPaintObserver* observer )
{
	// Only the pointer is stored here. This class holds no paints, so a subclass that does must
	// override this to pass the observer on.
	fObserver = observer;
}

void
DisplayPath::ReleaseProxy( LuaUserdataProxy* proxy )
{
	if ( proxy && fObserver ) { fObserver->QueueReleaseProxy( proxy ); }
	// The argument may be a proxy other than the path's own, in which case fProxy stays as it is.
	if ( proxy == fProxy ) { fProxy = nullptr; }
}

bool
DisplayPath::ReplacePaint( Paint*& slot, Paint* paint )
{
	// Setting the same paint again must stop here, or the delete below would destroy the paint
	// being stored.
	if ( paint == slot ) { return false; }

	const bool wasEmpty = ( nullptr == slot );
	// The slot must own its paint, since whatever it holds is deleted. A null paint just empties
	// the slot.
	delete slot;
	slot = paint;
	if ( paint ) { paint->SetObserver( fObserver ); }
	return wasEmpty;
}

void
DisplayPath::TranslateGeometry( Geometry& geometry, float dx, float dy )
{
	// These positions have already been through the matrix, so dx and dy are in destination space.
	// The vertex caches are not moved.
	Geometry::Vertex* v = geometry.GetVertexData();
	for ( U32 i = 0, n = geometry.GetVerticesUsed(); i < n; i++ )
	{
		v[i].x += dx;
		v[i].y += dy;
	}
}

void
DisplayPath::ReleaseExtensionProxy( Geometry* geometry )
{
	// Call this before ReleaseGeometry, which may delete the geometry and its block at once.
	Geometry::ExtensionBlock* block = geometry ? geometry->GetExtensionBlock() : nullptr;
	if ( block && block->fProxy )
	{
		LuaUserdataProxy* proxy = static_cast< LuaUserdataProxy* >( block->fProxy );
		// Without an observer the proxy is cut loose at once: it must not outlive the path.
		if ( fObserver ) { fObserver->QueueReleaseProxy( proxy ); }
		else { proxy->Detach(); }
		block->fProxy = nullptr;
	}
}

void
DisplayPath::ReleaseGeometry( Geometry* geometry )
{
	if ( ! geometry ) { return; }
	if ( fObserver )
	{
		// The caller's pointer is not cleared in either branch, so it has to drop or replace it
		// itself.
		fObserver->QueueRelease( geometry );
	}
	else
	{
		delete geometry;
	}
}

} // namespace Rtt

// ----------------------------------------------------------------------------
// DisplayPath::ExtensionAdapter
// ----------------------------------------------------------------------------

namespace Rtt
{

namespace
{

const U16 kGeometryBit = 0x01;

// The attribute of that name, or -1.
int
FindAttribute( const FormatExtensionList& list, const char* name )
{
	return name ? list.FindHash( FormatExtensionList::HashName( name ) ) : -1;
}

// Writes the values in the attribute's own type at dst.
void
WriteValues( U8* dst, const FormatExtensionList::Attribute& attribute, const lua_Number values[3] )
{
	// At most three components are written. Type 0 packs them one byte apart; any other type is
	// stored as consecutive floats.
	const U32 components = attribute.GetComponentCount();
	for ( U32 i = 0; i < components && i < 3; i++ )
	{
		if ( 0 == attribute.type )
		{
			dst[i] = Rtt_SaturateCast< U8 >( values[i] );
		}
		else
		{
			const float f = Rtt_ToFloat( values[i] );
			// Copied bytewise because dst comes from a byte offset and need not be aligned for a
			// float.
			memcpy( dst + i * sizeof( float ), &f, sizeof( f ) );
		}
	}
}

} // namespace

const DisplayPath::ExtensionAdapter&
DisplayPath::ExtensionAdapter::Fill()
{
	// Built on the first call and kept until the program ends, so the reference can be held.
	static const ExtensionAdapter sFill( true );
	return sFill;
}

const DisplayPath::ExtensionAdapter&
DisplayPath::ExtensionAdapter::Stroke()
{
	static const ExtensionAdapter sStroke( false );
	return sStroke;
}

const char* const*
DisplayPath::ExtensionAdapter::Keys( int& count )
{
	static const char* const kKeys[] = { "getAttributeDetails", "instances", "setAttributeValue" };
	count = (int)( sizeof( kKeys ) / sizeof( kKeys[0] ) );
	return kKeys;
}

int
DisplayPath::ExtensionAdapter::PushAttributeDetails( lua_State* L, const Geometry& geometry, const char* name )
{
	// Each path through this method pushes exactly one value, a table or nil, to match the
	// returned count.
	const FormatExtensionList* list = geometry.GetExtensionList();
	if ( ! list )
	{
		LumoraLuaWarning( L, "No extension bound." );
		lua_pushnil( L );
		return 1;
	}

	const int found = FindAttribute( *list, name );
	if ( found < 0 )
	{
		LumoraLuaWarning( L, "No attribute named %s.", name ? name : "(nil)" );
		lua_pushnil( L );
		return 1;
	}

	const FormatExtensionList::Attribute& attribute = list->GetAttributes()[found];
	lua_createtable( L, 0, 4 );
	lua_pushstring( L, 0 == attribute.type ? "byte" : "float" );
	lua_setfield( L, -2, "type" );
	lua_pushinteger( L, attribute.GetComponentCount() );
	lua_setfield( L, -2, "components" );
	lua_pushinteger( L, attribute.GetOffset() );
	lua_setfield( L, -2, "offset" );
	if ( attribute.IsNormalized() )
	{
		lua_pushboolean( L, 1 );
		lua_setfield( L, -2, "normalized" );
	}
	return 1;
}

void
DisplayPath::ExtensionAdapter::SetAttributeValue( lua_State* L, Geometry& geometry, MPaintObserver* observer,
	int index, const char* name, int valueIndex )
{
	const FormatExtensionList* list = geometry.GetExtensionList();
	Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
	if ( ! list || ! block )
	{
		LumoraLuaWarning( L, "No extension bound." );
		return;
	}
	if ( index < 1 )
	{
		LumoraLuaWarning( L, "Index is non-positive" );
		return;
	}
	const int found = FindAttribute( *list, name );
	if ( found < 0 )
	{
		LumoraLuaWarning( L, "No attribute named %s.", name ? name : "(nil)" );
		return;
	}

	const FormatExtensionList::Attribute& attribute = list->GetAttributes()[found];
	lua_Number values[3] = { 0, 0, 0 };
	const U32 components = attribute.GetComponentCount();
	for ( U32 i = 0; i < components && i < 3; i++ )
	{
		// An absent argument is not nil to lua_isnil, but lua_tonumber turns it into 0 as well.
		values[i] = lua_isnil( L, valueIndex + (int)i ) ? 0 : lua_tonumber( L, valueIndex + (int)i );
	}

	// The index is at least 1 here, so the subtraction cannot wrap. The 64-bit type keeps the
	// offset products below from overflowing 32 bits.
	const U64 element = U64( index - 1 );
	const U64 size = attribute.GetSize();
	const int groupIndex = list->FindGroup( (U32)found );
	const FormatExtensionList::Group& group = list->GetGroups()[groupIndex];

	if ( group.IsInstanceRate() )
	{
		// Instance buffers leave out the vertex-rate group, so group numbers shift down by one
		// when there is such a group: group 2 then uses buffer 1.
		const size_t buffer = size_t( groupIndex - ( list->HasVertexRateData() ? 1 : 0 ) );
		const FormatExtensionList::Attribute* first = list->GetAttributes() + list->GroupStart( (U32)groupIndex );
		// A group size of 0 means stepping by the attribute's own size. With size 16 and offset 4,
		// index 3 is element 2 and starts at byte 36.
		const U64 stride = group.size ? group.size : size;
		const U64 start = element * stride + attribute.GetOffset();
		const U64 limit = group.GetDataSize( block->fInstanceCount, first );
		// Both limits matter: buffers never shrink, so one may reach past the current instance
		// count, and it may also be smaller than that count needs.
		if ( buffer >= block->fInstanceData.size() || start + size > limit
			|| start + size > block->fInstanceData[buffer].size() )
		{
			LumoraLuaWarning( L, "Index is out of bounds" );
			return;
		}
		WriteValues( block->fInstanceData[buffer].data() + start, attribute, values );
	}
	else
	{
		int count = 0;
		Geometry::Vertex* data = geometry.GetWritableExtendedVertexData( &count );
		const U64 extra = FormatExtensionList::GetExtraVertexSize( list );
		const U64 vertexSize = sizeof( Geometry::Vertex );
		// GPU-stored data interleaves each stock vertex with its extra bytes.
		const U64 start = geometry.GetStoredOnGPU()
			? vertexSize + element * ( vertexSize + extra ) + attribute.GetOffset()
			: element * extra + attribute.GetOffset();
		// The count is in stock vertices, so it is scaled to bytes. Outside GPU storage the extra
		// bytes are packed alone: with 8 extra bytes and offset 4, index 3 starts at byte 20.
		if ( ! data || start + size > U64( count ) * vertexSize )
		{
			LumoraLuaWarning( L, "Index %i is out of bounds.", index );
			return;
		}
		WriteValues( reinterpret_cast< U8* >( data ) + start, attribute, values );
	}

	if ( observer ) { observer->Invalidate( kGeometryBit ); }
}

int
DisplayPath::ExtensionAdapter::PushInstances( lua_State* L, const Geometry& geometry )
{
	const Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
	const bool instanced = Geometry::UsesInstancing( block, geometry.GetExtensionList() );
	// The block may be null, so it is read only once instancing is confirmed.
	lua_pushinteger( L, instanced ? block->fInstanceCount : 0 );
	return 1;
}

bool
DisplayPath::ExtensionAdapter::SetInstances( lua_State* L, Geometry& geometry, MPaintObserver* observer,
	lua_Number count )
{
	Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
	if ( ! block )
	{
		LumoraLuaWarning( L, "Unable to assign instances without extension." );
		return false;
	}

	const FormatExtensionList* list = block->GetList().get();
	const bool hasInstanceGroups = list && list->HasInstanceRateData();
	// A list that offers just an instance ID is accepted too; its count is stored and there are no
	// buffers to grow.
	if ( ! hasInstanceGroups && ! ( list && list->HasInstanceID() ) )
	{
		LumoraLuaWarning( L, "Extension has no instance-rate members." );
		return false;
	}
	// Tested before the conversion, since an unsigned count cannot show a negative. Zero is
	// accepted.
	if ( count < 0 )
	{
		LumoraLuaWarning( L, "Negative instance count" );
		return false;
	}

	const U32 n = Rtt_ToUInt32( count );
	block->fInstanceCount = n;
	if ( hasInstanceGroups )
	{
		for ( FormatExtensionList::Iterator it = FormatExtensionList::Iterator::InstancedGroups( list );
			! it.IsDone(); it.Advance() )
		{
			const size_t buffer = size_t( it.GetGroupIndex() - ( list->HasVertexRateData() ? 1 : 0 ) );
			// A group without a buffer is skipped; none is created here.
			if ( buffer >= block->fInstanceData.size() ) { continue; }
			const FormatExtensionList::Attribute* first = list->GetAttributes() + list->GroupStart( it.GetGroupIndex() );
			const size_t wanted = size_t( it.GetGroup()->GetVertexCount( n, first ) ) * sizeof( Geometry::Vertex );
			// New bytes start as zero. Lowering the count leaves the old values in place, and they
			// show again if it is raised later.
			if ( wanted > block->fInstanceData[buffer].size() )
			{
				block->fInstanceData[buffer].resize( wanted, 0 );
			}
		}
		if ( observer ) { observer->Invalidate( kGeometryBit ); }
	}
	return true;
}

void
DisplayPath::ExtensionAdapter::WillFinalize( Geometry& geometry )
{
	// Nothing is queued or detached because the proxy is already going away; a pointer left here
	// would be used by ReleaseExtensionProxy.
	if ( Geometry::ExtensionBlock* block = geometry.GetExtensionBlock() ) { block->fProxy = nullptr; }
}

} // namespace Rtt
