/*
 * Holds what all uses of one effect share and owns its programs, default data and copies of
 * plug-in records. Programs point back to the resource, so taking one over and deleting it both
 * update that link. Parameter names are resolved to slots first through the effect's own maps and
 * then through its data type's callback.
 */
#include "Display/Shader/Rtt_ShaderResource.h"

#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShellTransform.h"
#include "renderer/Rtt_Program.h"

#include <cstring>

namespace Rtt
{

namespace
{

// Indexed by Category, so the order must match the enum.
const char* const kCategoryNames[] = { "default", "filter", "composite", "generator" };

} // namespace

ShaderResource::Category
ShaderResource::CategoryForString( const char* name )
{
	if ( ! name ) { return kDefault; }
	for ( int i = kFilter; i < kNumCategories; i++ )
	{
		if ( 0 == strcmp( name, kCategoryNames[i] ) ) { return (Category)i; }
	}
	return kDefault;
}

const char*
ShaderResource::StringForCategory( Category category )
{
	return ( category > kDefault && category < kNumCategories ) ? kCategoryNames[category] : kCategoryNames[0];
}

// fFullName is built from fName, which therefore has to be declared before it. Category kFilter
// with "custom.waves" gives "filter.custom.waves".
ShaderResource::ShaderResource( Program* program, Category category, const char* name )
:	fPrograms{ program, nullptr },
	fCategory( category ),
	fName( name ? name : "" ),
	fFullName( fName.empty() ? std::string() : std::string( StringForCategory( category ) ) + "." + fName ),
	fDefaultData( nullptr ),
	fUsesUniforms( true ),
	fUsesTime( false ),
	fShellTransform(),
	fShellTransformBlock(),
	fDataType(),
	fExtensionList(),
	fDetailNames(),
	fDetailValues(),
	fTimeTransform()
{
	if ( program ) { program->SetShaderResource( this ); }
}

ShaderResource::~ShaderResource()
{
	delete fDefaultData;
	for ( Program* program : fPrograms )
	{
		// Unlinked before deletion, so the program cannot reach this half-destroyed resource
		// through its back pointer.
		if ( program ) { program->SetShaderResource( nullptr ); }
		delete program;
	}
}

void
ShaderResource::SetShellTransform( std::shared_ptr< const ShellTransform > transform )
{
	fShellTransform = std::move( transform );
	// The block refers to the transform by a bare pointer, which fShellTransform keeps valid. A
	// null transform leaves a zeroed block, whose null begin makes GetShellTransform return null.
	fShellTransformBlock = fShellTransform ? fShellTransform->MakeBlock() : LumoraShellTransform();
}

void
ShaderResource::SetShellTransform( const LumoraShellTransform& block )
{
	fShellTransform.reset();
	fShellTransformBlock = block;
}

void
ShaderResource::SetEffectDataType( const LumoraEffectDataType* type )
{
	// The effect has its own copy, so unregistering the type from the factory does not affect it.
	fDataType.reset( type ? new LumoraEffectDataType( *type ) : nullptr );
}

void
ShaderResource::AddEffectDetail( const char* name, const char* value )
{
	fDetailNames.emplace_back( name ? name : "" );
	fDetailValues.emplace_back( value ? value : "" );
}

bool
ShaderResource::GetEffectDetail( int index, LumoraShellTransformDetail& out ) const
{
	// AddEffectDetail appends to both vectors together, so one bounds check covers names and
	// values.
	if ( index < 0 || index >= (int)fDetailNames.size() ) { return false; }
	// These pointers lead into the stored strings; adding another detail may move them.
	out.name = fDetailNames[index].c_str();
	out.value = fDetailValues[index].c_str();
	return true;
}

void
ShaderResource::SetTimeTransform( const TimeTransform& transform )
{
	fTimeTransform.reset( new TimeTransform( transform ) );
}

Program*
ShaderResource::GetProgramMod( int version ) const
{
	return ( version >= 0 && version < kNumVersions ) ? fPrograms[version] : nullptr;
}

bool
ShaderResource::SetProgramMod( int version, Program* program )
{
	// A filled slot is never replaced, and on false the caller still owns the program.
	if ( version < 0 || version >= kNumVersions || fPrograms[version] || ! program ) { return false; }
	fPrograms[version] = program;
	program->SetShaderResource( this );
	return true;
}

void
ShaderResource::SetDefaultData( ShaderData* data )
{
	// Without this test, passing the current data again would delete it and keep a dangling
	// pointer.
	if ( data == fDefaultData ) { return; }
	delete fDefaultData;
	fDefaultData = data;
}

void
ShaderResource::AddVertexDataName( const char* name, U32 index )
{
	if ( name ) { fVertexDataNames[name] = index; }
}

void
ShaderResource::AddUniformDataName( const char* name, U32 index, U32 dataType )
{
	if ( name ) { fUniformDataNames[name] = UniformSlot{ index, dataType }; }
}

int
ShaderResource::GetDataIndex( const char* name ) const
{
	// fUsesUniforms decides which single map is searched; a name missing there goes on to the data
	// type.
	if ( name && fUsesUniforms )
	{
		auto found = fUniformDataNames.find( name );
		if ( found != fUniformDataNames.end() ) { return (int)found->second.index; }
	}
	else if ( name )
	{
		auto found = fVertexDataNames.find( name );
		if ( found != fVertexDataNames.end() ) { return (int)found->second; }
	}
	// Indices 0..3 are the effect's own parameters; the data type's follow.
	const int index = ( fDataType && fDataType->getDataIndex ) ? fDataType->getDataIndex( name ) : -1;
	// The data type counts from 0, so its index 2 becomes slot 6. A negative answer has to stay
	// -1, since adding 4 would turn it into slot 3.
	return index >= 0 ? index + 4 : -1;
}

bool
ShaderResource::GetUniformDataIndex( const char* name, U32& index, U32& dataType ) const
{
	if ( ! name ) { return false; }
	auto found = fUniformDataNames.find( name );
	if ( found == fUniformDataNames.end() ) { return false; }
	index = found->second.index;
	dataType = found->second.dataType;
	return true;
}

} // namespace Rtt
