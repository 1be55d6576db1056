#include "Display/Shader/Rtt_ShaderComposite.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Shader/Rtt_ShaderCompositeAdapter.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShaderProxy.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_Renderer.h"

#include <cstdio>
#include <string>

namespace Rtt
{

ShaderComposite::ShaderComposite( const std::shared_ptr< ShaderResource >& resource, ShaderData* data )
:	Super( resource, data ),
	fProxy( nullptr ),
	fNamedShaders(),
	fInputs(),
	fFinalized( false )
{
}

ShaderComposite::~ShaderComposite()
{
	if ( fProxy )
	{
		LuaUserdataProxy* proxy = fProxy;
		fProxy = nullptr;
		if ( MPaintObserver* observer = GetObserver() ) { observer->QueueReleaseProxy( proxy ); }
		else { proxy->Detach(); }
	}
	// The map holds unowned pointers into the graph, so it is emptied before the inputs that may
	// own those nodes are dropped.
	fNamedShaders.clear();
	// The inputs go while this shader still leads them to the paint (their resources are
	// released through its display object).
	for ( std::shared_ptr< Shader >& input : fInputs ) { ReleaseChild( input ); }
}

// Inputs, names and the finalized flag are not copied: the result is a single unlinked node, and
// the graph around it has to be linked anew.
Shader*
ShaderComposite::Clone( Rtt_Allocator* allocator ) const
{
	const ShaderData* data = GetData();
	return new ShaderComposite( GetResource(), data ? data->Clone( allocator ) : nullptr );
}

void
ShaderComposite::SetInput( int index, const std::shared_ptr< Shader >& shader )
{
	if ( index < 0 || index >= kNumInputs ) { return; }
	if ( ! fFinalized )
	{
		// The old input is released first so that it no longer names this shader as its parent. A
		// null shader then simply leaves the slot empty.
		ReleaseChild( fInputs[index] );
		fInputs[index] = shader;
		if ( shader ) { shader->SetParent( this ); }
		return;
	}
	// An absent name, or a node that is not a ShaderProxy, gives null here and the call has no
	// effect.
	ShaderProxy* proxy = dynamic_cast< ShaderProxy* >( FindNamedShader( 0 == index ? "paint1" : "paint2" ) );
	if ( proxy ) { proxy->SetInput( index, shader ); }
}

Shader*
ShaderComposite::FindNamedShader( const char* name ) const
{
	if ( ! name ) { return nullptr; }
	// The map's transparent comparator compares the C string directly, without building a
	// std::string. Comparing against null would be undefined, hence the check above.
	auto found = fNamedShaders.find( name );
	return found != fNamedShaders.end() ? found->second : nullptr;
}

// Adding a name again replaces its earlier shader.
void
ShaderComposite::AddNamedShader( const char* name, Shader* shader )
{
	if ( name && shader ) { fNamedShaders[name] = shader; }
}

bool
ShaderComposite::HasChildren() const
{
	return fInputs[0] || fInputs[1];
}

void
ShaderComposite::UseInputTextures( RenderData& data ) const
{
	Texture** const slots[kNumInputs] = { &data.fFillTexture0, &data.fFillTexture1 };
	for ( int i = 0; i < kNumInputs; i++ )
	{
		Texture* texture = fInputs[i] ? fInputs[i]->GetOutputTexture() : nullptr;
		// An input that has not been prepared has no output texture yet, and the slot then keeps
		// the paint's texture.
		if ( texture ) { *slots[i] = texture; }
	}
}

void
ShaderComposite::PrepareOffscreen( const TargetOptions& options, const RenderData& paintData )
{
	// The base call comes first because it creates fOffscreenData and fills it with the paint's
	// textures. The inputs' textures replace those at the end, after the inputs have been
	// prepared, since preparing may recreate them at a new size.
	Super::PrepareOffscreen( options, paintData );
	for ( const std::shared_ptr< Shader >& input : fInputs )
	{
		if ( input ) { input->PrepareOffscreen( options, paintData ); }
	}
	UseInputTextures( *fOffscreenData );
}

void
ShaderComposite::RenderToTexture( Renderer& renderer )
{
	// The base class checks the flag too, but testing it here also spares a shared node a second
	// walk through its inputs.
	if ( ! fPrepared ) { return; }
	for ( const std::shared_ptr< Shader >& input : fInputs )
	{
		if ( input ) { input->RenderToTexture( renderer ); }
	}
	Super::RenderToTexture( renderer );
}

void
ShaderComposite::DrawOwn( Renderer& renderer, const RenderData& data )
{
	const Texture* paintTexture = data.fFillTexture0;
	if ( ! HasChildren() || ! paintTexture || 0 == paintTexture->GetWidth() || 0 == paintTexture->GetHeight() )
	{
		renderer.Insert( &data );
		return;
	}

	// Passes write colours with alpha: their targets are RGBA whatever the paint's layout
	// (a one-byte texture cannot even be drawn into).
	const TargetOptions options = { paintTexture->GetWidth(), paintTexture->GetHeight(), Texture::kRGBA,
		paintTexture->GetFilter() };
	// All inputs are prepared before any is rendered. If both consume a node C, rendering the
	// first draws C and clears its flag, and the second finds C done. Preparing and rendering in
	// one loop would arm C again and draw it twice.
	for ( const std::shared_ptr< Shader >& input : fInputs )
	{
		if ( input ) { input->PrepareOffscreen( options, data ); }
	}
	for ( const std::shared_ptr< Shader >& input : fInputs )
	{
		if ( input ) { input->RenderToTexture( renderer ); }
	}
	// The swap is made on a copy, so the caller's data still names the paint's own textures for
	// the next draw.
	RenderData final = data;
	UseInputTextures( final );
	renderer.Insert( &final );
}

void
ShaderComposite::Log( const char* prefix, bool isLast ) const
{
	const std::shared_ptr< ShaderResource >& resource = GetResource();
	printf( "%sShaderComposite::Log(%p)::(Effect:%s)\n", prefix, (const void*)this,
		resource ? resource->GetName().c_str() : "" );
	printf( "%s%s", prefix, isLast ? "\\-" : "|-" );
	const std::string extended = std::string( prefix ) + ( isLast ? "  " : "| " );
	printf( "[%s %p] map_size:%d\n", resource ? resource->GetName().c_str() : "", (const void*)this,
		(int)fNamedShaders.size() );
	for ( int i = 0; i < kNumInputs; i++ )
	{
		if ( fInputs[i] ) { fInputs[i]->Log( extended.c_str(), ! fInputs[i]->HasChildren() ); }
	}
}

void
ShaderComposite::PushEffectProxy( lua_State* L )
{
	// Without named nodes this is an ordinary effect and Lua gets its parameters directly; with
	// them Lua gets a proxy whose keys are node names.
	if ( fNamedShaders.empty() )
	{
		Super::PushEffectProxy( L );
		return;
	}
	LuaUserdataProxy::PushFor( L, *this, &ShaderCompositeAdapter::Constant() );
}

} // namespace Rtt
