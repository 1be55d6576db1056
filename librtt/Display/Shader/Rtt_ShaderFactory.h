// Turns effect names ("filter.custom.waves") into shaders. Effect definitions live in a
// private Lua state: graphics.defineEffect copies the game's definition table there and
// stores a loader for it; the first paint that names the effect builds its programs (the
// shell followed by the effect's kernel) and a prototype shader, and every paint gets a
// clone of the prototype. One factory per display.
#ifndef _Rtt_ShaderFactory_H__
#define _Rtt_ShaderFactory_H__

#include "Display/Shader/Rtt_ShaderResource.h"

#include <map>
#include <memory>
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

	private:
		// Builds the effect of the kernel table on top of the private state's stack (left
		// there) and stores its prototype; null when it cannot be built.
		Shader* NewPrototype( ShaderResource::Category category, const char* name );
		Program* NewProgram( bool textureDepth, const char* kernelVertex, const char* kernelFragment ) const;
		// The transform named by the kernel table's shellTransform key, or null (logged
		// when the key names none).
		std::shared_ptr< const ShellTransform > ReadShellTransform( int kernelIndex ) const;
		void ReadParameters( ShaderResource& resource, ShaderData& defaults, int kernelIndex ) const;

		// Pushes the registry table stored under key in the private state, creating it.
		void PushRegistryTable( const char* key ) const;
		// Pushes the table of loaders of category ("lumora.kernel.<category>").
		void PushModuleTable( ShaderResource::Category category ) const;

	private:
		Display& fDisplay;
		lua_State* fL;
		std::map< std::string, std::shared_ptr< const ShellTransform > > fShellTransforms;
};

} // namespace Rtt

#endif // _Rtt_ShaderFactory_H__
