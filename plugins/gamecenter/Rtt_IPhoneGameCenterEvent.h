// The answers of the game-centre provider: one "gameNetwork" event each, with the answer's
// type, provider "gamecenter", the error fields when the answer carries an error, and its
// data converted from native values. Four subclasses add an image or the local player's
// score.
#ifndef _Rtt_IPhoneGameCenterEvent_H__
#define _Rtt_IPhoneGameCenterEvent_H__

#include "Lua/Rtt_NativeValue.h"

#include <cstdint>
#include <string>

struct lua_State;

namespace Rtt
{

// An error of the game service or of the provider: a code and a localised description.
struct GameCenterError
{
	bool isSet = false;
	int64_t code = 0;
	std::string message;

	static GameCenterError Make( int64_t code, const std::string& message )
	{
		GameCenterError e;
		e.isSet = true;
		e.code = code;
		e.message = message;
		return e;
	}
	explicit operator bool() const { return isSet; }
};

class IPhoneGameCenterEvent
{
	public:
		static const char kName[]; // "gameNetwork"
		static const char kTypeKey[];
		static const char kProviderKey[];
		static const char kDataKey[];

		// The provider's own errors (domain "com.zyndo.lumora.gamenetwork.gamecenter").
		static const char kErrorDomain[];
		enum
		{
			kErrorApiUnavailable = 1,
			kErrorNoAchievement = 2,
			kErrorFriendRequestsUnsupported = 3
		};
		static GameCenterError ProviderError( int code );

		// The low 32 bits of an error code, as a signed integer.
		static int32_t TruncateCode( int64_t code );

	public:
		IPhoneGameCenterEvent( const char* type, const GameCenterError& error, const NativeValue& data );
		virtual ~IPhoneGameCenterEvent();

	public:
		// Pushes the event table; answers 1.
		virtual int Push( lua_State* L ) const;
		const char* Type() const { return fType; }
		const char* Provider() const { return "gamecenter"; }
		void SetError( const char* message, int code );

	private:
		std::string fErrorDescription;
		const char* fType;
		NativeValue fData;
		const char* fErrorMessage;
		int fErrorCode;
};

// "loadScores": localPlayerScore beside data, when there is one.
class IPhoneGameCenterLoadScoresEvent : public IPhoneGameCenterEvent
{
	public:
		IPhoneGameCenterLoadScoresEvent( const char* type, const GameCenterError& error, const NativeValue& data,
			const NativeValue& localPlayerScore );
		int Push( lua_State* L ) const override;

	private:
		NativeValue fLocalPlayerScore;
};

// An image stored in the data table under a key ("image" or "photo").
class IPhoneGameCenterDataImageEvent : public IPhoneGameCenterEvent
{
	public:
		IPhoneGameCenterDataImageEvent( const char* type, const GameCenterError& error, const NativeValue& data,
			const NativeValue& image, const char* key );
		int Push( lua_State* L ) const override;

	private:
		NativeValue fImage;
		const char* fKey;
};

class IPhoneGameCenterLoadAchievementEvent : public IPhoneGameCenterDataImageEvent
{
	public:
		IPhoneGameCenterLoadAchievementEvent( const char* type, const GameCenterError& error, const NativeValue& data,
			const NativeValue& image )
		:	IPhoneGameCenterDataImageEvent( type, error, data, image, "image" ) {}
};

class IPhoneGameCenterLoadPlayerPhotoEvent : public IPhoneGameCenterDataImageEvent
{
	public:
		IPhoneGameCenterLoadPlayerPhotoEvent( const char* type, const GameCenterError& error, const NativeValue& data,
			const NativeValue& image )
		:	IPhoneGameCenterDataImageEvent( type, error, data, image, "photo" ) {}
};

// The image object itself as data.
class IPhoneGameCenterLoadImageEvent : public IPhoneGameCenterEvent
{
	public:
		IPhoneGameCenterLoadImageEvent( const char* type, const GameCenterError& error, const NativeValue& image );
		int Push( lua_State* L ) const override;

	private:
		NativeValue fImage;
};

} // namespace Rtt

#endif // _Rtt_IPhoneGameCenterEvent_H__
