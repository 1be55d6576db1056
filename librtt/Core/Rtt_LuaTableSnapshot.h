// A tree of typed nodes copied out of a Lua table, read by key after the Lua stack has
// moved on. Built once from a parameter table, read, and deleted by its owner.
//
// Building refuses tables that contain themselves (directly or through nested tables)
// and nesting deeper than kMaxDepth: the node is then left empty and GetError() tells
// why. Nothing is ever written back to Lua.
#ifndef _Rtt_LuaTableSnapshot_H__
#define _Rtt_LuaTableSnapshot_H__

#include "Core/Rtt_Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace Rtt
{

class LuaTableSnapshot
{
	public:
		enum Kind : S32
		{
			kNumber = 0,
			kString = 1,
			kTable = 2,
			kArray = 3,
			kWord = 4,
			kLightUserdata = 5,
			kBoolean = 6,
		};

		// Deepest nesting of tables below the root that a build accepts.
		static constexpr int kMaxDepth = 100;

		class Node
		{
			public:
				Node() : fKind( 0 ) {}
				Node( const Node& ) = delete;
				Node& operator=( const Node& ) = delete;
				virtual ~Node() {}

				// Where the value is: the double, std::string, map, vector, word or bool;
				// for a light userdata the stored pointer itself.
				virtual void* GetValuePointer() = 0;

				// A new node of the same kind and value (deep copy), owned by the caller.
				virtual Node* Clone() const = 0;

				S32 GetKind() const { return fKind; }

			protected:
				S32 fKind;
		};

		class NumberNode : public Node
		{
			public:
				explicit NumberNode( double value ) : fValue( value ) { fKind = kNumber; }
				void* GetValuePointer() override { return &fValue; }
				Node* Clone() const override { return new NumberNode( fValue ); }
				double GetValue() const { return fValue; }

			private:
				double fValue;
		};

		class StringNode : public Node
		{
			public:
				explicit StringNode( const std::string& value ) : fValue( value ) { fKind = kString; }
				void* GetValuePointer() override { return &fValue; }
				Node* Clone() const override { return new StringNode( fValue ); }
				std::string GetValue() const { return fValue; }

			private:
				std::string fValue;
		};

		class BooleanNode : public Node
		{
			public:
				explicit BooleanNode( bool value ) : fValue( value ) { fKind = kBoolean; }
				void* GetValuePointer() override { return &fValue; }
				Node* Clone() const override { return new BooleanNode( fValue ); }
				bool GetValue() const { return fValue; }

			private:
				bool fValue;
		};

		class LightUserdataNode : public Node
		{
			public:
				explicit LightUserdataNode( void* value ) : fValue( value ) { fKind = kLightUserdata; }
				~LightUserdataNode() override { fValue = nullptr; }
				void* GetValuePointer() override { return fValue; }
				Node* Clone() const override { return new LightUserdataNode( fValue ); }
				void* GetValue() const { return fValue; }

			private:
				void* fValue;
		};

		class WordNode : public Node
		{
			public:
				explicit WordNode( U64 value ) : fValue( value ) { fKind = kWord; }
				~WordNode() override { fValue = 0; }
				void* GetValuePointer() override { return &fValue; }
				Node* Clone() const override { return new WordNode( fValue ); }
				uintptr_t GetValue() const { return (uintptr_t)fValue; }

			private:
				U64 fValue;
		};

		class ArrayNode : public Node
		{
			public:
				ArrayNode() { fKind = kArray; }
				~ArrayNode() override;
				void* GetValuePointer() override { return &fItems; }
				Node* Clone() const override;

				// Appends child, taking ownership.
				void Append( Node* child ) { fItems.push_back( child ); }
				// The element at index; null when index is outside the array.
				Node* GetAt( S32 index ) const;
				S32 GetLength() const { return (S32)fItems.size(); }

			private:
				std::vector< Node* > fItems;
		};

		class TableNode : public Node
		{
			public:
				typedef std::map< std::string, Node* > Map;

			public:
				TableNode() { fKind = kTable; }
				// Snapshot of the table at index (the caller makes sure it is a table).
				// On a cycle or excessive nesting the node is left empty and GetError() is set.
				TableNode( lua_State* L, S32 index );
				~TableNode() override;
				void* GetValuePointer() override { return &fChildren; }
				Node* Clone() const override;

				// The child under exactly key (owned by the table). A missing key is entered
				// with a null child, and null is answered; GetKeys lists it from then on.
				Node* GetChild( const std::string& key );
				// The child under key, or null, without entering anything.
				Node* FindChild( const std::string& key ) const;
				// Every key in ascending byte order, null children included.
				std::vector< std::string > GetKeys() const;
				// Stores child under key, taking ownership; a child already there is deleted.
				void SetChild( const std::string& key, Node* child );

				// Why the build was refused; empty after a successful build.
				const std::string& GetError() const { return fError; }
				bool HasError() const { return ! fError.empty(); }

			private:
				void Clear();
				// Adds the entries of the table at absolute index; false on refusal (fError set).
				bool Build( lua_State* L, int index, std::vector< const void* >& path, std::string& location );

			private:
				Map fChildren;
				std::string fError;
		};
};

} // namespace Rtt

#endif // _Rtt_LuaTableSnapshot_H__
