// The advertising simulation as a service of the host's simulation layer: it takes the
// "ads" section of services.json, runs on the layer's engine clock and delivers to Lua
// through it, keeps what it records in the layer's persisted state, takes the "ads" script
// lines, and draws what it shows as panels of the host's native layer, marked as simulated
// ads. The host view is the engine view in points (surface pixels on this host); its
// safe-area insets are the platform's, none here.
#include "ApplovinSimulation.h"

#include "Lua/Rtt_LuaContext.h"
#include "Log/Rtt_Log.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/Rtt_HostScreen.h"
#include "platform/host/app/Rtt_AppProperties.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "platform/host/services/Rtt_HostServices.h"
#include "plugins/shared/LumoraRuntime.h"

#include "Lua/Rtt_LumoraLua.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Lumora
{
namespace Applovin
{

namespace
{

// How a simulated ad looks: an amber panel (blue for a full-screen ad) with a dark border and
// "SIMULATED AD" written across it, so that no capture mistakes it for the game's drawing.
const float kPanelColour[4] = { 1.0f, 0.75f, 0.0f, 1.0f };
const float kFullScreenColour[4] = { 0.1f, 0.3f, 0.6f, 1.0f };
const float kBorderColour[4] = { 0.2f, 0.2f, 0.2f, 1.0f };
const float kBorderWidth = 2.0f;

// The mark written across every panel, in a 5 x 7 pixel font of its own letters.
const char kMark[] = "SIMULATED AD";

const char*
Glyph( char c )
{
	switch ( c )
	{
		case 'S': return " ### #   ##     ###     ##   # ### ";
		case 'I': return " ###   #    #    #    #    #   ### ";
		case 'M': return "#   ### ### # ## # ##   ##   ##   #";
		case 'U': return "#   ##   ##   ##   ##   ##   # ### ";
		case 'L': return "#    #    #    #    #    #    #####";
		case 'A': return " ### #   ##   #######   ##   ##   #";
		case 'T': return "#####  #    #    #    #    #    #  ";
		case 'E': return "######    #    #### #    #    #####";
		case 'D': return "#### #   ##   ##   ##   ##   ##### ";
		default: return nullptr;
	}
}

// An image of w x h pixels in the background colour with the mark centred in the ink
// colour, as large as fits in whole-pixel steps.
std::vector< U8 >
MarkImage( int w, int h, const float* background, const float* ink )
{
	std::vector< U8 > rgba( (size_t)w * (size_t)h * 4 );
	auto put = [&]( int x, int y, const float* c )
	{
		U8* p = &rgba[( (size_t)y * (size_t)w + (size_t)x ) * 4];
		for ( int i = 0; i < 4; i++ ) { p[i] = (U8)( c[i] * 255.0f + 0.5f ); }
	};
	for ( int y = 0; y < h; y++ ) { for ( int x = 0; x < w; x++ ) { put( x, y, background ); } }
	const int count = (int)sizeof( kMark ) - 1;
	const int advance = 6; // a glyph and a column of space
	int scale = std::min( ( w * 3 / 4 ) / ( count * advance ), ( h / 2 ) / 7 );
	if ( scale < 1 ) { return rgba; } // too small to read: the colour alone marks it
	const int left = ( w - ( count * advance - 1 ) * scale ) / 2;
	const int top = ( h - 7 * scale ) / 2;
	for ( int i = 0; i < count; i++ )
	{
		const char* glyph = Glyph( kMark[i] );
		if ( ! glyph ) { continue; }
		for ( int gy = 0; gy < 7; gy++ )
		{
			for ( int gx = 0; gx < 5; gx++ )
			{
				if ( '#' != glyph[gy * 5 + gx] ) { continue; }
				for ( int sy = 0; sy < scale; sy++ )
				{
					for ( int sx = 0; sx < scale; sx++ )
					{
						put( left + ( i * advance + gx ) * scale + sx, top + gy * scale + sy, ink );
					}
				}
			}
		}
	}
	return rgba;
}

class AdsServiceSimulation : public Rtt::HostServiceSimulation
{
	public:
		static constexpr const char* kName = "ads";

		explicit AdsServiceSimulation( Rtt::HostServices& services );

		static bool CheckSettings( const Json& section, std::string& problem )
		{
			return SimulationConfig::Check( section, problem );
		}

	public:
		bool OnEvent( const Json& line, std::string& error ) override;
		void OnReset() override;

		AdSimulation& GetSimulation() { return *fSimulation; }
		// The runtime whose view the ads are placed in.
		void Attach( lua_State* L );

	private:
		void DrawPanels();
		HostViewGeometry HostView() const;

	private:
		std::unique_ptr< AdSimulation > fSimulation;
		LumoraRuntime* fRuntime;
		bool fPropertiesRead;
		Rtt::NativeValue fProperties;
		std::vector< std::unique_ptr< Rtt::HostNativePanel > > fPanels;
};

Rtt::HostServices::Definition< AdsServiceSimulation > sDefinition;

AdsServiceSimulation::AdsServiceSimulation( Rtt::HostServices& services )
:	HostServiceSimulation( services, kName ),
	fSimulation(),
	fRuntime( nullptr ),
	fPropertiesRead( false ),
	fProperties(),
	fPanels()
{
	SimulationHost host;
	host.deliver = [&services]( std::function< void( lua_State* ) > op ) { services.Deliver( std::move( op ) ); };
	host.after = [&services]( double seconds, std::function< void() > op ) { services.After( seconds * 1000.0, std::move( op ) ); };
	host.hostView = [this]() { return HostView(); };
	host.contentToViewY = [this]( double y )
	{
		return fRuntime ? fRuntime->lumoraPointToUIKitPoint( LumoraPoint{ 0.0, y } ).y : y;
	};
	host.appProperty = [this]( const char* key, std::string& value )
	{
		const Rtt::NativeValue* found = fProperties.Find( key );
		if ( ! found || Rtt::NativeValue::kString != found->GetType() ) { return false; }
		value = found->GetString();
		return true;
	};
	host.log = []( const std::string& line ) { Rtt_LogSystem( line.c_str() ); };
	host.note = [this]( const std::string& line ) { Log( "%s", line.c_str() ); };
	host.stateChanged = [this]()
	{
		State() = fSimulation->GetState();
		SaveState();
	};
	host.panelsChanged = [this]() { DrawPanels(); };
	fSimulation.reset( new AdSimulation( SimulationConfig::FromJson( Config() ), host ) );
	fSimulation->SetState( State() );
}

void
AdsServiceSimulation::Attach( lua_State* L )
{
	fRuntime = static_cast< LumoraRuntime* >( LumoraLuaGetContext( L ) );
	if ( fPropertiesRead ) { return; }
	fPropertiesRead = true;
	// The application's settings, as the bundle's build.settings gives them.
	Rtt::Runtime* runtime = Rtt::LuaContext::GetRuntime( L );
	if ( ! runtime ) { return; }
	Rtt::String resources;
	runtime->Platform().PathForFile( nullptr, Rtt::MPlatform::kResourceDir, Rtt::MPlatform::kDefaultPathFlags, resources );
	if ( resources.GetString() ) { fProperties = Rtt::ReadAppProperties( resources.GetString() ); }
}

HostViewGeometry
AdsServiceSimulation::HostView() const
{
	HostViewGeometry view;
	const Rtt::HostScreen* screen = fRuntime ? static_cast< const Rtt::HostScreen* >( fRuntime->appWindow() ) : nullptr;
	if ( screen )
	{
		view.width = screen->GetWidth();
		view.height = screen->GetHeight();
	}
	return view;
}

bool
AdsServiceSimulation::OnEvent( const Json& line, std::string& error )
{
	return fSimulation->HandleEvent( line, error );
}

void
AdsServiceSimulation::OnReset()
{
	fSimulation->SetState( State() );
}

void
AdsServiceSimulation::DrawPanels()
{
	// Made again in drawing order: a new panel joins the layer on top.
	const std::vector< AdPanel > panels = fSimulation->GetPanels();
	fPanels.clear();
	for ( const AdPanel& p : panels )
	{
		std::unique_ptr< Rtt::HostNativePanel > panel( new Rtt::HostNativePanel );
		panel->SetFrame( (float)p.frame.x, (float)p.frame.y, (float)p.frame.width, (float)p.frame.height );
		const float* colour = p.fullScreen ? kFullScreenColour : kPanelColour;
		panel->SetBackground( colour[0], colour[1], colour[2], colour[3] );
		panel->SetBorder( kBorderColour[0], kBorderColour[1], kBorderColour[2], kBorderColour[3], kBorderWidth );
		// A full-screen ad takes all input while it shows, the game gets none; it covers the
		// view at its present size.
		panel->SetModal( p.fullScreen );
		if ( p.fullScreen ) { panel->CoverView(); }
		const int w = (int)( p.frame.width - 2.0f * kBorderWidth ), h = (int)( p.frame.height - 2.0f * kBorderWidth );
		if ( w > 0 && h > 0 && w <= 8192 && h <= 8192 )
		{
			const std::vector< U8 > image = MarkImage( w, h, colour, kBorderColour );
			panel->SetImage( image.data(), w, h );
		}
		fPanels.push_back( std::move( panel ) );
	}
	// The panels are drawn when the next frame is presented: the scene is drawn again even
	// when nothing of it changed.
	lua_State* L = fRuntime ? fRuntime->L() : nullptr;
	Rtt::Runtime* runtime = L ? Rtt::LuaContext::GetRuntime( L ) : nullptr;
	if ( runtime && runtime->GetDisplay() ) { runtime->GetDisplay()->Invalidate(); }
}

} // namespace

AdService*
AdService::ForState( lua_State* L )
{
	AdsServiceSimulation& service = Rtt::HostServices::Shared().Get< AdsServiceSimulation >();
	service.Attach( L );
	return &service.GetSimulation();
}

} // namespace Applovin
} // namespace Lumora
