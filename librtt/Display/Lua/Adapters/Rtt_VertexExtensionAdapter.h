// The Lua face of a vertex extension bound to a shape's fill or stroke geometry, or to a
// line's stroke: obj.fillExtendedData, obj.strokeExtendedData and line.extendedData.
//
// The proxy stands for the path; the adapter's fill flag picks the geometry (a line's path
// has only its stroke). The proxy is kept in the geometry's extension block, made on the
// first read, and detached by the path when it goes away. Keys: getAttributeDetails( name ),
// setAttributeValue( index, name, value1 [, value2 [, value3]] ) (both may also be called
// with ':'), and instances (read and write).
#ifndef _Rtt_VertexExtensionAdapter_H__
#define _Rtt_VertexExtensionAdapter_H__

#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"

namespace Rtt
{

class DisplayPath;
class Geometry;

class VertexExtensionAdapter : public MUserdataAdapter
{
	public:
		static const VertexExtensionAdapter& Fill();
		static const VertexExtensionAdapter& Stroke();

		// The fill or stroke geometry of a shape's path; a line's path answers its only
		// geometry whatever the flag.
		static Geometry* GeometryOf( DisplayPath* path, bool fill );

		// Pushes the proxy of the chosen geometry's extension, nil without one.
		static void Push( lua_State* L, DisplayPath& path, bool fill );

		// obj.fillExtension = name and friends: binds the registered extension of that name to
		// the chosen geometry, its data sized to the geometry's vertices. Unknown names and a
		// geometry that already has an extension give warnings (owner names the object kind
		// in the latter: "Shape" or "Line").
		static void Attach( lua_State* L, DisplayPath& path, bool fill, const char* name, const char* owner );

		// The path's vertex count for the geometry changed (a line grew): its extension data
		// grows to match.
		static void DidChangeVertexCount( DisplayPath& path, bool fill );

	public:
		int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const override;
		bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const override;
		void WillFinalize( LuaUserdataProxy& proxy ) const override;
		const PerfectKeyHash& GetHash( lua_State* L ) const override;

		bool IsFill() const { return fIsFill; }

	private:
		explicit VertexExtensionAdapter( bool isFill ) : fIsFill( isFill ) {}

		bool fIsFill;
};

} // namespace Rtt

#endif // _Rtt_VertexExtensionAdapter_H__
