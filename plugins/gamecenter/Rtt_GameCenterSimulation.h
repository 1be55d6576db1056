// The game service that the game-centre provider talks to on this machine: a simulation of
// the platform's game service on the shared service layer ("gameCenter" of services.json).
//
// It keeps the local player (alias, ids, underage flag) and its authentication, whose
// outcome the configuration sets: "signedIn" at once, "signIn" (a sign-in view is asked
// for first; the script event "signIn" completes it, "signInFailed" fails it) or "error".
// Its catalogue holds achievement descriptions (with images from the bundle), leaderboards,
// other players (friends, recent players, photos from the bundle) and their scores. What the
// game reports (achievements, scores) is persisted in the service state and answered by the
// loads: scores are ranked per leaderboard, player scope and time window of the service
// clock.
//
// The service's views (leaderboards, achievements, the matchmaker, the sign-in view) are
// recorded as presented on the root view controller while they are up; the script event
// "dismiss" closes the topmost. The matchmaker's outcome ("found", "cancelled", "failed",
// "quit") comes from the configuration or from the script event "matchmaker". Turn-based
// matches (id, data, status, participants with their status and outcome, the participant
// holding the turn) are kept in the service state across runs; the script events
// "invitation" (with "recipients"), "turn" and "matchEnded" (with a stored "matchID") reach
// the provider's turn listener.
//
// Every operation answers through its completion at a later main-queue turn, never inside
// the call; completions are plain functions that the caller guards against its own end.
//
// services.json:
//   "gameCenter": {
//     "localPlayer": { "alias": "Me", "playerID": "G:1", "gamePlayerID": "A:1", "underage": false },
//     "authentication": "signedIn" | "signIn" | "error",
//     "authenticationError": { "code": 3, "message": "..." },
//     "achievements": [ { "identifier", "title", "achievedDescription", "unachievedDescription",
//                         "maximumPoints", "hidden", "image" } ],
//     "leaderboards": [ { "identifier", "title" } ],
//     "players": [ { "alias", "playerID", "gamePlayerID", "friend", "recent",
//                    "photo": FILE or { "small": FILE, "normal": FILE } } ],
//     "scores": [ { "leaderboard", "player" (either id), "value", "context", "date" } ],
//     "placeholderCompletedAchievementImage": FILE, "incompleteAchievementImage": FILE,
//     "matchmaker": { "outcome": "found" | ..., "participants": [ player ids ] },
//     "matches": [ { "matchID", "data", "status", "current",
//                    "participants": [ { "player", "status", "outcome" } ] } ],  (a first run's store)
//     "maxTurnBasedParticipants": 16
//   }
#ifndef _Rtt_GameCenterSimulation_H__
#define _Rtt_GameCenterSimulation_H__

#include "Rtt_IPhoneGameCenterEvent.h"

#include "Core/Rtt_Types.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

namespace GameKit
{

struct Player
{
	std::string alias;
	std::string playerID; // the legacy id
	std::string gamePlayerID;
	std::string photoSmall, photoNormal; // bundle files
	bool isFriend = false;
	bool isRecent = false;
	bool isLocal = false;
};

struct Achievement
{
	std::string identifier;
	double percentComplete = 0.0;
	bool isCompleted = false;
	bool isHidden = false;
	double lastReportedDate = 0.0; // seconds since 1970
	bool showsCompletionBanner = false;
};

struct AchievementDescription
{
	std::string identifier, title, achievedDescription, unachievedDescription, image;
	int64_t maximumPoints = 0;
	bool isHidden = false;
};

struct Leaderboard
{
	std::string identifier, title;
};

// A score as reported, and as answered by the loads (then with its rank and player).
struct Score
{
	std::string leaderboardIdentifier;
	int64_t value = 0;
	uint64_t context = 0;
	bool shouldSetDefaultLeaderboard = false;
	double date = 0.0;
	bool hasDate = false;
	std::string formattedValue;
	int64_t rank = 0;
	bool hasPlayer = false;
	Player player;
};

enum PlayerScope { kGlobal = 0, kFriendsOnly };
enum TimeScope { kToday = 0, kWeek, kAllTime };

struct ScoreQuery
{
	std::string leaderboard; // "" : the game's default leaderboard
	PlayerScope playerScope = kGlobal;
	TimeScope timeScope = kAllTime;
	int64_t start = 1;
	int64_t count = 10;
};

// Encoded picture bytes; empty when there is no image.
using Image = std::string;

// Turn-based matches. Participant and match statuses and outcomes use the platform's
// numbering (participant: 0 unknown, 1 invited, 2 declined, 3 matching, 4 active, 5 done;
// match: 0 unknown, 1 open, 2 ended, 3 matching; outcome: 0 none, 1 quit, 2 won, 3 lost,
// 4 tied, 5 time expired, 6-9 first to fourth).
struct Participant
{
	std::string player; // a game player id; "" for a seat without a player yet
	int status = 0;
	int outcome = 0;
};

struct Match
{
	std::string matchID;
	std::string data;
	int status = 1;
	std::vector< Participant > participants;
	int current = -1; // the participant holding the turn
};

struct MatchRequest
{
	U32 minPlayers = 2;
	U32 maxPlayers = 2;
	U32 playerGroup = 0;
	U32 playerAttributes = 0;
	std::vector< std::string > invitees;
	bool hasInviteMessage = false;
	std::string inviteMessage;
};

} // namespace GameKit

class GameCenterSimulation : public HostServiceSimulation
{
	public:
		static constexpr const char* kName = "gameCenter";

		using Done = std::function< void( const GameCenterError& ) >;
		// Authentication: whether a sign-in view is asked for, and the error.
		using AuthenticateHandler = std::function< void( bool signInView, const GameCenterError& ) >;
		using Presenter = std::function< void( const char* view, bool present ) >;

	public:
		explicit GameCenterSimulation( HostServices& services );
		~GameCenterSimulation() override;

		// The simulation while it lives (null before and after): what a provider that may
		// outlive it asks.
		static GameCenterSimulation* Live();
		static bool CheckSettings( const Json& section, std::string& problem );

	public:
		bool OnEvent( const Json& line, std::string& error ) override;
		Json Recorded() override;

	public:
		// Whether bytes are well-formed UTF-8; the text with every byte of a malformed one
		// past ASCII made "?" (what the state file can hold).
		static bool IsUTF8( const std::string& bytes );
		static std::string Storable( const std::string& text );

		// Where bundle files (images) are read from.
		void SetBundleDirectory( const std::string& dir ) { fBundleDir = dir; }

		const GameKit::Player& LocalPlayer() const { return fLocalPlayer; }
		bool IsAuthenticated() const { return fAuthenticated; }
		bool IsUnderage() const { return fUnderage; }
		// The id the provider shows for a player: the game id from system 12.4 on.
		std::string PlayerID( const GameKit::Player& player ) const;
		bool OSVersionAtLeast( int major, int minor ) const { return Services().OSVersionAtLeast( major, minor ); }

		// Installs the handler (replacing the previous one) and starts authentication: the
		// handler is called at a later turn unless a sign-in view is already up, whose end
		// calls the newest handler. present records the sign-in view as presented.
		void SetAuthenticateHandler( AuthenticateHandler handler );
		void ClearAuthenticateHandler() { fAuthenticate = nullptr; }
		// Records and clears presentations of the simulation's own views.
		void SetPresenter( Presenter presenter ) { fPresenter = std::move( presenter ); }
		void PresentSignIn();

		// The service's own views (the sign-in, leaderboards, achievements, the matchmaker)
		// presented on the root view controller: each presentation but the sign-in's is
		// recorded with what it showed; the script event "dismiss" (or the player, in a
		// window) closes the topmost one, and its finished function runs.
		using ViewFinished = std::function< void() >;
		void PresentView( const std::string& view, const Json& details, ViewFinished finished );
		// Closes the topmost of these views (as the script event "dismiss" does); false when
		// none is up.
		bool DismissView();

		void ResetAchievements( Done done );
		void LoadAchievements( std::function< void( const std::vector< GameKit::Achievement >&, const GameCenterError& ) > done );
		void ReportAchievement( const GameKit::Achievement& achievement, Done done );
		void ReportScore( const GameKit::Score& score, Done done );
		// All leaderboards, or those of ids.
		void LoadLeaderboards( const std::vector< std::string >* ids,
			std::function< void( const std::vector< GameKit::Leaderboard >&, const GameCenterError& ) > done );
		using ScoresDone = std::function< void( const std::vector< GameKit::Score >&, const GameKit::Score* local,
			const GameCenterError& ) >;
		void LoadScores( const GameKit::ScoreQuery& query, ScoresDone done );
		void LoadAchievementDescriptions(
			std::function< void( const std::vector< GameKit::AchievementDescription >&, const GameCenterError& ) > done );
		void LoadRecentPlayers( std::function< void( const std::vector< GameKit::Player >&, const GameCenterError& ) > done );
		// ids null: no identifier list.
		void LoadPlayers( const std::vector< std::string >* ids,
			std::function< void( const std::vector< GameKit::Player >&, const GameCenterError& ) > done );
		void LoadPhoto( const GameKit::Player& player, bool normalSize,
			std::function< void( const GameKit::Image&, const GameCenterError& ) > done );
		void LoadImage( const GameKit::AchievementDescription& description,
			std::function< void( const GameKit::Image&, const GameCenterError& ) > done );
		// Turn-based matches: the match objects the caller holds are brought up to date by
		// the operations on them, and the store keeps them across runs.
		using MatchPtr = std::shared_ptr< GameKit::Match >;
		using MatchDone = std::function< void( const MatchPtr&, const GameCenterError& ) >;
		void FindMatch( const GameKit::MatchRequest& request, MatchDone done );
		void LoadMatches( std::function< void( const std::vector< MatchPtr >&, const GameCenterError& ) > done );
		void RemoveMatch( const MatchPtr& match, Done done );
		void EndTurn( const MatchPtr& match, int next, const std::string& data, Done done );
		void EndMatch( const MatchPtr& match, const std::vector< int >& outcomes, const std::string& data, Done done );
		void QuitInTurn( const MatchPtr& match, int outcome, int next, const std::string& data, Done done );
		void QuitOutOfTurn( const MatchPtr& match, int outcome, Done done );
		int MaxTurnBasedParticipants() const;
		// The local player's position in the match (-1: not in it).
		int LocalIndex( const GameKit::Match& match ) const;
		// A participant's id as the provider shows it ("" for an empty seat).
		std::string ParticipantID( const GameKit::Participant& participant ) const;

		// The matchmaker view: outcome "found" (with the match), "cancelled", "failed" or
		// "quit", from the configuration ("matchmaker": { "outcome" }) at the next turn,
		// else from the script event "matchmaker" (or "dismiss": cancelled).
		using MatchmakerDone = std::function< void( const std::string& outcome, const MatchPtr& match ) >;
		void PresentMatchmaker( const GameKit::MatchRequest& request, bool showExisting, MatchmakerDone done );

		// Turn events of the script ("invitation" with recipients, "turn" and "matchEnded"
		// with a stored match's id) reach the listener on the main thread.
		using TurnListener = std::function< void( const std::string& kind, const std::vector< std::string >& recipients,
			const MatchPtr& match ) >;
		void SetTurnListener( TurnListener listener ) { fTurnListener = std::move( listener ); }

		GameKit::Image PlaceholderCompletedAchievementImage() const;
		GameKit::Image IncompleteAchievementImage() const;

	protected:
		bool TypeState( Json& state ) override;

	private:
		void Load();
		// The configuration section (an empty object when it is not an object).
		const Json& Settings() const;
		bool NeedsAuthentication( const std::function< void( const GameCenterError& ) >& fail );
		void Later( std::function< void() > op );
		// done hears, at a later turn, whether what was just marked reached the disk.
		void AnswerWhenSaved( Done done );
		GameKit::Image ReadImage( const std::string& file ) const;
		const GameKit::Player* FindPlayer( const std::string& id ) const;
		// The sign-in view went: authenticated unless error, the handler told at a later turn.
		void SignInEnded( const GameCenterError& error );
		// Every presented view closes here: the topmost one of that name (null: the topmost
		// one) leaves the stack and the presenter, then outcome runs (null: the view's own
		// finished function, as when the player closes it). False when there is none.
		bool CloseView( const char* name, ViewFinished outcome );
		MatchPtr MatchFromState( const std::string& id ) const;
		void StoreMatch( const GameKit::Match& match );
		GameKit::Match NewMatch( const GameKit::MatchRequest& request, bool automatch );
		bool FinishMatchmaker( const std::string& outcome, std::string& error );
		static Json RequestRecord( const GameKit::MatchRequest& request );

	private:
		std::string fBundleDir;
		GameKit::Player fLocalPlayer;
		bool fUnderage;
		bool fAuthenticated;
		bool fSignInUp;
		std::string fOutcome;
		GameCenterError fAuthError;
		AuthenticateHandler fAuthenticate;
		Presenter fPresenter;
		std::vector< GameKit::Player > fPlayers;
		std::vector< GameKit::AchievementDescription > fDescriptions;
		std::vector< GameKit::Leaderboard > fLeaderboards;
		std::vector< GameKit::Score > fCatalogueScores; // with player ids in player.gamePlayerID
		std::string fPlaceholderImage, fIncompleteImage;
		std::string fLastPhotoSize;
		struct View
		{
			std::string name;
			ViewFinished finished;
		};
		std::vector< View > fViews;
		Json fShownViews;
		MatchmakerDone fMatchmaker;
		GameKit::MatchRequest fMatchmakerRequest;
		Json fMatchRequests;
		TurnListener fTurnListener;
};

} // namespace Rtt

#endif // _Rtt_GameCenterSimulation_H__
