// The GL twin of a program: up to five GL programs, one per version, each compiled the
// first time it is bound. It binds the attribute names to fixed locations, looks up the
// built-in uniforms, assigns the samplers and lets a plug-in shell transform rewrite the
// source pieces.
#ifndef _Rtt_GLProgram_H__
#define _Rtt_GLProgram_H__

#include "renderer/LumoraGraphicsTypes.h"
#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_Program.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace Rtt
{

// The effect's own uniforms, looked up by name for plug-in commands.
class GLProgramUniformsCache
{
	public:
		struct Entry
		{
			GLint locations[Program::kNumVersions]; // -1 until looked up
			GLint count; // array elements
			GLenum type;
			std::string name;
		};

		std::vector<Entry> fEntries;
};

class GLProgram : public GPUResource
{
	public:
		enum { kNumUniformSlots = 13 };

		struct VersionData
		{
			GLuint fProgram;
			GLuint fVertexShader;
			GLuint fFragmentShader;
			GLint fUniformLocations[kNumUniformSlots]; // -1 = absent
			uint32_t fTimestamps[kNumUniformSlots]; // stamp of the uniform last sent for each slot
			uint32_t fHeaderNumLines; // lines before the kernel (counted when compiling verbosely)
		};

		// The GLSL names of the built-in uniform slots.
		static const char* UniformNameForSlot( uint32_t slot );

	public:
		GLProgram();
		~GLProgram() override;

		void Create( CPUResource* resource ) override;
		// Recompiles every version that was compiled.
		void Update( CPUResource* resource ) override;
		void Destroy() override;

		// Compiles the version on first use, then makes it current.
		virtual void Bind( Program::Version version );

		Program* GetProgram() const { return fProgram; }
		const VersionData& GetVersionData( Program::Version version ) const { return fData[version]; }
		GLint GetUniformLocation( uint32_t slot, Program::Version version ) const;
		uint32_t GetUniformTimestamp( uint32_t slot, Program::Version version ) const;
		void SetUniformTimestamp( uint32_t slot, Program::Version version, uint32_t stamp );

		GLProgramUniformsCache** GetUniformsCacheSlot() { return &fUniformsCache; }

	private:
		void CreateVersion( Program::Version version, VersionData& data );
		void CompileVersion( Program::Version version, VersionData& data, bool recompile );
		void UpdateShaderSource( Program::Version version, VersionData& data );
		void ResetVersion( VersionData& data );

		VersionData fData[Program::kNumVersions];
		Program* fProgram;
		LumoraShellTransformFinalize fShellTransformSlot;
		GLProgramUniformsCache* fUniformsCache;
};

// The extra-uniform lookup of the program bound while a command stream executes.
class GLExtraUniforms
{
	public:
		GLExtraUniforms();

		void Set( GLProgram* program, Program::Version version );
		void Clear() { Set( nullptr, Program::kNumVersions ); }
		bool HasProgram() const { return fProgram != nullptr; }

		// The location of the named uniform in the executing version with its element count
		// and GL type; -1 after a logged warning (no warning for a missing uniform when quiet).
		GLint Find( const char* name, GLint& count, GLenum& type, bool quiet = false );

	private:
		GLProgram* fProgram;
		GLProgramUniformsCache** fCache;
		int fVersion;
};

} // namespace Rtt

#endif // _Rtt_GLProgram_H__
