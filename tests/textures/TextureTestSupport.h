// Shared set-up of the texture tests: a registry host over temporary directories that
// decodes real image files and counts the decodes, a renderer whose GPU twins are fakes,
// PNG files written for a test, and a log capture.
#ifndef _TextureTestSupport_H__
#define _TextureTestSupport_H__

#include "Display/Texture/Rtt_TextureRegistry.h"
#include "renderer/Rtt_GPUResource.h"
#include "renderer/Rtt_Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Rtt_Allocator;

namespace TextureTest
{

// A fresh empty directory under the build directory for one test.
std::string TempDirectory( const std::string& name );

// Writes a width x height PNG whose pixel (x, y) is opaque grey (x + y) & 0xFF.
void WritePng( const std::string& path, U32 width, U32 height );

// A GPU twin that does nothing.
class FakeGPUResource : public Rtt::GPUResource
{
	public:
		void Create( Rtt::CPUResource* ) override {}
		void Update( Rtt::CPUResource* ) override {}
		void Destroy() override {}
};

// A renderer whose twins are fakes.
class FakeRenderer : public Rtt::Renderer
{
	public:
		FakeRenderer() : Rtt::Renderer( nullptr ) {}
		Rtt::GPUResource* Create( const Rtt::CPUResource* ) override { return new FakeGPUResource(); }
};

class TestHost : public Rtt::MTextureRegistryHost
{
	public:
		explicit TestHost( Rtt_Allocator* allocator ) : fAllocator( allocator ) {}
		~TestHost() override;

	public:
		Rtt_Allocator* GetAllocator() const override { return fAllocator; }
		// The directory's path joined with the name, when that file exists.
		void PathForFile( const char* filename, Rtt::MPlatform::Directory dir, Rtt::String& result ) const override;
		// With an image suffix: "name<suffix>.ext" when that file exists in the directory.
		// A forced variant is answered as it is.
		bool GetImageFilename( const char* filename, Rtt::MPlatform::Directory dir, Rtt::String& result ) const override;
		// Counts the call, then the factory's bitmap (a host file bitmap by default).
		Rtt::BitmapSource* CreateBitmap( lua_State* L, const char* path, bool isMask ) override;
		TextureDefaults GetTextureDefaults() const override { return defaults; }
		// Keeps the resource; DeleteReleased deletes them.
		void QueueRelease( Rtt::CPUResource* resource ) override { released.push_back( resource ); }
		bool IsCountingTextureMemory() const override { return counting; }

	public:
		// Deletes the resources handed to QueueRelease, oldest first.
		void DeleteReleased();

		// Decodes asked for a path (through CreateBitmap).
		int Decodes( const std::string& path ) const;

	public:
		std::map< int, std::string > directories;
		std::string imageSuffix;
		std::string forcedVariant; // when set, GetImageFilename answers it whatever exists
		TextureDefaults defaults;
		bool counting = true;
		std::function< Rtt::BitmapSource*( const char* path, bool isMask ) > factory;
		std::vector< Rtt::CPUResource* > released;
		std::map< std::string, int > decodes;

	private:
		Rtt_Allocator* fAllocator;
};

// A registry on a test host with a resource directory (0) and a documents directory (1)
// of its own, and a fake renderer. Released textures are deleted at the end.
class RegistryTest : public ::testing::Test
{
	protected:
		void SetUp() override;
		void TearDown() override;

		// The path of a file in the resource directory.
		std::string ResourcePath( const std::string& name ) const;

		Rtt_Allocator* fAllocator = nullptr;
		std::unique_ptr< FakeRenderer > fRenderer;
		std::unique_ptr< TestHost > fHost;
		std::unique_ptr< Rtt::TextureRegistry > fRegistry;
};

// Collects what the engine logs while it lives.
class LogCapture
{
	public:
		LogCapture();
		~LogCapture();
		const std::string& Text() const;
};

} // namespace TextureTest

#endif // _TextureTestSupport_H__
