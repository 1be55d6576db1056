/*
 * Forwards the offscreen calls and the output texture to a target shader that SetInput can swap at
 * any time. The proxy makes itself the parent of its target and releases it when the target
 * changes or the proxy dies. Without a target the calls do nothing and the output is null.
 */
#include "Display/Shader/Rtt_ShaderProxy.h"

#include <cstdio>

namespace Rtt
{

ShaderProxy::ShaderProxy( const std::shared_ptr< Shader >& target )
:	Super( nullptr, nullptr ),
	fTarget( target )
{
	if ( target ) { target->SetParent( this ); }
}

ShaderProxy::~ShaderProxy()
{
	ReleaseChild( fTarget );
}

void
ShaderProxy::SetInput( int, const std::shared_ptr< Shader >& shader )
{
	// A proxy targeting itself would forward to itself without end.
	if ( shader.get() == this ) { return; }
	// Setting the current target again must not release it, as it stays in use.
	if ( shader != fTarget ) { ReleaseChild( fTarget ); }
	fTarget = shader;
	if ( shader ) { shader->SetParent( this ); }
}

bool
ShaderProxy::HasChildren() const
{
	return fTarget && fTarget->HasChildren();
}

Texture*
ShaderProxy::GetOutputTexture() const
{
	return fTarget ? fTarget->GetOutputTexture() : nullptr;
}

void
ShaderProxy::PrepareOffscreen( const TargetOptions& options, const RenderData& paintData )
{
	if ( fTarget ) { fTarget->PrepareOffscreen( options, paintData ); }
}

void
ShaderProxy::RenderToTexture( Renderer& renderer )
{
	if ( fTarget ) { fTarget->RenderToTexture( renderer ); }
}

void
ShaderProxy::Log( const char* prefix, bool isLast ) const
{
	printf( "%sShaderProxy::Log(%p)\n", prefix, (const void*)this );
	if ( fTarget ) { fTarget->Log( prefix, isLast ); }
}

} // namespace Rtt
