/*
 * Turns the name of a paint texture into the texture itself at draw time. PrepareOffscreen picks
 * it from the paint's render data and GetOutputTexture hands it on, so preparing has to come
 * first; until then the output is null.
 */
#include "Display/Shader/Rtt_ShaderInput.h"

#include "renderer/Rtt_RenderData.h"

#include <cstdio>
#include <cstring>

namespace Rtt
{

bool
ShaderInput::IsInputName( const char* name )
{
	return name && ( 0 == strcmp( name, "paint1" ) || 0 == strcmp( name, "paint2" ) );
}

ShaderInput::ShaderInput( const char* name )
:	Super( nullptr, nullptr ),
	fName( name ? name : "" ),
	fTexture( nullptr )
{
}

Shader*
ShaderInput::Clone( Rtt_Allocator* ) const
{
	// The texture is not carried over: a clone needs its own PrepareOffscreen.
	return new ShaderInput( fName.c_str() );
}

void
ShaderInput::PrepareOffscreen( const TargetOptions&, const RenderData& paintData )
{
	// Any name other than "paint1" selects the second texture.
	fTexture = ( fName == "paint1" ) ? paintData.fFillTexture0 : paintData.fFillTexture1;
}

void
ShaderInput::Log( const char* prefix, bool ) const
{
	printf( "%sShaderInput::Log(%p)::(InputSource:%s)\n", prefix, (const void*)this, fName.c_str() );
}

} // namespace Rtt
