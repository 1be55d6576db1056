// The game-centre provider through the real lumora: each scenario of the test game runs
// with its own service settings (written into the sandbox's Documents/services.json) and
// script, and what it prints is compared with the scenario's expected log.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

const std::string kGame = std::string( LUMORA_TEST_DATA ) + "/games/gamecenter";
const std::string kExpected = std::string( LUMORA_TEST_DATA ) + "/expected/";

// The catalogue most scenarios share; "now" makes dates reproducible.
const char kCatalogue[] = R"({
	"now": "2026-03-01 12:00:00 +0000",
	"gameCenter": {
		"localPlayer": { "alias": "Me", "playerID": "G:me", "gamePlayerID": "A:me" },
		"achievements": [
			{ "identifier": "a1", "title": "First", "achievedDescription": "Done it", "unachievedDescription": "Do it",
			  "maximumPoints": 10, "image": "medal.png" },
			{ "identifier": "a2", "title": "Secret", "achievedDescription": "Found", "unachievedDescription": "Hidden",
			  "maximumPoints": 20, "hidden": true }
		],
		"leaderboards": [ { "identifier": "board1", "title": "Board One" }, { "identifier": "board2", "title": "Board Two" } ],
		"players": [
			{ "alias": "Bob", "playerID": "G:bob", "gamePlayerID": "A:bob", "friend": true, "recent": true,
			  "photo": { "small": "bob-small.png", "normal": "bob-normal.png" } },
			{ "alias": "Carol", "playerID": "G:carol", "gamePlayerID": "A:carol", "recent": true }
		],
		"scores": [
			{ "leaderboard": "board1", "player": "A:bob", "value": 300, "date": "2026-02-01 00:00:00 +0000" },
			{ "leaderboard": "board1", "player": "A:carol", "value": 100, "date": "2026-03-01 06:00:00 +0000" },
			{ "leaderboard": "board1", "player": "A:carol", "value": 120, "date": "2026-02-27 00:00:00 +0000" }
		]
	}
})";

class GameCenterGame : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs the scenario with settings (services.json, given the catalogue's "now" when it
		// has none) and script lines; the sandbox is kept between runs of one test.
		Result RunScenario( const std::string& scenario, std::string settings,
			const std::vector< std::string >& script = {}, const std::vector< std::string >& extra = {} )
		{
			std::string documents = MakeDir( "sandbox/Documents" );
			WriteText( documents + "/scenario.txt", scenario + "\n" );
			if ( std::string::npos == settings.find( "\"now\"" ) )
			{
				settings.insert( settings.find( '{' ) + 1, R"( "now": "2026-03-01 12:00:00 +0000", )" );
			}
			WriteText( documents + "/services.json", settings );
			std::vector< std::string > args = { kGame, "--headless", "--sandbox", Path( "sandbox" ) };
			if ( ! script.empty() )
			{
				std::string lines;
				for ( const std::string& line : script ) { lines += line + "\n"; }
				WriteText( Path( "script.jsonl" ), lines );
				args.push_back( "--script" );
				args.push_back( Path( "script.jsonl" ) );
			}
			args.insert( args.end(), extra.begin(), extra.end() );
			return Lumora( args );
		}

		void ExpectLog( const std::string& name, const Result& r )
		{
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_EQ( ReadText( kExpected + name + ".log" ), r.out ) << r.err;
		}
};

// Installing into the game's gameNetwork table; before init nothing answers; init and a
// second init; command names ignore case; an unknown command answers nothing.
TEST_F( GameCenterGame, TheProviderInstallsIntoTheLoadedLibraryAndAnswersOnlyAfterInit )
{
	ExpectLog( "provider", RunScenario( "provider", kCatalogue ) );
}

// A sign-in view first, completed by the script; later inits report to the first listener.
TEST_F( GameCenterGame, ASignInViewIsShownThenTheScriptedSignInCompletesInit )
{
	std::string settings = R"({ "gameCenter": { "authentication": "signIn",
		"localPlayer": { "alias": "Me", "playerID": "G:me", "gamePlayerID": "A:me", "underage": true } } })";
	ExpectLog( "signin", RunScenario( "signin", settings,
		{ R"({"frame":8,"type":"service","service":"gameCenter","event":"signIn"})" }, { "--service-control" } ) );
}

// A failed sign-in reports both error fields to a table listener, and so does a sign-in
// view the player closed (a "dismiss" line), as cancelled; requests of a player who is not
// signed in answer the service's error.
TEST_F( GameCenterGame, AFailedSignInAndAnAuthenticationErrorCarryBothErrorFields )
{
	ExpectLog( "signinfailed", RunScenario( "signinfailed", R"({ "gameCenter": { "authentication": "signIn" } })",
		{ R"({"frame":6,"type":"service","service":"gameCenter","event":"signInFailed","code":2,"message":"Cancelled by the player"})" } ) );
	ExpectLog( "signindismissed", RunScenario( "signinfailed", R"({ "gameCenter": { "authentication": "signIn" } })",
		{ R"({"frame":6,"type":"service","service":"gameCenter","event":"dismiss"})" } ) );
	ExpectLog( "autherror", RunScenario( "autherror", R"({ "gameCenter": { "authentication": "error",
		"authenticationError": { "code": 8589934595, "message": "No service here" } } })" ) );
	ExpectLog( "nolistener", RunScenario( "nolistener", "{}" ) );
}

TEST_F( GameCenterGame, AchievementsAreReportedLoadedAndShownWithTheirImages )
{
	ExpectLog( "achievements", RunScenario( "achievements", kCatalogue ) );
	ExpectLog( "empty", RunScenario( "empty", "{}" ) );
}

TEST_F( GameCenterGame, ScoresAreRankedPerLeaderboardScopeAndWindow )
{
	ExpectLog( "scores", RunScenario( "scores", kCatalogue ) );
}

TEST_F( GameCenterGame, BeforeVersion14ScoresAreScoreRecords )
{
	std::string settings = kCatalogue;
	settings.insert( 1, R"( "osVersion": "13.0", )" );
	ExpectLog( "scores13", RunScenario( "scores13", settings ) );
}

// Player records name players by their game ids from system 12.4 on, by their player ids
// before.
TEST_F( GameCenterGame, PlayerRecordsTakeTheIdOfTheSystemVersion )
{
	for ( const char* version : { "12.3", "12.4" } )
	{
		SCOPED_TRACE( version );
		std::string settings = kCatalogue;
		settings.insert( 1, std::string( R"( "osVersion": ")" ) + version + "\", " );
		ExpectLog( std::string( "playerids-" ) + version, RunScenario( "playerids", settings ) );
	}
}

TEST_F( GameCenterGame, ReportedAchievementsAndScoresPersistIntoANewRun )
{
	ExpectLog( "persist1", RunScenario( "persist1", kCatalogue ) );
	ExpectLog( "persist2", RunScenario( "persist2", kCatalogue ) );
}

// A saved state whose entries have another type (a hand-edited or damaged file) reads those
// entries as their defaults, with one warning naming the file; the rest is answered.
TEST_F( GameCenterGame, SavedEntriesOfTheWrongTypeReadAsDefaults )
{
	const std::string achievements = R"("achievements":{"a1":{"percentComplete":40,"showsCompletionBanner":true}})";
	const std::string scores = R"("scores":[{"leaderboard":"board1","value":99,"date":1772366400}])";
	const std::string matches = R"("matches":{"m1":{"status":2,"current":0,"participants":[{"player":"A:me","status":4}]}})";
	const std::string allAchievements = "achievements\ta1:40:true\n";
	const std::string allMatches = "matches\tm1:ended\n";
	const std::string allScores = "scores\tA:bob:300 A:carol:120 A:me:99\n";
	struct Case { std::string state; std::string expected; };
	const Case cases[] = {
		{ R"("achievements":[1],)" + scores + "," + matches, "achievements\t\n" + allMatches + allScores },
		{ R"("achievements":{"a1":5},)" + scores + "," + matches, "achievements\t\n" + allMatches + allScores },
		{ R"("achievements":{"a1":{"percentComplete":"40","showsCompletionBanner":1}},)" + scores + "," + matches,
			"achievements\ta1:0:false\n" + allMatches + allScores },
		{ achievements + R"(,"scores":{"s":1},)" + matches, allAchievements + allMatches + "scores\tA:bob:300 A:carol:120\n" },
		{ achievements + R"(,"scores":[7,{"leaderboard":"board1","value":"99","date":1772366400}],)" + matches,
			allAchievements + allMatches + "scores\tA:bob:300 A:carol:120 A:me:0\n" },
		{ achievements + "," + scores + R"(,"matches":[1])", allAchievements + "matches\t\n" + allScores },
		{ achievements + "," + scores + R"(,"matches":{"m1":{"status":"2","participants":[1,{"player":5}]},"m2":3})",
			allAchievements + "matches\tm1:open\n" + allScores },
		{ achievements + "," + scores + "," + matches + R"(,"nextMatch":"x")", allAchievements + allMatches + allScores },
	};
	// The scenario ends with os.exit, whose leak check adds the checker's lines about the GL
	// driver's threads it cannot stop under the confinement (docs/testing.md) to the
	// standard error compared here.
	fCheckLeaks = false;
	const std::string state = Path( "sandbox/Library/Services/gameCenter/state.json" );
	MakeDir( "sandbox/Library/Services/gameCenter" );
	WriteText( state, "{" + achievements + "," + scores + "," + matches + "}" );
	Result good = RunScenario( "typed", kCatalogue );
	EXPECT_EQ( "-- frame 2\n-- frame 5\n" + allAchievements + allMatches + allScores, good.out ) << good.err;
	EXPECT_EQ( "", good.err );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.state );
		WriteText( state, "{" + c.state + "}" );
		Result r = RunScenario( "typed", kCatalogue );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "-- frame 2\n-- frame 5\n" + c.expected, r.out ) << r.err;
		EXPECT_EQ( "lumora: warning: " + state + ": entries of the wrong type are left out\n", r.err );
	}
}

// Images named by the settings are read only from regular files inside the bundle: a folder
// or a path leaving the bundle is no image (and never ends the run).
TEST_F( GameCenterGame, ImagesThatNameNoFileOfTheBundleAreMissing )
{
	ExpectLog( "badimages", RunScenario( "badimages", R"({ "gameCenter": {
		"achievements": [ { "identifier": "folder", "title": "F", "image": "scenarios" },
			{ "identifier": "outside", "title": "O", "image": "../gamecenter/medal.png" } ],
		"players": [ { "alias": "Bob", "playerID": "G:bob", "gamePlayerID": "A:bob", "photo": { "normal": "." } } ],
		"placeholderCompletedAchievementImage": "scenarios" } })" ) );
}

// Dropping the provider releases the sign-in listener and every request's listener, the
// answered ones and the waiting ones, exactly once.
TEST_F( GameCenterGame, DroppingTheProviderReleasesEveryListenerOnce )
{
	ExpectLog( "references", RunScenario( "references", kCatalogue ) );
}

// Views: one at a time, recorded, closed by the script; the friend-request view answers its
// error without presenting anything.
TEST_F( GameCenterGame, ViewsArePresentedOneAtATimeAndAnswerWhenDismissed )
{
	const char* dismiss = R"({"frame":%d,"type":"service","service":"gameCenter","event":"dismiss"})";
	std::vector< std::string > script;
	for ( int frame : { 8, 14, 20 } )
	{
		char line[128];
		snprintf( line, sizeof( line ), dismiss, frame );
		script.push_back( line );
	}
	ExpectLog( "views", RunScenario( "views", kCatalogue, script, { "--service-control" } ) );
}

// The matchmaker view records its request and answers only a found match.
TEST_F( GameCenterGame, TheMatchmakerRecordsItsRequestAndAnswersOnlyAFoundMatch )
{
	std::string settings = kCatalogue;
	settings.insert( settings.rfind( "\"scores\"" ), R"("matchmaker": { "participants": [ "A:bob" ] }, )" );
	std::vector< std::string > script;
	const char* outcomes[] = { "cancelled", "found", "failed", "quit" };
	int frame = 8;
	for ( const char* outcome : outcomes )
	{
		script.push_back( std::string( R"({"frame":)" ) + std::to_string( frame )
			+ R"(,"type":"service","service":"gameCenter","event":"matchmaker","outcome":")" + outcome + "\"}" );
		frame += 6;
	}
	ExpectLog( "matchmaker", RunScenario( "matchmaker", settings, script, { "--service-control" } ) );

	// An outcome in the settings ends the matchmaker at the next turn.
	const std::string participants = R"("participants": [ "A:bob" ])";
	settings.replace( settings.find( participants ), participants.size(), R"("outcome": "found", )" + participants );
	ExpectLog( "matchmakerconfig", RunScenario( "matchmakerconfig", settings ) );
}

// Turn-based commands change the stored matches as the service would; turn events reach
// the turn listener; the matches persist into a new run.
TEST_F( GameCenterGame, TurnBasedCommandsAndEventsKeepTheMatchStore )
{
	std::string settings = kCatalogue;
	settings.insert( settings.rfind( "\"scores\"" ), R"("matches": [
		{ "matchID": "m1", "data": "start", "current": 0, "participants": [
			{ "player": "A:me", "status": 4 }, { "player": "A:bob", "status": 4 }, { "player": "", "status": 3 } ] },
		{ "matchID": "m2", "current": 0, "participants": [ { "player": "A:me", "status": 4 }, { "player": "A:bob", "status": 4 } ] },
		{ "matchID": "m3", "current": 0, "participants": [ { "player": "A:me", "status": 4 }, { "player": "A:bob", "status": 4 } ] },
		{ "matchID": "m4", "current": 1, "participants": [ { "player": "A:me", "status": 4 }, { "player": "A:bob", "status": 4 } ] }
	], )" );
	auto line = []( int frame, const std::string& rest )
	{
		return R"({"frame":)" + std::to_string( frame ) + R"(,"type":"service","service":"gameCenter",)" + rest + "}";
	};
	std::vector< std::string > script =
	{
		line( 32, R"("event":"turn","matchID":"m1","data":"their move")" ),
		line( 33, R"("event":"invitation","recipients":["A:bob","G:carol"])" ),
		line( 34, R"("event":"invitation")" ),
		line( 35, R"("event":"matchEnded","matchID":"m2")" ),
		line( 41, R"("event":"turn","matchID":"m3","data":"late")" ),
	};
	ExpectLog( "turns", RunScenario( "turns", settings, script ) );
	ExpectLog( "turns2", RunScenario( "turns2", settings ) );
}

// In a window a view shows as a plain panel over the game, and the player closes it with
// Escape or a click, driven from outside the process under a virtual X display.
TEST_F( GameCenterGame, InAWindowEscapeOrAClickClosesTheView )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string documents = MakeDir( "sandbox/Documents" );
	WriteText( documents + "/scenario.txt", "window\n" );
	WriteText( documents + "/services.json", "{}" );
	WriteText( Path( "drive.sh" ), R"(
		signs="$1/sandbox/Documents"
		READY_FILE="$signs/ready" POINTER_FILE="$signs/pointer" XDG_CACHE_HOME="$1/cache" XDG_DATA_HOME="$1/data" \
			"$2" --size 200x200 --sandbox "$1/sandbox" --capture "2:$1/panel.png" "$3" >"$1/out" 2>"$1/err" &
		pid=$!
		while [ ! -e "$signs/ready" ] && kill -0 $pid 2>/dev/null; do sleep 0.1; done
		w=$( xdotool search --sync --onlyvisible --pid $pid | head -n 1 )
		i=0
		while [ ! -e "$signs/pointer" ] && [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do
			xdotool mousemove --window "$w" $(( 100 + i % 2 )) 100
			sleep 0.1
			i=$(( i + 1 ))
		done
		xdotool key Escape
		sleep 0.5
		xdotool mousemove --window "$w" 50 50 sleep 0.2 click 1
		wait $pid
	)" );
	std::string command = LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER timeout 60 "
		"'" + ProgramRunner::XvfbRun() + "' -a -s '-screen 0 640x480x24' sh '" + Path( "drive.sh" ) + "' '" + fDir + "' '" + ProgramRunner::LumoraPath()
		+ "' '" + kGame + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "out" ) ), err = ReadText( Path( "err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	EXPECT_EQ( 0, WEXITSTATUS( status ) ) << out << err;
	for ( const char* line : { "leaderboards\ttrue\n", "closed\tleaderboards\n", "achievements\ttrue\n", "closed\tachievements\n" } )
	{
		EXPECT_NE( std::string::npos, out.find( line ) ) << line << out << err;
	}
	EXPECT_LT( out.find( "closed\tleaderboards" ), out.find( "closed\tachievements" ) ) << out;

	// While the view is up a plain panel covers the middle of the game's black screen.
	FrameProbe::Frame frame = FrameProbe::Decode( Path( "panel.png" ) );
	EXPECT_EQ( "51,51,63", frame.At( 30, 70 ) ) << "inside the panel";
	EXPECT_EQ( "0,0,0", frame.At( 10, 10 ) ) << "outside the panel";
	// Its label, wider than the box (20..180 x 60..140), wraps inside it: no pixel outside
	// the box is anything but the game's black, and the label's white stands inside.
	auto drawn = []( int r, int g, int b ) { return r || g || b; };
	auto white = []( int r, int g, int b ) { return r > 200 && g > 200 && b > 200; };
	EXPECT_GT( frame.Count( 20, 60, 180, 140, drawn ), 0 );
	EXPECT_EQ( frame.Count( 20, 60, 180, 140, drawn ), frame.Count( 0, 0, frame.width, frame.height, drawn ) )
		<< "pixels drawn outside the panel";
	EXPECT_GT( frame.Count( 24, 64, 176, 136, white ), 50 ) << "the label inside it";
}

} // namespace
