// Turns effect names ("filter.custom.waves") into shaders. Effect definitions live in a
// private Lua state: graphics.defineEffect copies the game's definition table there and
// stores a loader for it; the first paint that names the effect builds its programs (the
// shell followed by the effect's kernel) and a prototype shader, and every paint gets a
// clone of the prototype. One factory per display.
#ifndef _Rtt_ShaderFactory_H__
#define _Rtt_ShaderFactory_H__

#include "Display/Shader/Rtt_ShaderResource.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

struct lua_State;

namespace Rtt
{

class Display;
class Shader;
class ShellTransform;

class ShaderFactory
{
	public:
		// A full effect name split at its first dot: "filter.custom.waves" is category
		// filter, name "custom.waves". Without a dot: category 0, empty name. The name is
		// truncated to the buffer's size.
		struct EffectName
		{
			explicit EffectName( const char* fullName );

			ShaderResource::Category category;
			char name[128];
		};

		// Number of names in the built-in effect list (the same for every category).
		static int BuiltInNameCount();
		static bool IsBuiltInName( const char* name );

		// Makes (or replaces) the factory of display; Uninstall deletes it (call while the
		// renderer still exists, after the scene is gone).
		static void Install( Display& display );
		static void Uninstall( const Display& display );
		// The factory of display, or null.
		static ShaderFactory* Find( const Display& display );

	public:
		explicit ShaderFactory( Display& display );
		~ShaderFactory();

		ShaderFactory( const ShaderFactory& ) = delete;
		ShaderFactory& operator=( const ShaderFactory& ) = delete;

		// A new shader (owned by the caller) of the named effect, built on first use; null
		// when no effect of that name can be built.
		Shader* FindOrLoadByName( const EffectName& name );
		Shader* FindOrLoad( ShaderResource::Category category, const char* name );

		// graphics.defineEffect: the definition table at index of L. True when defined;
		// false after logging why.
		bool DefineEffect( lua_State* L, int index );
		// graphics.undefineEffect: the full name at index of L. True when removed.
		bool UndefineEffect( lua_State* L, int index );
		// graphics.listEffects: pushes the table of names onto L.
		void ListEffects( lua_State* L, ShaderResource::Category category );

		// graphics.defineShellTransform: keeps transform under name (replacing one of the
		// same name); effects built afterwards that name it in their shellTransform key hand
		// it to the renderer, which rewrites their sources with it. False for an empty name or a null transform.
		bool RegisterShellTransform( const char* name, std::shared_ptr< const ShellTransform > transform );
		// A plug-in's transform (block copied): false for an empty name, a block whose size
		// is not 48 (logged) or without begin, or a name already registered.
		bool RegisterShellTransform( const char* name, const LumoraShellTransform& block );
		// True when name was registered; effects already built keep what they have.
		bool UnregisterShellTransform( const char* name );

		// Plug-in effect data types, named by effects' dataType key (record copied): false
		// for an empty name, a record whose size is not 96 (logged) or a name already registered.
		bool RegisterEffectDataType( const char* name, const LumoraEffectDataType& type );
		bool UnregisterEffectDataType( const char* name );

		// The factory of the display that runs L's game, or null.
		static ShaderFactory* FindFor( lua_State* L );

	private:
		// Builds the effect of the kernel table on top of the private state's stack (left
		// there) and stores its prototype; null when it cannot be built.
		Shader* NewPrototype( ShaderResource::Category category, const char* name );
		Program* NewProgram( bool textureDepth, const char* kernelVertex, const char* kernelFragment ) const;
		// The kernel table's dataType, details, shellTransform, vertexExtension and
		// timeTransform keys into resource (bad values are logged and skipped).
		void ReadKeys( ShaderResource& resource, int kernelIndex ) const;
		void ReadDetails( ShaderResource& resource, int kernelIndex ) const;
		// The string under key of the kernel table when isRegistered says a noun of that
		// name exists; null, logged, otherwise (nil is silent).
		const char* ReadRegisteredName( int kernelIndex, const char* key, const char* noun, bool anyRegistered,
			const std::function< bool( const char* ) >& isRegistered ) const;
		void ReadParameters( ShaderResource& resource, ShaderData& defaults, int kernelIndex ) const;

		// Multi-pass effects: the graph of the kernel table on top of the private state's
		// stack, built for each use; its root is returned (null when the graph is unusable).
		// A node whose effect cannot be built, or that would close a cycle, is drawn by the
		// default shader.
		struct GraphBuild;
		Shader* NewGraph( ShaderResource::Category category, const char* name );
		Shader* NewGraphNode( GraphBuild& build, const char* nodeName );
		std::shared_ptr< Shader > GraphInput( GraphBuild& build, const char* nodeName );
		// A new shader of the default kernel.
		Shader* NewDefaultShader();

		// Pushes the registry table stored under key in the private state, creating it.
		void PushRegistryTable( const char* key ) const;
		// Pushes the table of loaders of category ("lumora.kernel.<category>").
		void PushModuleTable( ShaderResource::Category category ) const;

	private:
		Display& fDisplay;
		lua_State* fL;
		// A transform defined from Lua (rules, with the block made from them) or by a plug-in (block only).
		struct ShellTransformEntry
		{
			std::shared_ptr< const ShellTransform > rules;
			LumoraShellTransform block;
		};
		std::map< std::string, ShellTransformEntry, std::less<> > fShellTransforms;
		std::map< std::string, LumoraEffectDataType, std::less<> > fEffectDataTypes;
		Shader* fDefaultShader;
		// Full names of the graphs being built (a graph that uses itself is refused).
		std::set< std::string > fGraphsBuilding;
};

} // namespace Rtt

#endif // _Rtt_ShaderFactory_H__
