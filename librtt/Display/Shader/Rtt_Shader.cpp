#include "Display/Shader/Rtt_Shader.h"

#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "renderer/Rtt_RenderData.h"

#include <lua.hpp>

namespace Rtt
{

Shader::Shader( const std::shared_ptr< ShaderResource >& resource, ShaderData* data )
:	fResource( resource ),
	fData( data ),
	fPaint( nullptr )
{
	if ( data ) { data->SetOwner( this ); }
}

Shader::~Shader()
{
	if ( fData )
	{
		// The renderer may still name the uniforms in the frame being drawn.
		MPaintObserver* observer = fPaint ? fPaint->GetObserver() : nullptr;
		if ( observer ) { fData->QueueRelease( *observer ); }
		delete fData;
	}
}

Shader*
Shader::Clone( Rtt_Allocator* allocator ) const
{
	return new Shader( fResource, fData ? fData->Clone( allocator ) : nullptr );
}

Program*
Shader::GetProgram( int version ) const
{
	return fResource ? fResource->GetProgramMod( version ) : nullptr;
}

bool
Shader::Prepare( RenderData& data, int version ) const
{
	Program* program = GetProgram( version );
	if ( ! program ) { return false; }
	data.fProgram = program;
	return true;
}

bool
Shader::HasEffectData() const
{
	return nullptr != fData;
}

bool
Shader::UsesUniforms() const
{
	return fResource ? fResource->UsesUniforms() : true;
}

Uniform*
Shader::GetEffectUniform( int index ) const
{
	return fData ? fData->GetUniform( index ) : nullptr;
}

void
Shader::GetEffectVertexData( float out[4] ) const
{
	if ( fData )
	{
		fData->GetVertexData( out[0], out[1], out[2], out[3] );
	}
	else
	{
		out[0] = out[1] = out[2] = out[3] = 0.f;
	}
}

void
Shader::PushEffectProxy( lua_State* L )
{
	if ( fData ) { fData->PushProxy( L ); }
	else { lua_pushnil( L ); }
}

} // namespace Rtt
