/*
 * Ties the paint, path and texture kinds to the adapters that serve their Lua userdata, and
 * prepares the metatable those userdata share. Registration fills lookup tables held by Paint,
 * TesselatedPath and TextureResource, so code that pushes an object can find the adapter from its
 * kind alone. Open does this first and sets up the metatable afterwards, so both are ready once it
 * returns.
 */
#include "Display/Lua/Proxies/Rtt_LuaUserdataLibrary.h"

#include "Display/Lua/Adapters/Rtt_BitmapPaintAdapter.h"
#include "Display/Lua/Adapters/Rtt_GradientPaintAdapter.h"
#include "Display/Lua/Adapters/Rtt_ImageSheetPaintAdapter.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Lua/Adapters/Rtt_PaintAdapter.h"
#include "Display/Lua/Adapters/Rtt_ShapeAdapterCircle.h"
#include "Display/Lua/Adapters/Rtt_ShapeAdapterMesh.h"
#include "Display/Lua/Adapters/Rtt_ShapeAdapterPolygon.h"
#include "Display/Lua/Adapters/Rtt_ShapeAdapterRect.h"
#include "Display/Lua/Adapters/Rtt_ShapeAdapterRoundedRect.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Paths/Rtt_ClosedPath.h"
#include "Display/Paths/Rtt_ShapeTesselator.h"
#include "Display/Lua/Adapters/Rtt_TextureResourceBitmapAdapter.h"
#include "Display/Lua/Adapters/Rtt_TextureResourceExternalAdapter.h"
#include "Display/Texture/Rtt_TextureResource.h"

namespace Rtt
{

void
LuaUserdataLibrary::RegisterAdapters()
{
	Paint::SetAdapterForKind( Paint::kPaintAdapter, &PaintAdapter::Constant() );
	Paint::SetAdapterForKind( Paint::kBitmapPaintAdapter, &BitmapPaintAdapter::Constant() );
	Paint::SetAdapterForKind( Paint::kImageSheetPaintAdapter, &ImageSheetPaintAdapter::Constant() );
	Paint::SetAdapterForKind( Paint::kGradientPaintAdapter, &GradientPaintAdapter::Constant() );
	// Paths are keyed by the type of their tesselator. The shape property table relies on these
	// entries when a path has no adapter of its own yet.
	TesselatedPath::SetAdapterForType( ShapeTesselator::kCircle, &ShapeAdapterCircle::Constant() );
	TesselatedPath::SetAdapterForType( ShapeTesselator::kPolygon, &ShapeAdapterPolygon::Constant() );
	TesselatedPath::SetAdapterForType( ShapeTesselator::kRect, &ShapeAdapterRect::Constant() );
	TesselatedPath::SetAdapterForType( ShapeTesselator::kRoundedRect, &ShapeAdapterRoundedRect::Constant() );
	TesselatedPath::SetAdapterForType( ShapeTesselator::kMesh, &ShapeAdapterMesh::Constant() );
	TextureResource::SetAdapterForKind( TextureResource::kImage, &TextureResourceBitmapAdapter::Constant() );
	TextureResource::SetAdapterForKind( TextureResource::kExternal, &TextureResourceExternalAdapter::Constant() );
}

void
LuaUserdataLibrary::Open( lua_State* L, Runtime& )
{
	// Registration takes no Lua state, while the metatable belongs to L, so a further state needs
	// the second step for itself.
	RegisterAdapters();
	LuaUserdataProxy::Initialize( L );
}

} // namespace Rtt
