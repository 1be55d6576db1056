#include "platform/host/native/Rtt_HostMediaPicker.h"

#include "platform/host/process/Rtt_HostLauncher.h"
#include "platform/host/modules/Rtt_HostTextModule.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "platform/host/native/Rtt_HostPanelCanvas.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

std::string
LowerExtension( const std::string& name )
{
	size_t dot = name.rfind( '.' );
	if ( std::string::npos == dot ) { return ""; }
	std::string ext = name.substr( dot + 1 );
	for ( char& c : ext ) { c = (char)std::tolower( (unsigned char)c ); }
	return ext;
}

bool
IsKind( const std::string& name, HostMediaPicker::Kind kind )
{
	static const char* const kPhotos[] = { "png", "jpg", "jpeg" };
	static const char* const kVideos[] = { "mp4", "m4v", "mov" };
	std::string ext = LowerExtension( name );
	if ( HostMediaPicker::kPhoto == kind ) { return std::find( std::begin( kPhotos ), std::end( kPhotos ), ext ) != std::end( kPhotos ); }
	return std::find( std::begin( kVideos ), std::end( kVideos ), ext ) != std::end( kVideos );
}

// The files of the kind in the folder (absolute paths), sorted by name.
void
AddFiles( const std::string& folder, HostMediaPicker::Kind kind, std::vector< std::string >& out )
{
	if ( folder.empty() ) { return; }
	std::vector< std::string > names;
	if ( DIR* dir = opendir( folder.c_str() ) )
	{
		while ( dirent* entry = readdir( dir ) )
		{
			std::string name = entry->d_name;
			struct stat st;
			std::string path = folder + "/" + name;
			if ( '.' != name[0] && IsKind( name, kind ) && 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode ) )
			{
				names.push_back( name );
			}
		}
		closedir( dir );
	}
	std::sort( names.begin(), names.end() );
	for ( const std::string& name : names ) { out.push_back( folder + "/" + name ); }
}

// Keyboard usage codes the panel answers besides Escape.
enum
{
	kDownKey = 81,
	kUpKey = 82
};

// Sizes at a scale of 1 (a view 320 pixels across), in surface pixels.
const float kRowHeight = 40.0f;
const float kPadding = 12.0f;
const float kRowSize = 15.0f;
const float kRowColor[4] = { 0.1f, 0.1f, 0.1f, 1.0f };

} // namespace

// The library panel: a veil that takes all input while it shows and a box with a title
// row, one row per file (as many as the view has room for; the wheel and the arrows scroll
// the rest into view) and a Cancel row, laid out again for the view's size before each
// draw. A click on a file's row answers its index, on Cancel (or Escape) -1.
class HostMediaPicker::Panel
{
	public:
		using Chosen = std::function< void( int index ) >;

		Panel( const std::string& title, const std::vector< std::string >& files, Chosen chosen )
		:	fTitle( title ),
			fNames(),
			fChosen( std::move( chosen ) )
		{
			for ( const std::string& file : files )
			{
				size_t slash = file.rfind( '/' );
				fNames.push_back( HostTextModule::ValidUtf8( std::string::npos == slash ? file : file.substr( slash + 1 ) ) );
			}
			fVeil.SetBackground( 0.0f, 0.0f, 0.0f, 0.4f );
			fVeil.SetModal( true );
			fVeil.SetTouchHandler( []( int, float, float ) { return true; } );
			fVeil.SetKeyHandler( [this]( int code )
			{
				if ( HostPanelCanvas::kEscapeKey == code ) { fChosen( -1 ); }
				else if ( kDownKey == code || kUpKey == code ) { ScrollBy( kDownKey == code ? 1 : -1 ); }
			} );
			fVeil.CoverView();
			fBox.SetWillDraw( [this]() { Layout(); } );
			fBox.SetTouchHandler( [this]( int phase, float, float y )
			{
				if ( HostNativePanel::kEnded != phase || fRowHeight <= 0.0f ) { return true; }
				const int row = (int)std::floor( y / fRowHeight );
				if ( row >= 1 && row <= fVisible ) { fChosen( fFirst + row - 1 ); }
				else if ( row == fVisible + 1 ) { fChosen( -1 ); }
				return true;
			} );
			fBox.SetScrollHandler( [this]( float, float, float, float scrollY )
			{
				if ( scrollY > 0.0f ) { ScrollBy( 1 ); }
				else if ( scrollY < 0.0f ) { ScrollBy( -1 ); }
				return true;
			} );
			Layout();
		}

	private:
		using Rect = HostPanelCanvas::Rect;

		void ScrollBy( int rows )
		{
			const int first = std::max( 0, std::min( (int)fNames.size() - fVisible, fFirst + rows ) );
			if ( first == fFirst ) { return; }
			fFirst = first;
			fCanvas.ForgetSurface(); // drawn again
			Layout();
		}

		void Layout()
		{
			int width = 0, height = 0;
			if ( fCanvas.TakeSurfaceChange( width, height ) ) { Render( width, height, HostPanelCanvas::Scale( width, height ) ); }
		}

		void Render( int width, int height, float scale )
		{
			const float margin = HostPanelCanvas::kMargin * scale, padding = kPadding * scale;
			fRowHeight = std::round( kRowHeight * scale );
			const float boxWidth = std::floor( std::max( 1.0f, std::min( width - 2.0f * margin, HostPanelCanvas::kBoxWidth * scale ) ) );
			// The title and Cancel rows always show; the files get the rows left.
			const int room = std::max( 1, (int)std::floor( ( height - 2.0f * margin ) / fRowHeight ) - 2 );
			fVisible = std::min( (int)fNames.size(), room );
			fFirst = std::max( 0, std::min( (int)fNames.size() - fVisible, fFirst ) );
			const float boxHeight = fRowHeight * ( fVisible + 2 );
			const float boxX = std::round( ( width - boxWidth ) * 0.5f ), boxY = std::round( std::max( 0.0f, height - boxHeight ) * 0.5f );
			fBox.SetFrame( boxX, boxY, boxWidth, boxHeight );

			fCanvas.ResetBox( (int)boxWidth, (int)boxHeight );
			// Without the text module the rows show no text.
			MHostText* text = HostTextModule::Get();
			MHostText::FontRef titleFont, rowFont;
			if ( text )
			{
				titleFont = text->SystemFont( true, HostPanelCanvas::kTitleSize * scale );
				rowFont = text->SystemFont( false, kRowSize * scale );
			}
			auto label = [&]( const MHostText::FontRef& font, const std::string& line, int row, int alignment, const float color[4] )
			{
				const float top = row * fRowHeight;
				if ( row > 0 ) { fCanvas.Fill( Rect{ 1.0f, top, boxWidth - 2.0f, 1.0f }, HostPanelCanvas::kLineColor ); }
				if ( ! text || ! font ) { return; }
				// A name too long for its row keeps its start and its end.
				const std::unique_ptr< MHostText::Layout > layout =
					HostPanelCanvas::FitLabel( *text, *font, line, boxWidth - 2.0f * padding );
				const float lineHeight = layout ? std::min( fRowHeight, std::ceil( layout->GetHeight() ) ) : 0.0f;
				fCanvas.DrawText( layout.get(), Rect{ padding, std::round( top + ( fRowHeight - lineHeight ) * 0.5f ),
					boxWidth - 2.0f * padding, lineHeight }, alignment, color );
			};
			label( titleFont, fTitle, 0, MHostText::Layout::kCenter, HostPanelCanvas::kTitleColor );
			for ( int i = 0; i < fVisible; i++ )
			{
				label( rowFont, fNames[fFirst + i], i + 1, MHostText::Layout::kLeft, kRowColor );
			}
			label( rowFont, "Cancel", fVisible + 1, MHostText::Layout::kCenter, HostPanelCanvas::kButtonColor );
			fBox.SetImage( fCanvas.GetPixels(), fCanvas.GetWidth(), fCanvas.GetHeight() );
		}

	private:
		std::string fTitle;
		std::vector< std::string > fNames;
		Chosen fChosen;
		HostNativePanel fVeil;
		HostNativePanel fBox;
		HostPanelCanvas fCanvas;
		float fRowHeight = 0.0f;
		int fVisible = 0;
		int fFirst = 0;
};

HostMediaPicker::HostMediaPicker() = default;

HostMediaPicker::~HostMediaPicker() = default;

HostMediaPicker&
HostMediaPicker::Shared()
{
	static HostMediaPicker sPicker;
	return sPicker;
}

std::string
HostMediaPicker::FixtureFolder() const
{
	const nlohmann::json& section = HostServices::Shared().Section( "pickers" );
	auto it = section.is_object() ? section.find( "folder" ) : section.end();
	if ( it == section.end() || ! it->is_string() || fResourceDir.empty() ) { return ""; }
	const std::string& folder = it->get_ref< const std::string& >();
	// The folder lies inside the resource folder.
	if ( folder.empty() || '/' == folder[0] || std::string::npos != folder.find( ".." ) ) { return ""; }
	std::string path = fResourceDir + "/" + folder;
	struct stat st;
	return ( 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode ) ) ? path : "";
}

std::vector< std::string >
HostMediaPicker::Files( Kind kind ) const
{
	std::vector< std::string > files;
	AddFiles( fAlbumDir, kind, files );
	AddFiles( FixtureFolder(), kind, files );
	return files;
}

bool
HostMediaPicker::IsAvailable( int source, Kind kind ) const
{
	if ( kCamera == source || UsesDialog() ) { return true; }
	return ! Files( kind ).empty();
}

std::string
HostMediaPicker::DialogFolder( Kind kind ) const
{
	std::vector< std::string > album;
	AddFiles( fAlbumDir, kind, album );
	std::string named = FixtureFolder();
	if ( album.empty() && ! named.empty() ) { return named; }
	if ( ! fAlbumDir.empty() )
	{
		// The album is where the dialog starts, also while it is empty.
		size_t slash = fAlbumDir.rfind( '/' );
		if ( std::string::npos != slash && slash > 0 ) { mkdir( fAlbumDir.substr( 0, slash ).c_str(), 0755 ); }
		mkdir( fAlbumDir.c_str(), 0755 );
	}
	return fAlbumDir;
}

void
HostMediaPicker::SetWindowed( bool windowed )
{
	fWindowed = windowed;
	fHasZenity = false;
	const char* path = getenv( "PATH" );
	std::string dirs = path ? path : "";
	size_t start = 0;
	while ( windowed && ! fHasZenity && start <= dirs.size() )
	{
		size_t end = dirs.find( ':', start );
		if ( std::string::npos == end ) { end = dirs.size(); }
		std::string candidate = dirs.substr( start, end - start ) + "/zenity";
		fHasZenity = end > start && 0 == access( candidate.c_str(), X_OK );
		start = end + 1;
	}
}

void
HostMediaPicker::ShowDialog()
{
	std::string start = DialogFolder( fRequest.kind );
	int folder = start.empty() ? -1 : open( start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW );
	int fd = HostLauncher::IsRunning() ? HostLauncher::SelectFile( kVideo == fRequest.kind ? 1 : 0, folder ) : -1;
	if ( folder >= 0 ) { close( folder ); }
	if ( fd < 0 )
	{
		fprintf( stderr, "lumora: the file selection could not be shown\n" );
		HostMainQueue::Main().Add( [this, generation = fGeneration]() {
			if ( generation == fGeneration ) { Finish( false, "" ); }
		} );
		return;
	}
	unsigned generation = fGeneration;
	std::string copyFolder = fTemporaryDir;
	HostServices::Shared().Background( [this, fd, generation, copyFolder]() -> HostServices::Operation {
		// The run may end before the user answers: the dialog is then abandoned (closing the
		// socket ends it) and nothing is copied.
		if ( ! HostServices::Shared().WaitReadable( fd ) )
		{
			close( fd );
			return nullptr;
		}
		// The chosen file is copied into the temporary folder, where the game may read it.
		std::vector< char > message( 65536 );
		size_t got = 0;
		int file = HostLauncher::ReceiveWithFd( fd, message.data(), message.size(), got );
		close( fd );
		std::string copy;
		if ( file >= 0 && got > 0 && ! copyFolder.empty() )
		{
			std::string chosen( message.data(), got );
			size_t slash = chosen.rfind( '/' );
			copy = copyFolder + "/picked-" + std::to_string( generation ) + "-" + ( std::string::npos == slash ? chosen : chosen.substr( slash + 1 ) );
			FILE* out = fopen( copy.c_str(), "wb" );
			bool ok = nullptr != out;
			char buffer[65536];
			for ( ; ok; )
			{
				ssize_t n = read( file, buffer, sizeof( buffer ) );
				if ( n < 0 && EINTR == errno ) { continue; }
				if ( n <= 0 ) { ok = 0 == n; break; }
				ok = fwrite( buffer, 1, (size_t)n, out ) == (size_t)n;
			}
			if ( out && 0 != fclose( out ) ) { ok = false; }
			if ( ! ok )
			{
				remove( copy.c_str() );
				copy.clear();
			}
		}
		if ( file >= 0 ) { close( file ); }
		return [this, copy, generation]() {
			if ( generation == fGeneration ) { Finish( ! copy.empty(), copy ); }
		};
	} );
}

bool
HostMediaPicker::Begin( const Request& request, Callback callback )
{
	// One pick at a time: a second one starts nothing and leaves the first open. Nor does
	// one start over another modal view (an alert).
	if ( fCallback || ! IsAvailable( request.source, request.kind ) ) { return false; }
	const bool camera = kCamera == request.source;
	const char* name = kVideo == request.kind ? ( camera ? "captureVideo" : "selectVideo" ) : ( camera ? "capturePhoto" : "selectPhoto" );
	if ( HostNativeLayer::Shared().RefusesModal( name ) ) { return false; }
	fRequest = request;
	fCallback = std::move( callback );
	++fGeneration;
	if ( kCamera != request.source && UsesDialog() )
	{
		ShowDialog();
		return true;
	}
	static const char* const kSources[] = { "library", "camera", "saved photos" };
	int source = ( request.source >= 0 && request.source <= 2 ) ? request.source : 0;
	if ( kCamera != source )
	{
		// The panel's answer comes at the next turn of the main queue, once its own input
		// handling is over.
		std::vector< std::string > files = Files( request.kind );
		fPanel.reset( new Panel( kVideo == request.kind ? "Choose a video" : "Choose a photo", files,
			[this, generation = fGeneration, files]( int index )
			{
				HostMainQueue::Main().Add( [this, generation, files, index]() {
					if ( generation != fGeneration ) { return; }
					if ( index >= 0 && (size_t)index < files.size() ) { Finish( true, files[index] ); }
					else { Finish( false, "" ); }
				} );
			} ) );
	}
	// In a window the panel speaks for itself; the camera and headless runs wait for the script.
	if ( fWindowed && kCamera != source ) { return true; }
	if ( kVideo == request.kind )
	{
		fprintf( stderr, "lumora: the video picker (%s, quality %d, maximum duration %d) waits for a \"picker\" script line\n",
			kSources[source], request.quality, request.maxDuration );
	}
	else
	{
		fprintf( stderr, "lumora: the photo picker (%s) waits for a \"picker\" script line\n", kSources[source] );
	}
	return true;
}

bool
HostMediaPicker::Answer( int pick, bool cancel, std::string& message )
{
	if ( ! fCallback )
	{
		message = "no picker is showing";
		return false;
	}
	if ( cancel )
	{
		Finish( false, "" );
		return true;
	}
	if ( kCamera == fRequest.source )
	{
		Finish( true, "" );
		return true;
	}
	std::vector< std::string > files = Files( fRequest.kind );
	if ( pick < 1 || (size_t)pick > files.size() )
	{
		message = "the picker has no file " + std::to_string( pick );
		return false;
	}
	Finish( true, files[pick - 1] );
	return true;
}

void
HostMediaPicker::Finish( bool picked, const std::string& path )
{
	Callback callback;
	callback.swap( fCallback );
	++fGeneration;
	fPanel.reset();
	if ( callback ) { callback( picked, path ); }
}

void
HostMediaPicker::Reset()
{
	fCallback = nullptr;
	fPanel.reset();
	++fGeneration;
}

} // namespace Rtt
