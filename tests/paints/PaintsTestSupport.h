// Shared pieces of the paint and path tests: an observer that records what paints and
// paths ask of their display object, a texture-registry host that serves in-memory
// images, a Lua state with the engine log captured, and a tesselator that counts the
// work it is asked to do.
#ifndef _PaintsTestSupport_H__
#define _PaintsTestSupport_H__

#include "Core/Rtt_String.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Paths/Rtt_FillTesselator.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Rtt_Transform.h"
#include "Log/Rtt_Log.h"
#include "renderer/Rtt_CPUResource.h"
#include "renderer/Rtt_Color.h"

#include <lua.hpp>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace PaintsTest
{

inline Rtt::Color
MakeColor( U8 r, U8 g, U8 b, U8 a )
{
	return Rtt::RGBA{ r, g, b, a }.ToColor();
}

// Records every request; released resources are deleted at once.
class TestObserver : public Rtt::MPaintObserver
{
	public:
		~TestObserver() override
		{
			for ( Rtt::CPUResource* r : released ) { delete r; }
		}

		void Invalidate( U16 bits ) override { dirty |= bits; ++invalidations; }
		void InvalidateScene() override { ++sceneInvalidations; }
		void QueueRelease( Rtt::CPUResource* resource ) override { released.push_back( resource ); }
		void QueueReleaseProxy( Rtt::LuaUserdataProxy* proxy ) override { releasedProxies.push_back( proxy ); }

		void Reset() { dirty = 0; invalidations = 0; sceneInvalidations = 0; }

		U16 dirty = 0;
		int invalidations = 0;
		int sceneInvalidations = 0;
		std::vector< Rtt::CPUResource* > released;
		std::vector< Rtt::LuaUserdataProxy* > releasedProxies;
};

// Serves images by file name: each known name is a bitmap of the given format and size,
// filled with one byte value. Unknown names are not found.
class TestRegistryHost : public Rtt::MTextureRegistryHost
{
	public:
		struct Image { Rtt::BitmapSource::Format format; U32 width; U32 height; };

		Rtt_Allocator* GetAllocator() const override { return nullptr; }
		void PathForFile( const char* filename, Rtt::MPlatform::Directory dir, Rtt::String& result ) const override
		{
			if ( documentsEmpty && Rtt::MPlatform::kDocumentsDir == dir ) { return; }
			if ( images.count( filename ) ) { result.Set( ( std::string( "/images/" ) + filename ).c_str() ); }
		}
		bool GetImageFilename( const char*, Rtt::MPlatform::Directory, Rtt::String& ) const override { return false; }
		Rtt::BitmapSource* CreateBitmap( lua_State*, const char* path, bool isMask ) override
		{
			const std::string name = std::string( path ).substr( 8 ); // after "/images/"
			auto it = images.find( name );
			if ( it == images.end() ) { return nullptr; }
			++loads;
			Rtt::BufferBitmap* bitmap = new Rtt::BufferBitmap( nullptr, it->second.width, it->second.height,
				it->second.format, 1 );
			if ( bitmap->SizeInBytes() ) { memset( bitmap->WriteAccess(), 0xFF, bitmap->SizeInBytes() ); }
			return bitmap;
		}
		TextureDefaults GetTextureDefaults() const override { return TextureDefaults(); }
		void QueueRelease( Rtt::CPUResource* resource ) override { delete resource; }
		bool IsCountingTextureMemory() const override { return false; }

		std::map< std::string, Image > images;
		bool documentsEmpty = false; // no image is found in the documents directory
		mutable int loads = 0;
};

// Counts every generation; the shape is a w x h rectangle strip whose stroke is the four
// corners twice (inner, outer).
class CountingTesselator : public Rtt::FillTesselator
{
	public:
		CountingTesselator( float w, float h ) : fHalfW( 0.5f * w ), fHalfH( 0.5f * h ) {}

		void GenerateFill( ArrayVertex2& v ) override
		{
			++fills;
			v.Append( { -fHalfW, -fHalfH } );
			v.Append( { -fHalfW, fHalfH } );
			v.Append( { fHalfW, -fHalfH } );
			v.Append( { fHalfW, fHalfH } );
		}
		void GenerateFillTexture( ArrayVertex2& t, const Rtt::Transform& transform ) override
		{
			++fillTextures;
			lastTextureRotation = transform.GetRotation();
			lastScaleX = GetTextureScaleX();
			lastScaleY = GetTextureScaleY();
			t.Append( { 0.0f, 0.0f } );
			t.Append( { 0.0f, 1.0f } );
			t.Append( { 1.0f, 0.0f } );
			t.Append( { 1.0f, 1.0f } );
		}
		void GenerateFillIndices( ArrayIndex& indices ) override
		{
			++fillIndices;
			const U16 order[6] = { 0, 1, 2, 2, 1, 3 };
			for ( U16 i : order ) { indices.Append( i ); }
		}
		U32 GetFillVertexCount() override { return 4; }
		Primitive GetFillPrimitive() const override { return primitive; }

		void GenerateStroke( ArrayVertex2& v ) override
		{
			++strokes;
			lastInner = GetInnerWidth();
			lastOuter = GetOuterWidth();
			const Rtt::Vertex2 corners[4] = { { -fHalfW, -fHalfH }, { -fHalfW, fHalfH }, { fHalfW, fHalfH }, { fHalfW, -fHalfH } };
			for ( const Rtt::Vertex2& c : corners ) { v.Append( c ); v.Append( c ); }
		}
		void GenerateStrokeTexture( ArrayVertex2& t, S32 n ) override
		{
			++strokeTextures;
			Rtt::FillTesselator::GenerateStrokeTexture( t, n );
		}
		U32 GetStrokeVertexCount() override { return 8; }
		void GetSelfBounds( Rtt::Rect& rect ) override { rect.Initialize( -fHalfW, -fHalfH, fHalfW, fHalfH ); }
		bool SetSelfBounds( float w, float h ) override
		{
			if ( ! resizable ) { return false; }
			fHalfW = 0.5f * w;
			fHalfH = 0.5f * h;
			return true;
		}

		int fills = 0, fillTextures = 0, fillIndices = 0, strokes = 0, strokeTextures = 0;
		float lastInner = -1.0f, lastOuter = -1.0f;
		float lastTextureRotation = 0.0f, lastScaleX = -1.0f, lastScaleY = -1.0f;
		bool resizable = true;
		Primitive primitive = kTriangleStrip;

	private:
		float fHalfW, fHalfH;
};

// A Lua state whose engine log goes to Entries().
class LuaFixture
{
	public:
		LuaFixture()
		{
			Entries().clear();
			Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
			Rtt_LogSetSystemLogSink( &Capture );
			L = luaL_newstate();
			luaL_openlibs( L );
		}
		~LuaFixture()
		{
			lua_close( L );
			Rtt_LogSetSystemLogSink( nullptr );
			Rtt_LogSetOutputMode( kRtt_LogUndecided );
		}

		static std::vector< std::string >& Entries()
		{
			static std::vector< std::string > sEntries;
			return sEntries;
		}
		static std::string AllEntries()
		{
			std::string all;
			for ( const std::string& s : Entries() ) { all += s + "\n"; }
			return all;
		}

		lua_State* L;

	private:
		static void Capture( const char* text ) { Entries().push_back( text ); }
};

} // namespace PaintsTest

#endif // _PaintsTestSupport_H__
