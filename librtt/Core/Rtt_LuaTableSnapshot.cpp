/*
 * Copies a Lua table depth-first into a tree of heap nodes that own their children. The TableNode
 * constructor makes the index absolute and hands it to Build, which recurses into nested tables
 * with a shared path of table addresses that serves both the cycle test and the depth limit. A
 * nested node is attached to its parent before it is filled, so after a refusal at any depth the
 * root can free the whole tree with Clear.
 */
#include "Core/Rtt_LuaTableSnapshot.h"

#include <lua.hpp>

#include <algorithm>
#include <locale>
#include <sstream>

namespace Rtt
{

namespace
{

// A number key as a default-formatted stream writes it ("%g" style, six significant digits).
std::string NumberKeyText( double v )
{
	std::ostringstream out;
	// The classic locale keeps the text independent of the global one: 1.5 gives "1.5" and 1000000
	// gives "1e+06".
	out.imbue( std::locale::classic() );
	out << v;
	return out.str();
}

} // namespace

// ----------------------------------------------------------------------------
// ArrayNode
// ----------------------------------------------------------------------------

LuaTableSnapshot::ArrayNode::~ArrayNode()
{
	for ( Node* child : fItems ) { delete child; }
}

LuaTableSnapshot::Node* LuaTableSnapshot::ArrayNode::Clone() const
{
	ArrayNode* copy = new ArrayNode();
	for ( const Node* child : fItems )
	{
		// Null elements are copied as null so that later ones keep their index.
		copy->Append( child ? child->Clone() : nullptr );
	}
	return copy;
}

LuaTableSnapshot::Node* LuaTableSnapshot::ArrayNode::GetAt( S32 index ) const
{
	if ( index < 0 || index >= (S32)fItems.size() ) { return nullptr; }
	return fItems[index];
}

// ----------------------------------------------------------------------------
// TableNode
// ----------------------------------------------------------------------------

LuaTableSnapshot::TableNode::TableNode( lua_State* L, S32 index )
{
	fKind = kTable;
	int top = lua_gettop( L );
	// Build pushes keys and values, which would change what a relative index refers to; with five
	// values on the stack, -1 becomes 5. Pseudo-indices such as the registry stay as they are.
	if ( index < 0 && index > LUA_REGISTRYINDEX ) { index = top + index + 1; }

	std::vector< const void* > path;
	std::string location;
	try
	{
		if ( ! Build( L, index, path, location ) )
		{
			// Refused: keep nothing of a partial copy, and say where the walk stopped.
			Clear();
			// A refused Build leaves the key and value of each open level on the stack; this drops
			// them together.
			lua_settop( L, top );
			fError += " at key \"" + location + "\"";
		}
	}
	catch ( ... )
	{
		// The destructor does not run for an object whose constructor throws, so the children are
		// freed here.
		Clear();
		lua_settop( L, top );
		throw;
	}
}

LuaTableSnapshot::TableNode::~TableNode()
{
	Clear();
}

void LuaTableSnapshot::TableNode::Clear()
{
	for ( auto& entry : fChildren ) { delete entry.second; }
	fChildren.clear();
}

bool LuaTableSnapshot::TableNode::Build( lua_State* L, int index, std::vector< const void* >& path, std::string& location )
{
	if ( ! lua_istable( L, index ) ) { return true; }
	// Each level keeps its key and value on the stack while deeper ones run, so room is requested
	// per level.
	if ( ! lua_checkstack( L, 3 ) )
	{
		fError = "Lua stack exhausted";
		return false;
	}
	path.push_back( lua_topointer( L, index ) );

	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		// Key at -2, value at -1. Keys are read without conversion: lua_tostring on a
		// number key would change it in place and break the walk.
		std::string key;
		bool keep = true;
		switch ( lua_type( L, -2 ) )
		{
			case LUA_TSTRING: key = lua_tostring( L, -2 ); break;
			case LUA_TNUMBER: key = NumberKeyText( lua_tonumber( L, -2 ) ); break;
			default: keep = false; break;
		}

		Node* child = nullptr;
		if ( keep )
		{
			switch ( lua_type( L, -1 ) )
			{
				case LUA_TBOOLEAN:
					child = new BooleanNode( 0 != lua_toboolean( L, -1 ) );
					break;
				case LUA_TLIGHTUSERDATA:
					child = new LightUserdataNode( lua_touserdata( L, -1 ) );
					break;
				case LUA_TNUMBER:
					child = new NumberNode( lua_tonumber( L, -1 ) );
					break;
				case LUA_TSTRING:
					if ( ! key.empty() ) { child = new StringNode( lua_tostring( L, -1 ) ); }
					break;
				case LUA_TTABLE:
				{
					const void* address = lua_topointer( L, -1 );
					const char* problem = nullptr;
					if ( std::find( path.begin(), path.end(), address ) != path.end() )
					{
						problem = "table contains itself";
					}
					else if ( (int)path.size() > kMaxDepth )
					{
						// The path includes the root, so its size equals the depth of the table
						// about to be entered: 100 is accepted, 101 refused.
						problem = "tables nested too deeply";
					}
					if ( problem )
					{
						fError = problem;
						location = key;
						return false;
					}

					TableNode* nested = new TableNode();
					SetChild( key, nested );
					if ( ! nested->Build( L, lua_gettop( L ), path, location ) )
					{
						// The message is copied up because Clear at the root deletes the nested
						// node that holds it.
						fError = nested->fError;
						// Builds the dotted path from the inside out: "b" refused inside "a"
						// becomes "a.b". It is still empty when the nested table failed before
						// reaching a key.
						location = location.empty() ? key : key + "." + location;
						return false;
					}
					break;
				}
				default: // nil, function, full userdata, thread
					break;
			}
		}
		if ( child ) { SetChild( key, child ); }
		// Pops the value only; lua_next needs the key to find the next entry.
		lua_pop( L, 1 );
	}

	// Only tables still being walked stay on the path, so one table reachable through two sibling
	// keys is copied twice, not taken for a cycle.
	path.pop_back();
	return true;
}

LuaTableSnapshot::Node* LuaTableSnapshot::TableNode::Clone() const
{
	TableNode* copy = new TableNode();
	for ( const auto& entry : fChildren )
	{
		copy->fChildren[entry.first] = entry.second ? entry.second->Clone() : nullptr;
	}
	return copy;
}

LuaTableSnapshot::Node* LuaTableSnapshot::TableNode::GetChild( const std::string& key )
{
	return fChildren[key];
}

LuaTableSnapshot::Node* LuaTableSnapshot::TableNode::FindChild( const std::string& key ) const
{
	Map::const_iterator it = fChildren.find( key );
	return it != fChildren.end() ? it->second : nullptr;
}

std::vector< std::string > LuaTableSnapshot::TableNode::GetKeys() const
{
	std::vector< std::string > keys;
	keys.reserve( fChildren.size() );
	for ( const auto& entry : fChildren ) { keys.push_back( entry.first ); }
	return keys;
}

void LuaTableSnapshot::TableNode::SetChild( const std::string& key, Node* child )
{
	Node*& slot = fChildren[key];
	// Storing the node that is already there must not delete it.
	if ( slot != child ) { delete slot; }
	slot = child;
}

} // namespace Rtt
