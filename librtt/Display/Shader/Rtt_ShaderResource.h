// What every use of one effect shares: its two programs (plain and texture-depth), its
// category and name, the names of its parameters and their slots, and its default
// parameter values.
#ifndef _Rtt_ShaderResource_H__
#define _Rtt_ShaderResource_H__

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_LumoraShader.h"
#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_TimeTransform.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class FormatExtensionList;

class Program;
class ShaderData;
class ShellTransform;

class ShaderResource : public MProgramEffect
{
	public:
		typedef enum _Category
		{
			kDefault = 0,
			kFilter,
			kComposite,
			kGenerator,

			kNumCategories
		}
		Category;

		// "filter" 1, "composite" 2, "generator" 3; anything else (or null) 0.
		static Category CategoryForString( const char* name );
		// The category's name; "default" for 0 and anything out of range.
		static const char* StringForCategory( Category category );

		// The program version: the texture-depth one divides texture coordinates by their depth.
		enum { kPlainVersion = 0, kTextureDepthVersion, kNumVersions };

	public:
		// Takes over program as the plain version; it points back to this resource.
		ShaderResource( Program* program, Category category, const char* name );
		~ShaderResource() override;

		ShaderResource( const ShaderResource& ) = delete;
		ShaderResource& operator=( const ShaderResource& ) = delete;

		Program* GetProgramMod( int version ) const;
		// Takes over program for an empty version slot; false (program untouched) otherwise.
		bool SetProgramMod( int version, Program* program );

		Category GetCategory() const { return fCategory; }
		const std::string& GetName() const { return fName; }

		ShaderData* GetDefaultData() const { return fDefaultData; }
		// Takes over data, deleting the earlier default data.
		void SetDefaultData( ShaderData* data );

		// index is clamped to 0..3 by the callers.
		void AddVertexDataName( const char* name, U32 index );
		void AddUniformDataName( const char* name, U32 index, U32 dataType );

		// The parameter slot of name: 0..3 the effect's own parameters, 4 and up those its
		// effect data type knows; -1 when there is no such parameter.
		int GetDataIndex( const char* name ) const;
		// The slot and uniform type of a uniform parameter; false when unknown.
		bool GetUniformDataIndex( const char* name, U32& index, U32& dataType ) const;

		// The transform the renderer runs over this effect's sources when it compiles them
		// (kept alive here); null for none.
		void SetShellTransform( std::shared_ptr< const ShellTransform > transform );
		// A plug-in's transform: its callback block, copied.
		void SetShellTransform( const LumoraShellTransform& block );

		// The plug-in effect data type whose callbacks the effect's draws call (copied); null for none.
		void SetEffectDataType( const LumoraEffectDataType* type );
		const LumoraEffectDataType* GetEffectDataType() const { return fDataType.get(); }
		// Bytes of plug-in data that each use of the effect carries (its data type's).
		U32 GetExtraSize() const { return fDataType ? fDataType->extraSize : 0; }

		// The extra vertex data the effect reads (shapes must carry it); null for none.
		void SetExtensionList( std::shared_ptr< FormatExtensionList > list ) { fExtensionList = std::move( list ); }

		// Name and value pairs handed to shell transforms, in the order added.
		void AddEffectDetail( const char* name, const char* value );
		int GetEffectDetailCount() const { return (int)fDetailNames.size(); }

		// The effect's own mapping of the total time; replaces an earlier one.
		void SetTimeTransform( const TimeTransform& transform );

		bool UsesUniforms() const { return fUsesUniforms; }
		void SetUsesUniforms( bool uses ) { fUsesUniforms = uses; }

	public:
		const FormatExtensionList* GetExtensionList() const override { return fExtensionList.get(); }
		bool GetEffectDetail( int index, LumoraShellTransformDetail& out ) const override;
		const LumoraShellTransform* GetShellTransform() const override { return fShellTransformBlock.begin ? &fShellTransformBlock : nullptr; }
		const TimeTransform* GetTimeTransform() const override { return fTimeTransform.get(); }
		void SetUsesTime( bool usesTime ) override { fUsesTime = usesTime; }
		bool GetUsesTime() const override { return fUsesTime; }
		const char* GetEffectName() const override { return fFullName.empty() ? nullptr : fFullName.c_str(); }

	private:
		struct UniformSlot
		{
			U32 index;
			U32 dataType;
		};

		Program* fPrograms[kNumVersions];
		Category fCategory;
		std::string fName;
		std::string fFullName; // "category.name"; empty for the default shader
		std::map< std::string, U32, std::less<> > fVertexDataNames;
		std::map< std::string, UniformSlot, std::less<> > fUniformDataNames;
		ShaderData* fDefaultData;
		bool fUsesUniforms;
		bool fUsesTime;
		std::shared_ptr< const ShellTransform > fShellTransform;
		LumoraShellTransform fShellTransformBlock;
		std::unique_ptr< LumoraEffectDataType > fDataType;
		std::shared_ptr< FormatExtensionList > fExtensionList;
		std::vector< std::string > fDetailNames;
		std::vector< std::string > fDetailValues;
		std::unique_ptr< TimeTransform > fTimeTransform;
};

} // namespace Rtt

#endif // _Rtt_ShaderResource_H__
