/*
 * Answers photo and video picks from Lua with a completion event, and turns popover options into
 * numbers. Both providers work alike: Show keeps what the answer will need, then starts the one
 * shared host picker with a callback to Picked. Picked turns the chosen file or the camera into a
 * written image or a movie URL, fills a result struct on its stack and dispatches it with the
 * function that copies it into the Lua event. Because the picker is shared, its folders are set
 * again before each query or pick. A small MP4 box reader supplies the movie durations.
 */
#include "Rtt_IPhoneMediaProvider.h"

#include "Core/Rtt_String.h"
#include "Display/Objects/Rtt_PlatformDisplayObject.h"
#include "Events/Rtt_EventFields.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Rtt_HostPlatform.h"
#include "platform/host/Rtt_HostCameraFeed.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"
#include "platform/host/image/Rtt_HostImageEncoder.h"
#include "platform/host/native/Rtt_HostCameraClip.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "platform/host/native/Rtt_HostMediaPicker.h"

#include <lua.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace Rtt
{

// ----------------------------------------------------------------------------
// Popover arithmetic
// ----------------------------------------------------------------------------

namespace
{

// The match is exact and case-sensitive. 0 stands for an unknown name, which no entry of the table
// uses, so callers can tell it from a real direction.
int
ArrowBits( const char* name )
{
	static const struct { const char* name; int bits; } kArrows[] = {
		{ "up", IPhoneMediaProvider::kArrowUp },
		{ "down", IPhoneMediaProvider::kArrowDown },
		{ "left", IPhoneMediaProvider::kArrowLeft },
		{ "right", IPhoneMediaProvider::kArrowRight },
		{ "any", IPhoneMediaProvider::kArrowAny },
	};
	for ( const auto& a : kArrows )
	{
		if ( 0 == strcmp( name, a.name ) ) { return a.bits; }
	}
	return 0;
}

} // namespace

Rect
IPhoneMediaProvider::PopoverAnchor( lua_State* L, int optionsIndex, const MContentMapping* display, float screenScale )
{
	// Each corner starts at its default, so a missing table, a missing key or a value that is not
	// a number leaves just that corner at 0, 0, 1 or 1.
	float corners[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
	if ( optionsIndex > 0 && lua_istable( L, optionsIndex ) )
	{
		lua_getfield( L, optionsIndex, "origin" );
		if ( lua_istable( L, -1 ) )
		{
			static const char* const kKeys[] = { "xMin", "yMin", "xMax", "yMax" };
			for ( int i = 0; i < 4; ++i )
			{
				lua_getfield( L, -1, kKeys[i] );
				if ( lua_isnumber( L, -1 ) ) { corners[i] = (float)lua_tointeger( L, -1 ); }
				lua_pop( L, 1 );
			}
		}
		lua_pop( L, 1 );
	}
	Rect r;
	r.xMin = corners[0];
	r.yMin = corners[1];
	r.xMax = corners[2];
	r.yMax = corners[3];
	if ( display )
	{
		float sx = 1.0f, sy = 1.0f;
		PlatformDisplayObject::ReciprocalScale( *display, sx, sy );
		PlatformDisplayObject::CalculateScreenBounds( *display, r, sx, sy );
	}
	// A scale of zero or less counts as 1, which keeps the divisions below defined.
	float scale = screenScale > 0.0f ? screenScale : 1.0f;
	Rect anchor;
	// From here the result's maxima hold a size, not a corner. Without a display, an origin of 10,
	// 20, 110, 70 at scale 2 gives x 5, y 10, width 50 and height 25.
	anchor.xMin = r.xMin / scale;
	anchor.yMin = r.yMin / scale;
	anchor.xMax = ( r.xMax - r.xMin ) / scale;
	anchor.yMax = ( r.yMax - r.yMin ) / scale;
	return anchor;
}

int
IPhoneMediaProvider::PopoverArrows( lua_State* L, int optionsIndex )
{
	if ( optionsIndex <= 0 || ! lua_istable( L, optionsIndex ) ) { return kArrowAny; }
	lua_getfield( L, optionsIndex, "permittedArrowDirections" );
	int bits = kArrowAny;
	// A number is taken as ready-made bits and is not checked against the known directions.
	if ( LUA_TNUMBER == lua_type( L, -1 ) ) { bits = (int)lua_tointeger( L, -1 ); }
	else if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		int b = ArrowBits( lua_tostring( L, -1 ) );
		// An unknown single name falls back to any direction instead of leaving no bits set.
		bits = b ? b : kArrowAny;
	}
	else if ( lua_istable( L, -1 ) )
	{
		int n = (int)lua_objlen( L, -1 );
		// An empty list keeps the default; a list with entries starts from no bits and gathers
		// them, so "up" and "left" give 1 | 4 = 5. Entries that are unknown or not strings add
		// nothing.
		if ( n > 0 ) { bits = 0; }
		for ( int i = 1; i <= n; ++i )
		{
			lua_rawgeti( L, -1, i );
			if ( LUA_TSTRING == lua_type( L, -1 ) ) { bits |= ArrowBits( lua_tostring( L, -1 ) ); }
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
	return bits;
}

// ----------------------------------------------------------------------------
// Shared
// ----------------------------------------------------------------------------

namespace
{

// Four bytes a pixel in row order without padding, so rgba holds width * height * 4 bytes. Both
// the camera and the decoder path fill it in this form for WriteAtomically.
struct Pixels
{
	std::vector< U8 > rgba;
	U32 width = 0, height = 0;
};

bool
ReadFile( const std::string& path, std::vector< char >& bytes )
{
	std::ifstream in( path, std::ios::binary );
	if ( ! in ) { return false; }
	bytes.assign( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
	return true;
}

// The picked photo as straight-alpha RGBA: a library file decoded, or the camera's frame.
bool
PhotoPixels( HostPlatform& platform, int source, const std::string& file, Pixels& out )
{
	// The camera path takes a frame from the feed and ignores file. The pixels are copied into
	// out, so they no longer depend on the local camera object.
	if ( HostMediaPicker::kCamera == source )
	{
		HostCameraFeed camera( platform.GetClock() );
		CameraFeed::Frame frame;
		if ( ! camera.GetFrame( 0, frame ) || ! frame.pixels ) { return false; }
		out.width = frame.width;
		out.height = frame.height;
		out.rgba.assign( frame.pixels, frame.pixels + (size_t)frame.width * frame.height * 4 );
		return true;
	}
	std::vector< char > bytes;
	HostImage::Pixels decoded;
	std::string error;
	if ( ! ReadFile( file, bytes ) || ! HostImage::Decode( bytes.data(), bytes.size(), 0, 0, decoded, error ) )
	{
		fprintf( stderr, "lumora: the picked photo '%s' could not be read%s%s\n", file.c_str(), error.empty() ? "" : ": ",
			error.c_str() );
		return false;
	}
	out.width = decoded.width;
	out.height = decoded.height;
	// Widened before multiplying, so that the pixel count of a large photo is not cut to 32 bits.
	size_t count = (size_t)decoded.width * decoded.height;
	out.rgba.resize( count * 4 );
	const U8* s = decoded.data.get();
	// The source advances by its own channel count and the target by four. A one-channel pixel of
	// 90 becomes 90, 90, 90, 255; only four-channel sources bring their own alpha.
	for ( size_t i = 0; i < count; ++i, s += decoded.channels )
	{
		U8* d = &out.rgba[i * 4];
		if ( decoded.channels >= 3 ) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }
		else { d[0] = d[1] = d[2] = s[0]; }
		d[3] = 4 == decoded.channels ? s[3] : 255;
	}
	return true;
}

// Writes the pixels as kind under a temporary name beside path, then renames it.
bool
WriteAtomically( const std::string& path, HostImage::FileKind kind, const Pixels& pixels )
{
	// A name the next start can tell from the user's files (a run killed meanwhile), which
	// keeps the extension the image writer goes by.
	const size_t slash = path.rfind( '/' );
	// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the folder part is empty and
	// the whole path is the name. Staying in the target's folder keeps the rename within one file
	// system, where it replaces the target in one step.
	std::string temporary = path.substr( 0, slash + 1 ) + HostSandboxFiles::TemporaryName( path.substr( slash + 1 ), true );
	HostImage::WriteResult result = HostImage::WriteImage( temporary.c_str(), kind, pixels.width, pixels.height, 4,
		pixels.rgba.data(), 0, false, 1.0f );
	// The rename is tried only after a complete write. If either step fails, the temporary file is
	// removed and an existing file at path stays as it was.
	if ( result.ok && 0 == rename( temporary.c_str(), path.c_str() ) ) { return true; }
	remove( temporary.c_str() );
	fprintf( stderr, "lumora: the picked photo could not be written to '%s'%s%s\n", path.c_str(),
		result.message.empty() ? "" : ": ", result.message.c_str() );
	return false;
}

// Goes by the ending in any letter case, so "a.JPG" is a JPEG. A dot before the last slash belongs
// to a folder: "/my.png/photo" has no ending and is unknown.
HostImage::FileKind
KindForPath( const std::string& path )
{
	size_t dot = path.rfind( '.' ), slash = path.rfind( '/' );
	if ( std::string::npos == dot || ( std::string::npos != slash && dot < slash ) ) { return HostImage::kUnknownFile; }
	std::string ext = path.substr( dot + 1 );
	for ( char& c : ext ) { c = (char)std::tolower( (unsigned char)c ); }
	if ( "png" == ext ) { return HostImage::kPngFile; }
	if ( "jpg" == ext || "jpeg" == ext ) { return HostImage::kJpegFile; }
	return HostImage::kUnknownFile;
}

// Passing no file name asks for the folder itself; a folder without a path becomes an empty
// string, never a null pointer.
std::string
Directory( HostPlatform& platform, MPlatform::Directory which )
{
	String dir;
	platform.PathForFile( nullptr, which, MPlatform::kDefaultPathFlags, dir );
	return dir.GetString() ? dir.GetString() : "";
}

// The host picker over the platform's folders.
HostMediaPicker&
Picker( HostPlatform& platform )
{
	HostMediaPicker& picker = HostMediaPicker::Shared();
	picker.SetResourceDirectory( Directory( platform, MPlatform::kResourceDir ) );
	const std::string& root = platform.GetSandbox().GetRoot();
	// Without a sandbox root the album stays empty, as "/Media/Photos" alone would point at the
	// machine's own root. This is also the folder where IPhonePlatform saves pictures, so those
	// can be picked again.
	picker.SetAlbumDirectory( root.empty() ? std::string() : root + "/Media/Photos" );
	picker.SetTemporaryDirectory( Directory( platform, MPlatform::kTmpDir ) );
	return picker;
}

// Lives on the stack of Picked and reaches AddImageProperties as a plain pointer, so it is valid
// only during the dispatch.
struct ImageResult
{
	bool completed = false;
	std::string targetName; // a file of the temporary directory, or empty
};

// Expects the event table on top of the stack and leaves it there.
void
AddImageProperties( lua_State* L, void* data )
{
	const ImageResult& result = *static_cast< const ImageResult* >( data );
	if ( ! result.targetName.empty() )
	{
		// The target is the picked photo as a new image object (display.newImage).
		int top = lua_gettop( L );
		// The display table is looked up at run time and the call is protected: if it is missing,
		// or newImage raises an error or returns no table, the event simply has no "target".
		lua_getglobal( L, "display" );
		if ( lua_istable( L, -1 ) )
		{
			lua_getfield( L, -1, "newImage" );
			lua_pushstring( L, result.targetName.c_str() );
			LuaLibSystem::PushDirectory( L, MPlatform::kTmpDir );
			if ( 0 == lua_pcall( L, 2, 1, 0 ) && lua_istable( L, -1 ) ) { lua_setfield( L, top, "target" ); }
		}
		// Drops whatever the attempt left, be it the display table, a result or an error message,
		// so the event table is on top again for the next field.
		lua_settop( L, top );
	}
	EventFields::SetBoolean( L, "completed", result.completed );
}

// An empty url means there is no video, which is what makes "completed" false. Zero in the other
// two means unknown.
struct VideoResult
{
	std::string url;
	int duration = 0;
	long long fileSize = 0;
};

void
AddVideoProperties( lua_State* L, void* data )
{
	const VideoResult& result = *static_cast< const VideoResult* >( data );
	if ( ! result.url.empty() ) { EventFields::SetString( L, "url", result.url.c_str() ); }
	// Unknown values are left out of the event, so Lua sees nil and not 0. A clip shorter than one
	// second also has no "duration", since Picked cuts to whole seconds.
	if ( result.duration > 0 ) { EventFields::SetNumber( L, "duration", result.duration ); }
	if ( result.fileSize > 0 ) { EventFields::SetNumber( L, "fileSize", (double)result.fileSize ); }
	EventFields::SetBoolean( L, "completed", ! result.url.empty() );
}

} // namespace

// ----------------------------------------------------------------------------
// Photos
// ----------------------------------------------------------------------------

IPhoneImageProvider::IPhoneImageProvider( const LuaStateHandle& handle, HostPlatform& platform )
:	PlatformImageProvider( handle ),
	fPlatform( platform ),
	fDestination(),
	fCount( 0 )
{
}

bool
IPhoneImageProvider::Supports( int source ) const
{
	return IsAvailable( source );
}

bool
IPhoneImageProvider::IsAvailable( int source ) const
{
	// A source outside 0 to 2 is treated as 0, the same rule Show applies, so the answer fits the
	// pick that would follow.
	return Picker( fPlatform ).IsAvailable( source < 0 || source > 2 ? 0 : source, HostMediaPicker::kPhoto );
}

bool
IPhoneImageProvider::IsShowing() const
{
	return HostMediaPicker::Shared().IsShowing();
}

void
IPhoneImageProvider::Show( int source, const char* filePath, lua_State* L )
{
	// Stored before the picker begins, because Picked reads it from the member and not from the
	// callback's arguments.
	fDestination = filePath ? filePath : "";
	if ( source < 0 || source > 2 ) { source = 0; }
	HostMediaPicker::Request request;
	request.kind = HostMediaPicker::kPhoto;
	request.source = source;
	// A pick that can show nothing (an empty library without a dialog) answers at once.
	if ( ! Picker( fPlatform ).Begin( request,
			[this, source]( bool picked, const std::string& file ) { Picked( picked, file, source ); } ) )
	{
		// No callback will consume the destination in this case, so it is cleared here and the
		// session is closed without an event.
		fDestination.clear();
		EndSessionUnanswered();
	}
}

// Runs as the picker's callback on a captured this, so the provider must outlive the pick;
// IPhonePlatform's destructor resets the picker while its members still exist.
void
IPhoneImageProvider::Picked( bool picked, const std::string& file, int source )
{
	ImageResult result;
	// Tells whether a photo was chosen. Read and write failures are reported on stderr and do not
	// change it.
	result.completed = picked;
	std::string destination;
	// Emptied before the event goes out, so a listener that starts another pick can set a new
	// destination without this call touching it.
	destination.swap( fDestination );
	Pixels pixels;
	if ( picked && PhotoPixels( fPlatform, source, file, pixels ) )
	{
		if ( ! destination.empty() )
		{
			// Written by the destination's ending; any other ending writes nothing.
			HostImage::FileKind kind = KindForPath( destination );
			if ( HostImage::kUnknownFile != kind ) { WriteAtomically( destination, kind, pixels ); }
		}
		else
		{
			char name[64];
			// The counter gives each pick its own file, "lumora-picked-1.png" first, so a later
			// pick does not overwrite the file behind an earlier image object.
			snprintf( name, sizeof( name ), "lumora-picked-%d.png", ++fCount );
			String path;
			fPlatform.PathForFile( name, MPlatform::kTmpDir, MPlatform::kDefaultPathFlags, path );
			// Only the bare name is kept, as AddImageProperties passes it to newImage together
			// with the temporary directory.
			if ( path.GetString() && WriteAtomically( path.GetString(), HostImage::kPngFile, pixels ) ) { result.targetName = name; }
		}
	}
	DispatchCompletion( &AddImageProperties, &result );
}

// ----------------------------------------------------------------------------
// Videos
// ----------------------------------------------------------------------------

IPhoneVideoProvider::IPhoneVideoProvider( const LuaStateHandle& handle, HostPlatform& platform )
:	PlatformVideoProvider( handle ),
	fPlatform( platform ),
	fQuality( 0 ),
	fMaxDuration( -1 ),
	fCount( 0 )
{
}

bool
IPhoneVideoProvider::Supports( int source ) const
{
	return Picker( fPlatform ).IsAvailable( source < 0 || source > 2 ? 0 : source, HostMediaPicker::kVideo );
}

bool
IPhoneVideoProvider::IsShowing() const
{
	return HostMediaPicker::Shared().IsShowing();
}

void
IPhoneVideoProvider::Show( int source, lua_State* L, int maxTime, int quality )
{
	if ( source < 0 || source > 2 ) { source = 0; }
	HostMediaPicker::Request request;
	request.kind = HostMediaPicker::kVideo;
	request.source = source;
	request.quality = quality;
	request.maxDuration = maxTime;
	// Kept beside the request because a camera pick delivers no recording: Picked makes the clip
	// itself and needs both values then.
	fQuality = quality;
	fMaxDuration = maxTime;
	// A pick that can show nothing (an empty library without a dialog) answers at once.
	if ( ! Picker( fPlatform ).Begin( request,
			[this, source]( bool picked, const std::string& file ) { Picked( picked, file, source ); } ) )
	{
		EndSessionUnanswered();
	}
}

void
IPhoneVideoProvider::Picked( bool picked, const std::string& file, int source )
{
	VideoResult result;
	std::string clip = file;
	if ( picked && HostMediaPicker::kCamera == source )
	{
		// A clip of the camera's pattern, as long as the game's maximum (two seconds without one).
		char name[64];
		snprintf( name, sizeof( name ), "lumora-recorded-%d.mp4", ++fCount );
		String path;
		fPlatform.PathForFile( name, MPlatform::kTmpDir, MPlatform::kDefaultPathFlags, path );
		std::string error;
		clip = path.GetString() ? path.GetString() : "";
		// On failure the clip is emptied, which skips the block below and leaves the url empty, so
		// the event reports "completed" false although the picker said picked.
		if ( clip.empty() || ! HostCameraClip::Write( clip, 0, fMaxDuration > 0 ? fMaxDuration : 2, fQuality, error ) )
		{
			fprintf( stderr, "lumora: the camera's video could not be recorded: %s\n", error.c_str() );
			clip.clear();
		}
	}
	if ( picked && ! clip.empty() )
	{
		const std::string& file = clip;
		struct stat st;
		result.url = "file://" + file;
		result.fileSize = 0 == stat( file.c_str(), &st ) ? (long long)st.st_size : 0;
		// Fractions are dropped, so 2.5 seconds are reported as 2.
		result.duration = (int)MovieDuration( file );
	}
	DispatchCompletion( &AddVideoProperties, &result );
}

namespace
{

// Most significant byte first, as MP4 stores its numbers: 00 00 02 58 gives 600. The caller must
// make sure that the bytes exist and that there are at most eight.
U64
ReadBig( const U8* p, int bytes )
{
	U64 v = 0;
	for ( int i = 0; i < bytes; ++i ) { v = ( v << 8 ) | p[i]; }
	return v;
}

// Finds the box of the type among the boxes in [begin, end); answers its contents.
bool
FindBox( const U8* begin, const U8* end, const char* type, const U8*& contents, const U8*& contentsEnd )
{
	const U8* p = begin;
	while ( end - p >= 8 )
	{
		// A box starts with a 4-byte size that counts the header, then a 4-byte type. Size 1 means
		// that the real size follows in eight more bytes, and size 0 that the box runs to the end
		// of the range.
		U64 size = ReadBig( p, 4 );
		size_t header = 8;
		if ( 1 == size )
		{
			if ( end - p < 16 ) { return false; }
			size = ReadBig( p + 8, 8 );
			header = 16;
		}
		else if ( 0 == size ) { size = (U64)( end - p ); }
		// Checked before p moves. A size below the header could stall the loop or give contents
		// that end before they begin, and one beyond the rest would lead outside the buffer.
		if ( size < header || size > (U64)( end - p ) ) { return false; }
		if ( 0 == memcmp( p + 4, type, 4 ) )
		{
			contents = p + header;
			contentsEnd = p + size;
			return true;
		}
		p += size;
	}
	return false;
}

} // namespace

double
IPhoneVideoProvider::MovieDuration( const std::string& path )
{
	std::vector< char > bytes;
	if ( ! ReadFile( path, bytes ) ) { return 0.0; }
	const U8* data = reinterpret_cast< const U8* >( bytes.data() );
	const U8 *moov, *moovEnd, *mvhd, *mvhdEnd;
	// The movie header lies inside the "moov" box, so the second search covers only that box's
	// contents. It runs only if the first succeeded, since FindBox leaves its outputs unset on
	// failure.
	if ( ! FindBox( data, data + bytes.size(), "moov", moov, moovEnd ) || ! FindBox( moov, moovEnd, "mvhd", mvhd, mvhdEnd ) )
	{
		return 0.0;
	}
	size_t length = (size_t)( mvhdEnd - mvhd );
	if ( length < 1 ) { return 0.0; }
	// The first byte is the version: 1 stores the times and the duration in eight bytes, otherwise
	// they take four.
	bool wide = 1 == mvhd[0];
	// Version and flags, creation time, modification time, timescale and duration: 32 bytes in the
	// wide form, 20 in the other. The check below keeps the reads inside the box.
	size_t need = wide ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
	if ( length < need ) { return 0.0; }
	// Skips version and flags and the two times, landing on the timescale at offset 20 or 12.
	const U8* p = mvhd + 4 + ( wide ? 16 : 8 );
	U64 timescale = ReadBig( p, 4 );
	U64 duration = ReadBig( p + 4, wide ? 8 : 4 );
	// The duration counts timescale units: 1500 at 600 units a second is 2.5 seconds. A timescale
	// of zero gives 0, the value for unknown.
	return timescale ? (double)duration / (double)timescale : 0.0;
}

} // namespace Rtt
