// The game-centre object behind the provider's three Lua functions: sign-in (init), the
// requests and the views, answered as "gameNetwork" events through the main queue.
//
// Every listener it keeps is a reference on the main Lua state: the sign-in listener for
// its whole life, a request's listener until that request's one answer. Answers go out
// through the service layer's delivery (a later main-queue turn, protected, never after
// the state closed); an answer whose object went first is dropped.
#ifndef _Rtt_IPhoneGameCenter_H__
#define _Rtt_IPhoneGameCenter_H__

#include "Rtt_GameCenterSimulation.h"
#include "Rtt_IPhoneGameCenterEvent.h"

#include "Lua/Rtt_LumoraLua.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <memory>

class LumoraRuntime;

namespace Rtt
{

class HostPresentedView;

class IPhoneGameCenter
{
	public:
		// Views.
		static const char kDashboardLeaderboards[];
		static const char kDashboardAchievements[];
		static const char kDashboardFriendRequest[];
		static const char kDashboardMatches[];
		// Sign-in.
		static const char kValueInit[];
		static const char kValueSignIn[];
		// Requests, in the order their names are compared.
		static const char kValueResetAchievements[];
		static const char kValueDashboardCreateMatch[];
		static const char kValueRemoveMatch[];
		static const char kValueLoadMatches[];
		static const char kValueEndMatch[];
		static const char kValueQuitMatch[];
		static const char kValueEndTurn[];
		static const char kValueSetEventHandler[];
		static const char kValueCurrentPlayer[];
		static const char kValueLoadMatchData[];
		static const char kValueLoadAchievements[];
		static const char kValueMaxPlayersAllowedForTurnBased[];
		static const char kValueUnlockAchievement[];
		static const char kValueLoadScores[];
		static const char kValueSetHighScore[];
		static const char kValueFetchLeaderboardCategories[];
		static const char kValueFetchAchievementDescriptions[];
		static const char kValueFetchFriends[];
		static const char kValueFetchPlayers[];
		static const char kValueFetchLocalPlayer[];
		static const char kValueFetchFriendRequestMaxNumberOfRecipients[];
		static const char kValueLoadPlayerPhoto[];
		static const char kValueLoadAchievementImage[];
		static const char kValueLoadPlaceholderCompletedAchievementImage[];
		static const char kValueLoadIncompleteAchievementImage[];
		// Option values.
		static const char kValueTimeScopeToday[];
		static const char kValueTimeScopeWeek[];
		static const char kValueTimeScopeAllTime[];
		static const char kValuePlayerScopeGlobal[];
		static const char kValuePlayerScopeFriendsOnly[];
		static const char kValuePhotoSizeNormal[];
		static const char kValuePhotoSizeSmall[];
		static const char kValueVariablePlayerID[];
		// Turn events.
		static const char kValueInvitationReceived[];
		static const char kValuePlayerTurn[];
		static const char kValueMatchEnded[];

		// The string forms of turn-based outcomes and statuses; OutcomeFromNSString maps the
		// outcome strings back exactly (anything else is 0, none).
		static const char* NSStringFromOutcome( int outcome );
		static const char* NSStringFromStatus( int status );
		static const char* NSStringFromMatchStatus( int status );
		static int OutcomeFromNSString( const char* outcome );

	public:
		explicit IPhoneGameCenter( LumoraRuntime* runtime );
		virtual ~IPhoneGameCenter();

		IPhoneGameCenter( const IPhoneGameCenter& ) = delete;
		IPhoneGameCenter& operator=( const IPhoneGameCenter& ) = delete;

	public:
		virtual bool Init( lua_State* L, int index );
		virtual bool Show( lua_State* L );
		virtual int Request( lua_State* L );

		// In a window, the player closes the service's views with Escape or a click.
		bool RunsInWindow() const;
		bool DismissView() { return fService.DismissView(); }
		// In a window, a plain panel of the native layer naming the view is drawn over the
		// game while the view is up.
		void DrawPanel( const char* view, bool present );

		// Releases every listener reference still held, on L's state (before the object
		// goes with its state).
		void ReleaseReferences( lua_State* L );

	public:
		// Records of the service's objects (plain dictionaries of native values).
		NativeValue DictionaryFromAchievement( const GameKit::Achievement& achievement ) const;
		NativeValue DictionaryFromAchievementDescription( const GameKit::AchievementDescription& description ) const;
		NativeValue DictionaryFromLeaderboard( const GameKit::Leaderboard& leaderboard ) const;
		NativeValue DictionaryFromScore( const GameKit::Score& score ) const;
		NativeValue DictionaryFromEntry( const GameKit::Score& entry, const std::string& category ) const;
		NativeValue DictionaryFromPlayer( const GameKit::Player& player ) const;
		NativeValue DictionaryFromLocalPlayer() const;
		// An empty table without a match.
		NativeValue DictionaryFromMatch( const GameKit::Match* match ) const;
		// index < 0: without the "index" field.
		NativeValue DictionaryFromParticipant( const GameKit::Participant& participant, int index ) const;

		// Writes one line to the system log (printf format; a trailing newline is dropped).
		static void SystemLog( const char* format, ... );

	private:
		void Authenticate( lua_State* L );
		GameCenterSimulation& Service() const { return fService; }

		// Keeps a listener for one answer: its id (0 for none).
		uint64_t Hold( LumoraLuaRef listener );
		// Sends the answer's event to the held listener and releases it.
		void Answer( uint64_t id, std::shared_ptr< IPhoneGameCenterEvent > event );
		// The event made when the answer goes out (null: released without an answer).
		void Answer( uint64_t id, std::function< std::shared_ptr< IPhoneGameCenterEvent >() > make );
		void Answer( uint64_t id, const char* type, const GameCenterError& error, const NativeValue& data );
		// Sends an event to the sign-in listener (kept).
		void AnswerSignIn( std::shared_ptr< IPhoneGameCenterEvent > event );

		int RequestCommand( lua_State* L, int command );
		// The view delegate's end of a view: each view listener set gets its event.
		void GameCenterViewDidFinish();
		void LoadScores( lua_State* L, LumoraLuaRef listener );
		void LoadScoresBefore14( lua_State* L, LumoraLuaRef listener );
		int RequestTurnBased( lua_State* L, const char* type );
		// The cached match named by the options' matchID (null when none).
		GameCenterSimulation::MatchPtr CachedMatch( lua_State* L ) const;
		// The participant that the options' nextParticipant names in match: -1 for nobody.
		int NextParticipant( lua_State* L, const GameKit::Match& match ) const;
		static GameKit::MatchRequest MatchRequestFromTable( lua_State* L );
		void ShowMatchmaker( lua_State* L, LumoraLuaRef listener, const GameKit::MatchRequest& request, bool showExisting );
		void OnTurnEvent( const std::string& kind, const std::vector< std::string >& recipients,
			const GameCenterSimulation::MatchPtr& match );
		// Sends an event to a standing listener (kept).
		void AnswerStanding( LumoraLuaRef IPhoneGameCenter::*listener, std::shared_ptr< IPhoneGameCenterEvent > event );

	private:
		bool fIsInitialized;
		std::map< uint64_t, LumoraLuaRef > fPending;
		uint64_t fNextId;
		LumoraLuaRef fSignInListener;
		// The listeners of the views that are up (the view delegate's and the matchmaker's).
		LumoraLuaRef fLeaderboardListener;
		LumoraLuaRef fAchievementListener;
		LumoraLuaRef fFriendRequestListener;
		LumoraLuaRef fMatchMakerListener;
		// The turn-based event handler's listener, and the match cache.
		LumoraLuaRef fTurnListener;
		std::map< std::string, GameCenterSimulation::MatchPtr > fMatches;
		// The panels drawn for the views that are up, by view name: each takes all input
		// while it shows.
		std::vector< std::pair< std::string, std::unique_ptr< HostPresentedView > > > fPanels;
		LumoraRuntime* fRuntime;
		GameCenterSimulation& fService;
		// Answers queued for later turns hold it weakly: it goes with this object.
		std::shared_ptr< int > fAlive;
};

} // namespace Rtt

#endif // _Rtt_IPhoneGameCenter_H__
