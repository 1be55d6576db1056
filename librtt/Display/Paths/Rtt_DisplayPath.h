// The geometry holder of a drawable display object: the base of the closed (filled) and
// open (stroked polyline) paths.
//
// A path keeps the vertex caches a tesselator writes and the renderer geometries drawn
// from them, and copies the caches into the geometries: positions through the object's
// source-to-destination matrix, texture coordinates, indices. Its dirty bits make a frame
// redo only what changed.
#ifndef _Rtt_DisplayPath_H__
#define _Rtt_DisplayPath_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_Rect.h"
#include "Core/Rtt_Types.h"

#include <lua.hpp>

namespace Rtt
{

class Geometry;
class LuaUserdataProxy;
class Matrix;
class MPaintObserver;
class MUserdataAdapter;
class Paint;
class Renderer;
class VertexCache;
struct RenderData;

// Replaces the standard copy of a cache into a geometry (rectangles with projective
// texture coordinates).
class GeometryUpdater
{
	public:
		virtual ~GeometryUpdater() {}

		virtual void UpdateGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst,
			U32 flags ) const = 0;
};

class DisplayPath
{
	public:
		class ExtensionAdapter;

		// Bits of the copy flags of UpdateGeometry.
		enum
		{
			kVerticesMask = 0x1,
			kTexVerticesMask = 0x2,
			kIndicesMask = 0x4
		};

		// Copies the cache into the geometry: with kVerticesMask the positions (through
		// srcToDst) and their depth, with kTexVerticesMask the texture coordinates (q = 1),
		// with kIndicesMask the indices. The geometry grows to hold them and never shrinks.
		static void UpdateGeometry( Geometry& geometry, const VertexCache& cache, const Matrix& srcToDst,
			U32 flags, const Array< U16 >* indices );

		// The depth of vertex i: the cache's depth array read through its index map when it
		// has both, directly when it has only depths; 0 where either has no entry.
		static float DepthForVertex( const VertexCache& cache, S32 i, bool useIndexMap );

	public:
		DisplayPath();
		virtual ~DisplayPath();

		DisplayPath( const DisplayPath& ) = delete;
		DisplayPath& operator=( const DisplayPath& ) = delete;

	public:
		// Brings vertices, texture coordinates and indices up to date and stores the
		// geometry in fillData (the stroke geometry goes to the stroke render data).
		virtual void Update( RenderData& fillData, const Matrix& srcToDst ) = 0;
		// Queues GPU-stored geometry for upload.
		virtual void UpdateResources( Renderer& renderer ) const = 0;
		virtual void Translate( float dx, float dy ) = 0;
		virtual void GetSelfBounds( Rect& rect ) const = 0;

	public:
		MPaintObserver* GetObserver() const { return fObserver; }
		// The object the path (and its paints) report to.
		virtual void SetObserver( MPaintObserver* observer );

		const MUserdataAdapter* GetAdapter() const { return fAdapter; }
		void SetAdapter( const MUserdataAdapter* adapter ) { fAdapter = adapter; }

		// The path's Lua userdata; the proxy code attaches it on first push.
		LuaUserdataProxy* GetProxy() const { return fProxy; }
		void SetProxy( LuaUserdataProxy* proxy ) { fProxy = proxy; }
		void DetachProxy() { fProxy = nullptr; }

		// Hands a proxy to the observer's deferred release (the path's own one is detached).
		void ReleaseProxy( LuaUserdataProxy* proxy );

	protected:
		// Stores paint in slot and gives it the observer; an old paint there is deleted.
		// Answers true when the slot was empty (nothing happens for the paint it holds).
		bool ReplacePaint( Paint*& slot, Paint* paint );
		// Moves every used vertex of the geometry.
		static void TranslateGeometry( Geometry& geometry, float dx, float dy );
		// Hands the proxy of the geometry's extension block to the deferred release.
		void ReleaseExtensionProxy( Geometry* geometry );
		// Grows the extension data of the geometry, when it has an extension, to every
		// vertex it holds (after its vertex count changed).
		static void GrowExtensionData( Geometry& geometry );
		// Queues the geometry for release after the frame, or deletes it without observer.
		void ReleaseGeometry( Geometry* geometry );

	private:
		MPaintObserver* fObserver;
		const MUserdataAdapter* fAdapter;
		LuaUserdataProxy* fProxy;
};

// Lua access to the vertex-extension data of a path's fill or stroke geometry: attribute
// details, attribute values per vertex or per instance, and the instance count. Two
// process-wide instances exist, one for fills and one for strokes (a line has only the
// stroke one); the property adapter of the vertex-data proxy calls these operations with
// the geometry its object chose. Misuse gives a warning, never an error.
class DisplayPath::ExtensionAdapter
{
	public:
		static const ExtensionAdapter& Fill();
		static const ExtensionAdapter& Stroke();

		// The keys, in order: "getAttributeDetails", "instances", "setAttributeValue".
		static const char* const* Keys( int& count );

	public:
		bool IsFill() const { return fIsFill; }

		// A table { type = "float" or "byte", components, offset [, normalized = true] } for
		// the attribute name, or nil after a warning. Answers 1.
		static int PushAttributeDetails( lua_State* L, const Geometry& geometry, const char* name );

		// Writes the numbers at valueIndex .. valueIndex + 2 (as many as the attribute has
		// components; absent or nil ones count as 0) into element index (from 1) of the
		// attribute's data. The observer's geometry is invalidated after a write.
		static void SetAttributeValue( lua_State* L, Geometry& geometry, MPaintObserver* observer,
			int index, const char* name, int valueIndex );

		// The instance count when the geometry draws instances, else 0. Answers 1.
		static int PushInstances( lua_State* L, const Geometry& geometry );

		// Sets the instance count, growing the instance data (never shrinking it). Answers
		// false, after a warning, when the count is refused.
		static bool SetInstances( lua_State* L, Geometry& geometry, MPaintObserver* observer, lua_Number count );

		// The proxy of the extension block is gone: the block forgets it.
		static void WillFinalize( Geometry& geometry );

	private:
		explicit ExtensionAdapter( bool isFill ) : fIsFill( isFill ) {}

		bool fIsFill;
};

} // namespace Rtt

#endif // _Rtt_DisplayPath_H__
