/*
 * Compiles vertex extension descriptions into an attribute array and a group array, and answers
 * layout, lookup and compatibility questions about them. Groups hold only a count of attributes,
 * not their position, so the iterator, FindGroup and GroupStart find positions by summing the
 * counts of earlier groups. Build establishes the order this depends on. For a draw, Compatible
 * tells whether a geometry list can feed a shader list, and ReconcileFormats sends the geometry's
 * version of the attributes the shader uses to the command buffer.
 */
#include "renderer/Rtt_FormatExtensionList.h"

#include "Core/Rtt_String.h"
#include "renderer/Rtt_CommandBuffer.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Rtt
{

// Attribute

uint32_t FormatExtensionList::Attribute::GetSize() const
{
	return GetComponentCount() * ( type != 0 ? 4 : 1 );
}

uint16_t FormatExtensionList::Attribute::Pack( uint32_t offset, uint32_t components, bool normalized )
{
	// Two components at offset 4, not normalised, pack to 0x4004. The masks silently cut larger
	// values, so Build checks the ranges first.
	return uint16_t( ( offset & 0x1FFF ) | ( ( components & 0x3 ) << 13 ) | ( normalized ? 0x8000 : 0 ) );
}

// Group

uint32_t FormatExtensionList::Group::GetValueCount( uint32_t n ) const
{
	// Rounds up: 5 instances with divisor 2 need 3 values. The 64-bit sum cannot wrap for a large
	// n.
	return divisor ? uint32_t( ( uint64_t( n ) + divisor - 1 ) / divisor ) : 0;
}

uint32_t FormatExtensionList::Group::GetWindowAttributeCount( uint32_t n ) const
{
	// Successive windows overlap in all but one value, so 10 windows of 3 span 12 values, not 30.
	return n + count - 1;
}

uint32_t FormatExtensionList::Group::GetDataSize( uint32_t n, const Attribute* first ) const
{
	const uint64_t values = GetValueCount( n );
	uint64_t size;
	if ( IsWindow() )
	{
		// Four instances with divisor 1 and a window of 3 four-byte attributes take 4 + 3 - 1 = 6
		// values, or 24 bytes. The condition keeps an empty group from subtracting one.
		size = ( values + count - ( count > 0 ? 1 : 0 ) ) * ( first ? first->GetSize() : 0 );
	}
	else
	{
		size = values * this->size;
	}
	// Saturates, so that an oversized result does not wrap to a small one.
	return size <= 0xFFFFFFFFull ? uint32_t( size ) : 0xFFFFFFFFu;
}

uint32_t FormatExtensionList::Group::GetVertexCount( uint32_t n, const Attribute* first ) const
{
	return Geometry::Vertex::SizeInVertices( GetDataSize( n, first ) );
}

// Iterator

FormatExtensionList::Iterator::Iterator( const FormatExtensionList* list, GroupFilter filter, IterationPolicy policy )
:	fList( ( list && list->GetGroupCount() > 0 ) ? list : nullptr ),
	fFilter( filter ),
	fPolicy( policy ),
	fGroupStart( 0 ),
	fPosition( 0 ),
	fGroupIndex( 0 )
{
	// A null fList marks the end of the walk, so a null or empty list is done from the start. Only
	// group 0 can be per vertex, so stepping over it leaves the instanced groups; fGroupStart
	// takes its count so that attribute indices still refer to the whole list.
	if ( fList && kInstancedGroups == filter && fList->HasVertexRateData() )
	{
		fGroupStart = fList->GetGroups()[0].count;
		fGroupIndex = 1;
		if ( fGroupIndex >= fList->GetGroupCount() )
		{
			fList = nullptr;
		}
	}
	SkipEmptyGroups();
}

void FormatExtensionList::Iterator::NextGroup()
{
	// The count of the group being left must be added before fGroupIndex moves on.
	fGroupStart += fList->GetGroups()[fGroupIndex].count;
	++fGroupIndex;
	fPosition = 0;
	if ( kFirstGroup == fFilter || fGroupIndex >= fList->GetGroupCount() )
	{
		fList = nullptr;
	}
}

void FormatExtensionList::Iterator::SkipEmptyGroups()
{
	// A per-attribute walk has nothing to visit in a group without attributes.
	while ( fList && kPerAttribute == fPolicy && 0 == fList->GetGroups()[fGroupIndex].count )
	{
		NextGroup();
	}
}

void FormatExtensionList::Iterator::Advance()
{
	if ( ! fList )
	{
		return;
	}
	if ( kPerAttribute == fPolicy && fPosition + 1 < fList->GetGroups()[fGroupIndex].count )
	{
		++fPosition;
		return;
	}
	NextGroup();
	SkipEmptyGroups();
}

const FormatExtensionList::Group* FormatExtensionList::Iterator::GetGroup() const
{
	return fList ? &fList->GetGroups()[fGroupIndex] : nullptr;
}

const FormatExtensionList::Attribute* FormatExtensionList::Iterator::GetAttribute() const
{
	// A per-group walk can stand on an empty last group, where the index equals the attribute
	// count.
	if ( ! fList || GetAttributeIndex() >= fList->GetAttributeCount() )
	{
		return nullptr;
	}
	return &fList->GetAttributes()[GetAttributeIndex()];
}

// FormatExtensionList

FormatExtensionList::FormatExtensionList()
:	fAttributes( nullptr ),
	fGroups( nullptr ),
	fAttributeCount( 0 ),
	fGroupCount( 0 ),
	fInstanceID( false ),
	fOwnsStorage( false ),
	fSortedNames( false )
{
}

uint32_t FormatExtensionList::HashName( const char* name )
{
	return String::Hash( name );
}

namespace
{

bool Refuse( uint32_t index, const char* reason )
{
	RenderLogPrintf( "ERROR: vertex extension attribute %u %s\n", index, reason );
	return false;
}

} // anonymous namespace

// Places the attributes in one pass. Each window gets a group of its own, per-vertex attributes
// share group 0, and the other instanced attributes share one group per divisor. A later attribute
// can join an earlier group, so the stored order may differ from the order of the description. The
// first attribute refused ends the build, before any list is allocated.
FormatExtensionList* FormatExtensionList::Build( Rtt_Allocator*, const LumoraVertexExtension* extension )
{
	if ( ! extension || 0 == extension->count || ! extension->attributes )
	{
		RenderLogPrintf( "ERROR: vertex extension has no attributes\n" );
		return nullptr;
	}

	std::vector<Group> groups;
	std::vector<Attribute> attributes;
	std::vector<std::string> names;

	// Insertion point of the next attribute of a group: right after the group's last one.
	auto groupEnd = [&]( size_t groupIndex )
	{
		size_t end = 0;
		for ( size_t g = 0; g <= groupIndex; ++g )
		{
			end += groups[g].count;
		}
		return end;
	};

	for ( uint32_t i = 0; i < extension->count; ++i )
	{
		const LumoraVertexAttribute& d = extension->attributes[i];
		const uint32_t components = d.components & 0x3;
		if ( ! d.name || ! d.name[0] )
		{
			Refuse( i, "has no name" );
			return nullptr;
		}
		if ( 0 == components || d.components > 3 )
		{
			// Two bits hold the count: 4 would silently become 0.
			Refuse( i, "must have 1 to 3 components" );
			return nullptr;
		}

		Attribute attribute;
		attribute.type = uint16_t( d.type & 0xFFFF );
		attribute.packed = Attribute::Pack( 0, components, d.normalized != 0 );
		const uint32_t attributeSize = attribute.GetSize();

		if ( d.windowSize >= 2 )
		{
			// The last offset must fit in 13 bits, at most 8191. A window of 3 attributes of 12
			// bytes each has offsets 0, 12 and 24.
			if ( uint32_t( d.windowSize - 1 ) * attributeSize > 0x1FFF )
			{
				Refuse( i, "has a window too large for the attribute offsets" );
				return nullptr;
			}
			Group group;
			// A window is always instanced: a replication of 0 becomes divisor 1 here, so the
			// group cannot be taken for per-vertex data.
			group.divisor = d.instancesToReplicate > 1 ? d.instancesToReplicate : 1;
			group.count = d.windowSize;
			group.size = 0;
			groups.push_back( group );
			for ( uint32_t k = 1; k <= d.windowSize; ++k )
			{
				char suffix[16];
				snprintf( suffix, sizeof( suffix ), "%i", int( k ) );
				std::string name = std::string( d.name ) + suffix;
				Attribute windowed = attribute;
				// Names are numbered from 1 and offsets from 0: "w" with a window of 2 gives w1 at
				// offset 0 and w2 one attribute further.
				windowed.nameHash = HashName( name.c_str() );
				windowed.packed = Attribute::Pack( ( k - 1 ) * attributeSize, components, d.normalized != 0 );
				attributes.push_back( windowed );
				names.push_back( name );
			}
			continue;
		}

		size_t groupIndex = 0;
		if ( 0 == d.instancesToReplicate )
		{
			if ( groups.empty() || groups[0].IsInstanceRate() )
			{
				Group group = { 0, 0, 0 };
				// Putting the empty group in front moves no attributes. groupEnd( 0 ) is then 0,
				// so its first attribute goes ahead of those already stored.
				groups.insert( groups.begin(), group );
			}
			groupIndex = 0;
		}
		else
		{
			groupIndex = groups.size();
			for ( size_t g = 0; g < groups.size(); ++g )
			{
				// Windows are passed over even when the divisor matches, because adding to one
				// would give it a size and IsWindow would no longer hold.
				if ( ! groups[g].IsWindow() && groups[g].divisor == d.instancesToReplicate )
				{
					groupIndex = g;
					break;
				}
			}
			if ( groupIndex == groups.size() )
			{
				Group group = { d.instancesToReplicate, 0, 0 };
				groups.push_back( group );
			}
		}

		// Taken only once groups has its final size for this attribute, since an insertion could
		// invalidate the reference.
		Group& group = groups[groupIndex];
		// Limiting the whole record to 8191 bytes keeps every offset within its 13 bits and the
		// sum within the 16-bit size.
		if ( group.size + attributeSize > 0x1FFF )
		{
			Refuse( i, "does not fit in its group's record" );
			return nullptr;
		}
		attribute.nameHash = HashName( d.name );
		// The offset is the size so far, without alignment padding: after a 3-byte attribute, the
		// next one starts at 3.
		attribute.packed = Attribute::Pack( group.size, components, d.normalized != 0 );
		const size_t at = groupEnd( groupIndex );
		attributes.insert( attributes.begin() + at, attribute );
		// Inserted at the same position as the attribute, so names[i] goes on naming
		// attributes[i].
		names.insert( names.begin() + at, std::string( d.name ) );
		group.size = uint16_t( group.size + attributeSize );
		group.count = uint16_t( group.count + 1 );
	}

	// Both counts are stored in 16 bits, and the casts below would cut larger ones.
	if ( attributes.size() > 0xFFFF || groups.size() > 0xFFFF )
	{
		RenderLogPrintf( "ERROR: vertex extension has too many attributes\n" );
		return nullptr;
	}

	FormatExtensionList* list = new FormatExtensionList;
	list->fOwnedAttributes = std::move( attributes );
	list->fOwnedGroups = std::move( groups );
	// The pointers are taken after the moves, so they refer to the storage the list itself owns.
	list->fAttributes = list->fOwnedAttributes.data();
	list->fGroups = list->fOwnedGroups.data();
	list->fAttributeCount = uint16_t( list->fOwnedAttributes.size() );
	list->fGroupCount = uint16_t( list->fOwnedGroups.size() );
	for ( size_t i = 0; i < names.size(); ++i )
	{
		list->fNames.push_back( NamedAttribute{ names[i], uint32_t( i ) } );
	}
	// The instance index is honoured only when no group advances per instance. With two or more
	// groups, at least one does.
	const bool noInstanceData = 0 == list->fGroupCount
		|| ( 1 == list->fGroupCount && ! list->fGroups[0].IsInstanceRate() );
	list->fInstanceID = noInstanceData && extension->instanceByID != 0;
	list->fOwnsStorage = true;
	list->fSortedNames = true;
	return list;
}

FormatExtensionList FormatExtensionList::FromArrays( const Group* groups, uint16_t groupCount,
	const Attribute* attributes, uint16_t attributeCount )
{
	// The arrays must outlive the list, which neither copies nor frees them.
	FormatExtensionList list;
	list.fGroups = groups;
	list.fGroupCount = groupCount;
	list.fAttributes = attributes;
	list.fAttributeCount = attributeCount;
	return list;
}

uint32_t FormatExtensionList::ExtraVertexCount() const
{
	return HasVertexRateData() ? Geometry::Vertex::SizeInVertices( fGroups[0].size ) : 0;
}

uint32_t FormatExtensionList::GetExtraVertexSize( const FormatExtensionList* list )
{
	return list ? list->ExtraVertexCount() * sizeof( Geometry::Vertex ) : 0;
}

uint32_t FormatExtensionList::GetVertexSize( const FormatExtensionList* list )
{
	// Extra data is counted in whole stock vertices, so the result is a multiple of sizeof(
	// Geometry::Vertex ).
	return sizeof( Geometry::Vertex ) + GetExtraVertexSize( list );
}

uint32_t FormatExtensionList::InstanceGroupCount() const
{
	return HasVertexRateData() ? fGroupCount - 1u : fGroupCount;
}

bool FormatExtensionList::HasVertexRateData() const
{
	return fGroupCount > 0 && ! fGroups[0].IsInstanceRate();
}

bool FormatExtensionList::HasInstanceRateData() const
{
	// Only a lone group needs testing: with more, those after group 0 are instanced.
	if ( 1 == fGroupCount )
	{
		return fGroups[0].IsInstanceRate();
	}
	return fGroupCount > 0;
}

// Answers the first match, so two names with the same hash cannot be told apart here.
int FormatExtensionList::FindHash( uint32_t hash ) const
{
	for ( uint32_t i = 0; i < fAttributeCount; ++i )
	{
		if ( fAttributes[i].nameHash == hash )
		{
			return int( i );
		}
	}
	return -1;
}

int FormatExtensionList::FindName( const char* name )
{
	if ( ! name )
	{
		return -1;
	}
	for ( size_t i = 0; i < fNames.size(); ++i )
	{
		if ( fNames[i].name == name )
		{
			if ( i > 0 )
			{
				// A repeated lookup of the same name then ends at the first entry. Table position
				// and attribute index now differ, which is why the stored index is returned and
				// not i.
				std::swap( fNames[0], fNames[i] );
				fSortedNames = false;
			}
			return int( fNames[0].index );
		}
	}
	return -1;
}

void FormatExtensionList::SortNames()
{
	if ( ! fNames.empty() && ! fSortedNames )
	{
		// Restores the order Build left, where entry i names attribute i.
		std::sort( fNames.begin(), fNames.end(),
			[]( const NamedAttribute& a, const NamedAttribute& b ) { return a.index < b.index; } );
		fSortedNames = true;
	}
}

// The index is a position in the names table, which equals the attribute index only while the
// table is sorted; outIndex receives the actual attribute index. FindName and SortNames may move
// the strings, so the returned pointer should not be kept across them.
const char* FormatExtensionList::FindNameByAttribute( uint32_t index, uint32_t* outIndex ) const
{
	if ( index >= fNames.size() )
	{
		return nullptr;
	}
	if ( outIndex )
	{
		*outIndex = fNames[index].index;
	}
	return fNames[index].name.c_str();
}

// With group counts 2 and 3, attribute 1 is in group 0 and attribute 2 in group 1. An index past
// the end answers the last group; -1 means there are no groups.
int FormatExtensionList::FindGroup( uint32_t attributeIndex ) const
{
	if ( 0 == fGroupCount )
	{
		return -1;
	}
	uint32_t end = 0;
	for ( uint32_t g = 0; g < fGroupCount; ++g )
	{
		end += fGroups[g].count;
		if ( attributeIndex < end )
		{
			return int( g );
		}
	}
	return int( fGroupCount ) - 1;
}

uint32_t FormatExtensionList::GroupStart( uint32_t groupIndex ) const
{
	uint32_t start = 0;
	for ( uint32_t g = 0; g < groupIndex && g < fGroupCount; ++g )
	{
		start += fGroups[g].count;
	}
	return start;
}

int FormatExtensionList::FindCorrespondingInstanceGroup( const Group* group, const Attribute* attribute,
	uint32_t* outAttributeIndex ) const
{
	if ( ! group )
	{
		return -1;
	}
	for ( Iterator it = Iterator::InstancedGroups( this ); ! it.IsDone(); it.Advance() )
	{
		const Group* candidate = it.GetGroup();
		if ( candidate->divisor != group->divisor || candidate->IsWindow() != group->IsWindow() )
		{
			continue;
		}
		const uint32_t start = it.GetAttributeIndex();
		if ( group->IsWindow() )
		{
			// A list may hold several windows with the same divisor, so the first attribute's name
			// decides between them. Other groups need no name, since Build makes one per divisor.
			if ( ! attribute || start >= fAttributeCount || fAttributes[start].nameHash != attribute->nameHash )
			{
				continue;
			}
		}
		if ( outAttributeIndex )
		{
			*outAttributeIndex = start;
		}
		return int( it.GetGroupIndex() );
	}
	return -1;
}

// Each shader attribute must exist in the geometry with the same type, divisor and window shape.
// The geometry may have more attributes, and the order within the lists does not matter. A null
// shader list asks for nothing and so fits any geometry.
bool FormatExtensionList::Compatible( const FormatExtensionList* shader, const FormatExtensionList* geometry )
{
	if ( ! shader )
	{
		return true;
	}
	if ( ! geometry )
	{
		return false;
	}
	if ( geometry->fGroupCount < shader->fGroupCount || geometry->fAttributeCount < shader->fAttributeCount )
	{
		return false;
	}

	bool anyInstanced = false;
	for ( uint32_t i = 0; i < shader->fAttributeCount; ++i )
	{
		const Attribute& attribute = shader->fAttributes[i];
		const int found = geometry->FindHash( attribute.nameHash );
		if ( found < 0 || geometry->fAttributes[found].type != attribute.type )
		{
			return false;
		}
		const Group& geometryGroup = geometry->fGroups[geometry->FindGroup( uint32_t( found ) )];
		const Group& shaderGroup = shader->fGroups[shader->FindGroup( i )];
		if ( geometryGroup.divisor != shaderGroup.divisor || geometryGroup.IsWindow() != shaderGroup.IsWindow() )
		{
			return false;
		}
		if ( geometryGroup.IsWindow() && geometryGroup.count != shaderGroup.count )
		{
			return false;
		}
		anyInstanced = anyInstanced || geometryGroup.IsInstanceRate();
	}

	// When anyInstanced is set, the equal divisors above already prove that the shader has an
	// instanced group. In effect this refuses a geometry that uses the instance index with a
	// shader that has no instancing.
	if ( ( anyInstanced || geometry->fInstanceID ) && ! ( shader->fInstanceID || shader->HasInstanceRateData() ) )
	{
		RenderLogPrintf( "WARNING: geometry list instantiated, but not shader list.\n" );
		return false;
	}
	return true;
}

bool FormatExtensionList::Match( const FormatExtensionList* a, const FormatExtensionList* b )
{
	if ( ! a || ! b )
	{
		// Two null lists match; a null list never matches a real one.
		return a == b;
	}
	// Bytes can be compared directly because both structs fill their 8 bytes without padding.
	// Names and the instance index flag play no part.
	return a->fGroupCount == b->fGroupCount
		&& a->fAttributeCount == b->fAttributeCount
		&& ( 0 == a->fGroupCount || 0 == memcmp( a->fGroups, b->fGroups, a->fGroupCount * sizeof( Group ) ) )
		&& ( 0 == a->fAttributeCount
			|| 0 == memcmp( a->fAttributes, b->fAttributes, a->fAttributeCount * sizeof( Attribute ) ) );
}

void FormatExtensionList::ReconcileFormats( Rtt_Allocator*, CommandBuffer* buffer,
	const FormatExtensionList* shaderList, const FormatExtensionList* geometryList, uint32_t firstVertex )
{
	std::vector<Attribute> attributes;
	std::vector<Group> groups;
	std::vector<int> sourceGroups; // geometry group each new group was copied from

	if ( shaderList && geometryList )
	{
		for ( uint32_t i = 0; i < shaderList->fAttributeCount; ++i )
		{
			const int found = geometryList->FindHash( shaderList->fAttributes[i].nameHash );
			if ( found < 0 )
			{
				continue; // the lists are incompatible: leave the attribute out
			}
			// Taken in the shader's order but with the geometry's offsets, since those describe
			// where the data lies.
			attributes.push_back( geometryList->fAttributes[found] );
			const int geometryGroup = geometryList->FindGroup( uint32_t( found ) );
			size_t g = 0;
			while ( g < sourceGroups.size() && sourceGroups[g] != geometryGroup )
			{
				++g;
			}
			if ( g == sourceGroups.size() )
			{
				Group copy = geometryList->fGroups[geometryGroup];
				// Only the count starts again; the size stays that of the geometry's full record.
				// If a group holds three 12-byte attributes and the shader uses the first and
				// third, the copy has count 2, size 36 and offsets 0 and 24.
				copy.count = 0;
				groups.push_back( copy );
				sourceGroups.push_back( geometryGroup );
			}
			groups[g].count = uint16_t( groups[g].count + 1 );
		}
	}

	// The list borrows the two local vectors and is valid only during this call. When either input
	// is null it is empty, but the command is still issued.
	FormatExtensionList list = FromArrays( groups.data(), uint16_t( groups.size() ),
		attributes.data(), uint16_t( attributes.size() ) );
	const uint16_t geometryAttributeCount = geometryList ? geometryList->fAttributeCount : 0;
	const uint16_t stride = uint16_t( GetVertexSize( geometryList ) );
	buffer->BindVertexFormat( &list, geometryAttributeCount, stride, firstVertex );
}

} // namespace Rtt
