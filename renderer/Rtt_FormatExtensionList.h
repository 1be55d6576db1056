// Vertex attributes beyond the stock 44-byte vertex.
//
// A plug-in describes extra per-vertex, per-instance and window attributes with a
// LumoraVertexExtension; Build compiles it into an immutable list that effects and
// geometries share. The same type carries the reconciled format that the renderer
// writes into the command stream. Extension attributes use GL locations from 4 up.
//
// Order invariants of a built list: attributes are stored group by group in group order;
// the per-vertex group, when present, is group 0; a group's attributes are consecutive.
#ifndef _Rtt_FormatExtensionList_H__
#define _Rtt_FormatExtensionList_H__

#include "renderer/LumoraGraphicsTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct Rtt_Allocator;

namespace Rtt
{

class CommandBuffer;

class FormatExtensionList
{
	public:
		// 8 bytes, copied by value into the command stream.
		struct Attribute
		{
			uint32_t nameHash;
			uint16_t type; // 0 unsigned bytes, anything else 32-bit floats
			uint16_t packed; // bits 0-12 offset, 13-14 component count, 15 normalised

			uint16_t GetOffset() const { return packed & 0x1FFF; }
			uint32_t GetComponentCount() const { return ( packed >> 13 ) & 0x3; }
			bool IsNormalized() const { return ( packed & 0x8000 ) != 0; }
			// component count x ( 4 for float data, 1 for bytes )
			uint32_t GetSize() const;
			// Declared as a floating-point value in shaders.
			bool IsFloat() const { return IsNormalized() || type == 1; }

			static uint16_t Pack( uint32_t offset, uint32_t components, bool normalized );
		};

		// 8 bytes, copied by value into the command stream.
		struct Group
		{
			uint32_t divisor; // 0 per vertex, n > 0 advances every n instances
			uint16_t count; // attributes in the group
			uint16_t size; // summed size of the attributes; 0 marks a window group

			bool IsInstanceRate() const { return divisor != 0; }
			bool IsWindow() const { return size == 0; }

			uint32_t GetValueCount( uint32_t n ) const;
			uint32_t GetWindowAttributeCount( uint32_t n ) const;
			// Bytes of data for n vertices or instances; `first` is the group's first attribute.
			uint32_t GetDataSize( uint32_t n, const Attribute* first ) const;
			// That size in whole 44-byte vertices.
			uint32_t GetVertexCount( uint32_t n, const Attribute* first ) const;
		};

		struct NamedAttribute
		{
			std::string name;
			uint32_t index;
		};

		class Iterator
		{
			public:
				typedef enum _GroupFilter : int { kAllGroups = 0, kFirstGroup, kInstancedGroups } GroupFilter;
				typedef enum _IterationPolicy : int { kPerGroup = 0, kPerAttribute } IterationPolicy;

				Iterator( const FormatExtensionList* list, GroupFilter filter, IterationPolicy policy );

				static Iterator AllGroups( const FormatExtensionList* list ) { return Iterator( list, kAllGroups, kPerGroup ); }
				static Iterator AllAttributes( const FormatExtensionList* list ) { return Iterator( list, kAllGroups, kPerAttribute ); }
				static Iterator InstancedGroups( const FormatExtensionList* list ) { return Iterator( list, kInstancedGroups, kPerGroup ); }

				bool IsDone() const { return fList == nullptr; }
				void Advance();

				const Group* GetGroup() const;
				uint32_t GetGroupIndex() const { return fGroupIndex; }
				const Attribute* GetAttribute() const;
				uint32_t GetAttributeIndex() const { return fGroupStart + fPosition; }

			private:
				void NextGroup();
				void SkipEmptyGroups();

				const FormatExtensionList* fList;
				GroupFilter fFilter;
				IterationPolicy fPolicy;
				uint32_t fGroupStart;
				uint32_t fPosition;
				uint32_t fGroupIndex;
		};

	public:
		// Compiles a plug-in's description; null (with a logged reason) for an invalid one.
		// The caller owns the result.
		static FormatExtensionList* Build( Rtt_Allocator* allocator, const LumoraVertexExtension* extension );

		// A list that borrows the two arrays (no names, all flags 0).
		static FormatExtensionList FromArrays( const Group* groups, uint16_t groupCount,
			const Attribute* attributes, uint16_t attributeCount );

		// The engine string hash of a name (String::Hash).
		static uint32_t HashName( const char* name );

		static uint32_t GetExtraVertexSize( const FormatExtensionList* list );
		static uint32_t GetVertexSize( const FormatExtensionList* list );

		static bool Compatible( const FormatExtensionList* shaderList, const FormatExtensionList* geometryList );
		static bool Match( const FormatExtensionList* a, const FormatExtensionList* b );

		// Writes the vertex-format command for drawing geometry data with a shader's list.
		static void ReconcileFormats( Rtt_Allocator* allocator, CommandBuffer* buffer,
			const FormatExtensionList* shaderList, const FormatExtensionList* geometryList, uint32_t firstVertex );

	public:
		FormatExtensionList( const FormatExtensionList& ) = delete;
		FormatExtensionList& operator=( const FormatExtensionList& ) = delete;
		FormatExtensionList( FormatExtensionList&& ) = default;

		const Attribute* GetAttributes() const { return fAttributes; }
		const Group* GetGroups() const { return fGroups; }
		uint16_t GetAttributeCount() const { return fAttributeCount; }
		uint16_t GetGroupCount() const { return fGroupCount; }
		bool HasInstanceID() const { return fInstanceID; }
		bool OwnsStorage() const { return fOwnsStorage; }

		uint32_t ExtraVertexCount() const;
		uint32_t InstanceGroupCount() const;
		bool HasVertexRateData() const;
		bool HasInstanceRateData() const;

		int FindHash( uint32_t hash ) const;
		// Moves a found entry to the front of the names table (the table is then unsorted).
		int FindName( const char* name );
		void SortNames();
		const char* FindNameByAttribute( uint32_t index, uint32_t* outIndex = nullptr ) const;

		int FindGroup( uint32_t attributeIndex ) const;
		int FindCorrespondingInstanceGroup( const Group* group, const Attribute* attribute, uint32_t* outAttributeIndex ) const;

		// The index of the group's first attribute.
		uint32_t GroupStart( uint32_t groupIndex ) const;

	private:
		FormatExtensionList();

		const Attribute* fAttributes;
		const Group* fGroups;
		std::vector<Attribute> fOwnedAttributes;
		std::vector<Group> fOwnedGroups;
		std::vector<NamedAttribute> fNames;
		uint16_t fAttributeCount;
		uint16_t fGroupCount;
		bool fInstanceID;
		bool fOwnsStorage;
		bool fSortedNames;
};

static_assert( sizeof( FormatExtensionList::Attribute ) == 8, "attributes are 8 bytes in the stream" );
static_assert( sizeof( FormatExtensionList::Group ) == 8, "groups are 8 bytes in the stream" );

} // namespace Rtt

#endif // _Rtt_FormatExtensionList_H__
