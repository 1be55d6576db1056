/*
 * Holds the state of one draw and can print it to the render log. Log follows only the geometry
 * pointer, to list its used vertices; the program, textures and mask uniform are printed as
 * addresses, so null ones do no harm.
 */
#include "renderer/Rtt_RenderData.h"

#include "renderer/Rtt_Geometry.h"
#include "renderer/Rtt_RenderLog.h"

namespace Rtt
{

namespace
{

const char* ParamName( uint32_t param )
{
	const char* name = BlendMode::StringForParam( param );
	// The result goes to a %s, which must not get a null pointer.
	return name ? name : "unknown";
}

} // anonymous namespace

RenderData::RenderData()
:	fGeometry( nullptr ),
	fProgram( nullptr ),
	fFillTexture0( nullptr ),
	fFillTexture1( nullptr ),
	fMaskTexture( nullptr ),
	fMaskUniform( nullptr ),
	fUserUniform0( nullptr ),
	fUserUniform1( nullptr ),
	fUserUniform2( nullptr ),
	fUserUniform3( nullptr ),
	fBlendMode(),
	fBlendEquation( RenderTypes::kAddEquation )
{
}

void RenderData::Log( const char* label ) const
{
	RenderLogPrintf( "RenderData(%p) (%s)\n", static_cast<const void*>( this ), label ? label : "" );
	RenderLogPrintf( "{\n" );
	RenderLogPrintf( "\tblendColor [src,dst] = [%s,%s]\n", ParamName( fBlendMode.fSrcColor ), ParamName( fBlendMode.fDstColor ) );
	RenderLogPrintf( "\tblendAlpha [src,dst] = [%s,%s]\n", ParamName( fBlendMode.fSrcAlpha ), ParamName( fBlendMode.fDstAlpha ) );
	RenderLogPrintf( "\tblendEq =   %s\n", RenderTypes::StringForBlendEquation( fBlendEquation ) );
	RenderLogPrintf( "\tprogram = %p\n", static_cast<const void*>( fProgram ) );
	RenderLogPrintf( "\tfillTex0 = %p\n", static_cast<const void*>( fFillTexture0 ) );
	RenderLogPrintf( "\tfillTex1 = %p\n", static_cast<const void*>( fFillTexture1 ) );
	RenderLogPrintf( "\tmaskTex = %p\n", static_cast<const void*>( fMaskTexture ) );
	RenderLogPrintf( "\tmaskUniform = %p\n", static_cast<const void*>( fMaskUniform ) );

	// Without a geometry the count is 0 and the vertex pointer null, so the log shows
	// numVertices(0) and no vertices.
	const uint32_t count = fGeometry ? fGeometry->GetVerticesUsed() : 0;
	RenderLogPrintf( "\tgeometry: numVertices(%d)\n", int( count ) );
	const Geometry::Vertex* vertices = fGeometry ? fGeometry->GetVertexData() : nullptr;
	const Geometry::CompactVertex* compact = fGeometry && fGeometry->IsCompact() ? fGeometry->GetCompactVertexData() : nullptr;
	for ( uint32_t i = 0; vertices && i < count; ++i )
	{
		// Filled only for compact storage; otherwise it stays unset and is not read.
		Geometry::Vertex expanded;
		if ( compact ) { compact[i].Expand( expanded ); }
		// Compact records are 16 bytes apart and stock vertices 44, so record 1 starts at byte 16
		// where vertices[1] would read from byte 44. Compact data is therefore expanded first, and
		// stock vertices are used in place without a copy.
		const Geometry::Vertex& v = compact ? expanded : vertices[i];
		RenderLogPrintf( "\t[%d] = {\n", int( i ) );
		RenderLogPrintf( "\t\t(x,y,z) =       (%g,%g,%g)\n", v.x, v.y, v.z );
		RenderLogPrintf( "\t\t(u,v,q) =       (%g,%g,%g)\n", v.u, v.v, v.q );
		RenderLogPrintf( "\t\t(rs,gs,bs,as) = (%02x,%02x,%02x,%02x)\n", v.rs, v.gs, v.bs, v.as );
		RenderLogPrintf( "\t\t(ux,uy,uz,uw) = (%g,%g,%g,%g)\n", v.ux, v.uy, v.uz, v.uw );
		RenderLogPrintf( "\t}\n" );
	}
	RenderLogPrintf( "}\n" );
}

} // namespace Rtt
