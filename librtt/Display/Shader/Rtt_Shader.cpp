/*
 * Connects a paint's effect to the renderer along two paths. For a direct draw, Prepare puts the
 * effect's program into the render data, DidPrepare tells the effect type's callback, and Draw
 * runs the type's hooks around DrawOwn. For a pass, PrepareOffscreen sets up target, quad and
 * render data and arms fPrepared, and RenderToTexture uses that flag up to draw into the output
 * texture. Render resources go to the display object that GetPaint leads to, or are deleted at
 * once when there is none, so links to the paint must outlast them.
 */
#include "Display/Shader/Rtt_Shader.h"

#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Shader/Rtt_ShaderData.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "Handles/Rtt_ObjectHandleKind.h"
#include "Handles/Rtt_ObjectHandleScope.h"
#include "renderer/Rtt_RenderHandleScope.h"
#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderData.h"
#include "renderer/Rtt_RenderMath.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_TextureVolatile.h"

#include <lua.hpp>

#include <cstdio>

namespace Rtt
{

const ObjectHandleKind&
Shader::HandleKind()
{
	// A function-local static is constructed at the first call and keeps one address for the whole
	// run, so the kind does not depend on the order in which other statics are initialised.
	static ObjectHandleKind sKind( "Shader" );
	return ObjectHandleKind::Registered( sKind );
}

const ObjectHandleKind&
Shader::RenderDataHandleKind()
{
	static ObjectHandleKind sKind( "RenderData" );
	return ObjectHandleKind::Registered( sKind );
}

// The data learns its owner here because it has no paint of its own: it invalidates through this
// shader's GetPaint. SetOwner keeps the first owner, so one ShaderData cannot be moved to a second
// shader.
Shader::Shader( const std::shared_ptr< ShaderResource >& resource, ShaderData* data )
:	fOffscreenData( nullptr ),
	fPrepared( false ),
	fResource( resource ),
	fData( data ),
	fPaint( nullptr ),
	fParent( nullptr ),
	fOutputTexture( nullptr ),
	fFrameBuffer( nullptr ),
	fQuad( nullptr ),
	fDrawing( false )
{
	if ( data ) { data->SetOwner( this ); }
}

Shader::~Shader()
{
	// The renderer may still name the uniforms, textures and frame buffer in the frame
	// being drawn: the display object releases them after it.
	MPaintObserver* observer = GetObserver();
	const LumoraEffectDataType* type = fResource ? fResource->GetEffectDataType() : nullptr;
	// Only uses of the effect end here (prototypes outlive the plug-ins that defined their types).
	if ( fData && type && type->detach && GetPaint() )
	{
		// The detach callback runs before anything is released, while the extra bytes it receives
		// are still owned by fData.
		ObjectHandleScope scope;
		type->detach( scope.Store( this, HandleKind() ), fData->GetExtraData() );
	}
	if ( fData )
	{
		// QueueRelease also empties the data's uniform and proxy pointers, so the delete below
		// does not free what the observer has just taken.
		if ( observer ) { fData->QueueRelease( *observer ); }
		delete fData;
	}
	ReleaseOffscreenTarget();
	if ( fQuad )
	{
		if ( observer ) { observer->QueueRelease( fQuad ); }
		else { delete fQuad; }
	}
	delete fOffscreenData;
}

MPaintObserver*
Shader::GetObserver() const
{
	Paint* paint = GetPaint();
	return paint ? paint->GetObserver() : nullptr;
}

// Climbs from this shader through its parents and stops at the first one with a paint. A pass
// usually has none itself and finds the one of the graph's root; a prototype that no paint uses
// yields null.
Paint*
Shader::GetPaint() const
{
	for ( const Shader* s = this; s; s = s->fParent )
	{
		if ( s->fPaint ) { return s->fPaint; }
	}
	return nullptr;
}

void
Shader::ReleaseChild( std::shared_ptr< Shader >& child )
{
	if ( child && child->fParent == this )
	{
		// The paint is looked up while fParent is still set, since the climb would end at the
		// child once the link is cut. A child whose parent is another shader skips this and merely
		// loses one reference.
		if ( ! child->fPaint ) { child->fPaint = GetPaint(); }
		child->fParent = nullptr;
	}
	child.reset();
}

// A shader is refused as its own parent because GetPaint would then climb in a circle without end.
void
Shader::SetParent( Shader* parent )
{
	if ( ! fParent && parent != this ) { fParent = parent; }
}

// The copy shares the resource but starts without paint, parent or offscreen target; those are set
// or built later for the copy itself.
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

// A shader without data passes null as the extra pointer, so a prepare callback has to accept
// that.
void
Shader::DidPrepare( RenderData& data, int width, int height, int version )
{
	const LumoraEffectDataType* type = fResource ? fResource->GetEffectDataType() : nullptr;
	if ( ! type || ! type->prepare ) { return; }
	ObjectHandleScope scope;
	const ObjectHandle shader = scope.Store( this, HandleKind() );
	const ObjectHandle renderData = scope.Store( &data, RenderDataHandleKind() );
	type->prepare( shader, fData ? fData->GetExtraData() : nullptr, renderData, width, height, version );
}

void
Shader::Draw( Renderer& renderer, const RenderData& data )
{
	const LumoraEffectDataType* type = fResource ? fResource->GetEffectDataType() : nullptr;
	const bool skips = type && type->skipsDraw;
	// A nested call made by a hook finds fDrawing set and ends here, which stops hooks from
	// calling themselves endlessly. With skipsDraw such a nested call draws nothing, and the hook
	// has to use RawDraw.
	if ( ! type || fDrawing || ! ( type->beforeDraw || type->afterDraw ) )
	{
		if ( ! skips ) { DrawOwn( renderer, data ); }
		return;
	}

	fDrawing = true;
	void* extra = fData ? fData->GetExtraData() : nullptr;
	const LumoraEffectDraw hooks[2] = { type->beforeDraw, type->afterDraw };
	for ( int i = 0; i < 2; i++ )
	{
		// The own draw sits at the start of the second round, ahead of the null check, so a type
		// with a beforeDraw hook but no afterDraw still draws.
		if ( 1 == i && ! skips ) { DrawOwn( renderer, data ); }
		if ( ! hooks[i] ) { continue; }
		ObjectHandleScope scope;
		RenderHandleScope rendererScope;
		const ObjectHandle shader = scope.Store( this, HandleKind() );
		const ObjectHandle renderData = scope.Store( const_cast< RenderData* >( &data ), RenderDataHandleKind() );
		Renderer::GeometryWriterRAII writers( renderer );
		hooks[i]( shader, extra, rendererScope.Store( &renderer, RenderHandleScope::kRendererHandle ), renderData );
	}
	fDrawing = false;
}

void
Shader::DrawOwn( Renderer& renderer, const RenderData& data )
{
	renderer.Insert( &data );
}

// An effect that declares no extension list accepts any geometry, including null.
bool
Shader::IsCompatibleWith( const Geometry* geometry ) const
{
	const FormatExtensionList* list = fResource ? fResource->GetExtensionList() : nullptr;
	return ! list || FormatExtensionList::Compatible( list, geometry ? geometry->GetExtensionList() : nullptr );
}

Texture*
Shader::GetOutputTexture() const
{
	return fOutputTexture;
}

// Both pointers are cleared afterwards, so SetupOffscreenTarget can build a new pair and a
// repeated call does nothing. The frame buffer goes before the texture it was built on.
void
Shader::ReleaseOffscreenTarget()
{
	MPaintObserver* observer = GetObserver();
	CPUResource* const resources[] = { fFrameBuffer, fOutputTexture };
	for ( CPUResource* resource : resources )
	{
		if ( ! resource ) { continue; }
		if ( observer ) { observer->QueueRelease( resource ); }
		else { delete resource; }
	}
	fFrameBuffer = nullptr;
	fOutputTexture = nullptr;
}

// Keeps the target when size, format and filter all match. A change from 256x256 to 512x256
// differs in width, so texture and frame buffer are both replaced; the frame buffer refers to the
// old texture and cannot be kept alone.
void
Shader::SetupOffscreenTarget( const TargetOptions& options )
{
	if ( fOutputTexture && fOutputTexture->GetWidth() == options.width && fOutputTexture->GetHeight() == options.height
		&& fOutputTexture->GetFormat() == options.format && fOutputTexture->GetFilter() == options.filter )
	{
		return;
	}
	ReleaseOffscreenTarget();
	fOutputTexture = new TextureVolatile( nullptr, options.width, options.height, options.format, options.filter,
		Texture::kClampToEdge, Texture::kClampToEdge );
	fFrameBuffer = new FrameBufferObject( nullptr, fOutputTexture );
}

void
Shader::PrepareOffscreen( const TargetOptions& options, const RenderData& paintData )
{
	SetupOffscreenTarget( options );
	if ( ! fOffscreenData ) { fOffscreenData = new RenderData(); }
	// The quad is allocated once, but its vertices are rewritten at each preparation because the
	// target size and the vertex parameters may have changed.
	if ( ! fQuad )
	{
		fQuad = new Geometry( nullptr, Geometry::kTriangleStrip, 4, 0, false );
		fQuad->SetVerticesUsed( 4 );
	}

	// A triangle strip over the whole target; texture coordinates 0..1, white.
	const float w = (float)options.width, h = (float)options.height;
	// Each row is x, y, u, v. For a 64x32 target the strip runs (0,0), (0,32), (64,0), (64,32):
	// the first three vertices form one triangle and the last three the other.
	const float corners[4][4] = { { 0.f, 0.f, 0.f, 0.f }, { 0.f, h, 0.f, 1.f }, { w, 0.f, 1.f, 0.f }, { w, h, 1.f, 1.f } };
	float userData[4] = { 0.f, 0.f, 0.f, 0.f };
	// Parameters travel either in uniforms or in the vertices. In uniform mode the vertex fields
	// stay zero; in vertex mode the uniform slots below are set to null.
	const bool vertexMode = fData && ! UsesUniforms();
	if ( vertexMode ) { fData->GetVertexData( userData[0], userData[1], userData[2], userData[3] ); }
	Geometry::Vertex* vertices = fQuad->GetVertexData();
	for ( int i = 0; i < 4; i++ )
	{
		Geometry::Vertex& v = vertices[i];
		v.Zero();
		v.x = corners[i][0];
		v.y = corners[i][1];
		v.u = corners[i][2];
		v.v = corners[i][3];
		v.q = 1.f;
		v.rs = v.gs = v.bs = v.as = 255;
		v.ux = userData[0];
		v.uy = userData[1];
		v.uz = userData[2];
		v.uw = userData[3];
	}
	fQuad->Invalidate();

	// This render data is reused between draws, so fields are assigned even when null, lest a
	// pointer from an earlier preparation remain.
	RenderData& data = *fOffscreenData;
	data.fGeometry = fQuad;
	data.fProgram = GetProgram( ShaderResource::kPlainVersion );
	// Without inputs a pass samples the paint's own textures.
	data.fFillTexture0 = paintData.fFillTexture0;
	data.fFillTexture1 = paintData.fFillTexture1;
	const bool uniforms = fData && UsesUniforms();
	data.fUserUniform0 = uniforms ? fData->GetUniform( 0 ) : nullptr;
	data.fUserUniform1 = uniforms ? fData->GetUniform( 1 ) : nullptr;
	data.fUserUniform2 = uniforms ? fData->GetUniform( 2 ) : nullptr;
	data.fUserUniform3 = uniforms ? fData->GetUniform( 3 ) : nullptr;
	fPrepared = true;
}

void
Shader::RenderToTexture( Renderer& renderer )
{
	if ( ! fPrepared ) { return; }
	// Cleared before drawing, so a pass that two consumers share renders for the first and returns
	// at once for the second.
	fPrepared = false;
	if ( ! fOutputTexture || ! fOffscreenData || ! fOffscreenData->fProgram ) { return; }

	// A pass runs in the middle of another draw, so the renderer's frame buffer, frustum and
	// viewport are saved here and put back at the end.
	FrameBufferObject* savedFrameBuffer = renderer.GetFrameBufferObject();
	float savedView[16], savedProjection[16];
	renderer.GetFrustum( savedView, savedProjection );
	int vx, vy, vw, vh;
	renderer.GetViewport( vx, vy, vw, vh );

	const int w = (int)fOutputTexture->GetWidth(), h = (int)fOutputTexture->GetHeight();
	float view[16];
	// Identity matrix: indices 0, 5, 10 and 15, the diagonal, are the multiples of 5.
	for ( int i = 0; i < 16; i++ ) { view[i] = ( 0 == i % 5 ) ? 1.f : 0.f; }
	float projection[16];
	// Row 0 of the texture (v = 0) lands on the target's row 0, so consumers sample the
	// pass the way up the paint's texture is.
	CreateOrthoMatrix( 0.f, (float)w, 0.f, (float)h, -1.f, 1.f, projection );

	renderer.SetFrameBufferObject( fFrameBuffer );
	// The push and the pop of the mask count both happen while the pass's frame buffer is set, so
	// they must stay paired inside this switch of targets.
	renderer.PushMaskCount();
	renderer.SetFrustum( view, projection );
	renderer.SetViewport( 0, 0, w, h );
	// The target may be reused from an earlier draw; clearing to transparent black keeps old
	// pixels from showing through.
	renderer.Clear( 0.f, 0.f, 0.f, 0.f );
	renderer.TallyTimeDependency( fResource && fResource->GetUsesTime() );
	renderer.Insert( fOffscreenData );
	renderer.PopMaskCount();

	renderer.SetViewport( vx, vy, vw, vh );
	renderer.SetFrustum( savedView, savedProjection );
	renderer.SetFrameBufferObject( savedFrameBuffer );
}

void
Shader::Log( const char*, bool ) const
{
	printf( "Shader::Log(%p)::(Effect:%s)\n", (const void*)this, fResource ? fResource->GetName().c_str() : "" );
}

bool
Shader::HasEffectData() const
{
	return nullptr != fData;
}

// Without a resource the answer is true, so callers look for uniforms rather than vertex data.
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
