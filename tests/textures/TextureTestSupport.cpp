/*
 * Builds the surroundings in which a texture registry can run without a real GPU: scratch
 * directories, generated PNG files, a host that finds and decodes images, and a log sink. For each
 * test the fixture creates the allocator, renderer, host and registry in that order and dismantles
 * them in reverse, because the later ones use the earlier ones. The host counts decodes by path
 * and holds released resources until they are deleted on request or in its destructor. Log text
 * gathers in one string shared by every capture.
 */
#include "TextureTestSupport.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_String.h"
#include "Log/Rtt_Log.h"
#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "platform/host/image/Rtt_HostImageEncoder.h"
#include "renderer/Rtt_CPUResource.h"

#include <filesystem>
#include <vector>

namespace TextureTest
{

namespace
{

// The sink is a plain function with no context argument, so the text lives here. Two captures
// alive together would share it and clear each other's text.
std::string gLog;

void CaptureSink( const char* text )
{
	gLog += text ? text : "";
}

} // namespace

std::string
TempDirectory( const std::string& name )
{
	std::filesystem::path dir = std::filesystem::path( LUMORA_BINARY_DIR ) / "tests" / "textures-tmp" / name;
	// Removing leftovers first keeps files of an earlier run from satisfying an existence check.
	std::filesystem::remove_all( dir );
	std::filesystem::create_directories( dir );
	return dir.string();
}

void
WritePng( const std::string& path, U32 width, U32 height )
{
	std::vector< U8 > rgba( (size_t)width * height * 4 );
	for ( U32 y = 0; y < height; y++ )
	{
		for ( U32 x = 0; x < width; x++ )
		{
			U8* p = &rgba[( (size_t)y * width + x ) * 4];
			// The sum wraps at 256: pixel (200, 100) gives 300 & 0xFF = 44.
			p[0] = p[1] = p[2] = (U8)( ( x + y ) & 0xFF );
			p[3] = 255;
		}
	}
	const Rtt::HostImage::WriteResult result = Rtt::HostImage::WritePNG( path.c_str(), width, height, rgba.data(), 0, false );
	// A failed assertion leaves only this helper, so the calling test carries on unless it checks
	// for fatal failures.
	ASSERT_TRUE( result.ok ) << result.message;
}

// ----------------------------------------------------------------------------

TestHost::~TestHost()
{
	DeleteReleased();
}

void
TestHost::PathForFile( const char* filename, Rtt::MPlatform::Directory dir, Rtt::String& result ) const
{
	// On an unknown directory, a null name or a missing file the result is left untouched, so
	// callers pass an empty string and test it afterwards.
	auto it = directories.find( dir );
	if ( it == directories.end() || ! filename )
	{
		return;
	}
	const std::string path = it->second + "/" + filename;
	if ( std::filesystem::is_regular_file( path ) )
	{
		result.Set( path.c_str() );
	}
}

bool
TestHost::GetImageFilename( const char* filename, Rtt::MPlatform::Directory dir, Rtt::String& result ) const
{
	if ( ! forcedVariant.empty() )
	{
		result.Set( forcedVariant.c_str() );
		return true;
	}
	if ( imageSuffix.empty() || ! filename )
	{
		return false;
	}
	std::string name( filename );
	const size_t dot = name.rfind( '.' );
	const std::string variant = dot == std::string::npos ? name + imageSuffix
		: name.substr( 0, dot ) + imageSuffix + name.substr( dot );
	Rtt::String path;
	PathForFile( variant.c_str(), dir, path );
	if ( path.IsEmpty() )
	{
		return false;
	}
	// The answer is the variant's name, not the full path that was used to check that it exists.
	result.Set( variant.c_str() );
	return true;
}

Rtt::BitmapSource*
TestHost::CreateBitmap( lua_State*, const char* path, bool isMask )
{
	// Counting comes before decoding, so failed attempts and factory bitmaps count too.
	++decodes[path];
	if ( factory )
	{
		return factory( path, isMask );
	}
	Rtt::HostFileBitmap::Limits limits;
	limits.maxTextureSize = 4096;
	return Rtt::HostFileBitmap::New( path, isMask, limits );
}

void
TestHost::DeleteReleased()
{
	std::vector< Rtt::CPUResource* > resources;
	// Swapping empties the member first, so a resource queued during a delete cannot disturb the
	// loop; it waits for the next call.
	resources.swap( released );
	for ( Rtt::CPUResource* resource : resources )
	{
		delete resource;
	}
}

int
TestHost::Decodes( const std::string& path ) const
{
	auto it = decodes.find( path );
	return it == decodes.end() ? 0 : it->second;
}

// ----------------------------------------------------------------------------

void
RegistryTest::SetUp()
{
	fAllocator = Rtt_AllocatorCreate();
	fRenderer.reset( new FakeRenderer() );
	fHost.reset( new TestHost( fAllocator ) );
	const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
	fHost->directories[Rtt::MPlatform::kResourceDir] = TempDirectory( name + "/resource" );
	fHost->directories[Rtt::MPlatform::kDocumentsDir] = TempDirectory( name + "/documents" );
	fRegistry.reset( new Rtt::TextureRegistry( *fHost ) );
}

void
RegistryTest::TearDown()
{
	// The registry was built on the host, so it goes while the host is alive. The host's
	// destructor then deletes whatever is still queued, and the allocator goes last.
	fRegistry.reset();
	// Textures go before the renderer that holds their twins.
	fHost.reset();
	fRenderer.reset();
	Rtt_AllocatorDestroy( fAllocator );
}

std::string
RegistryTest::ResourcePath( const std::string& name ) const
{
	// The file need not exist, so this also serves to name one about to be written.
	return fHost->directories.at( Rtt::MPlatform::kResourceDir ) + "/" + name;
}

// ----------------------------------------------------------------------------

LogCapture::LogCapture()
{
	gLog.clear();
	Rtt_LogSetOutputMode( kRtt_LogToSystemLog );
	Rtt_LogSetSystemLogSink( CaptureSink );
}

LogCapture::~LogCapture()
{
	Rtt_LogSetSystemLogSink( nullptr );
	Rtt_LogSetOutputMode( kRtt_LogUndecided );
	// Text returns a reference to this string, so a test that needs the log after the capture ends
	// must copy it first.
	gLog.clear();
}

const std::string&
LogCapture::Text() const
{
	return gLog;
}

} // namespace TextureTest
