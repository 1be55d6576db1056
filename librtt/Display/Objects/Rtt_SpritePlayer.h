// Advances every playing sprite once per display update with the engine time. Sprites
// register when they are made and leave when they are destroyed; a sprite that leaves
// while the player runs (a "sprite" listener removed it) is skipped for the rest of the
// run and taken out of the list once the run ends.
#ifndef _Rtt_SpritePlayer_H__
#define _Rtt_SpritePlayer_H__

#include "Core/Rtt_Types.h"

#include <vector>

struct lua_State;

namespace Rtt
{

class SpriteObject;

class SpritePlayer
{
	public:
		SpritePlayer();

		SpritePlayer( const SpritePlayer& ) = delete;
		SpritePlayer& operator=( const SpritePlayer& ) = delete;

	public:
		// Nothing for null or a sprite already listed.
		void AddSprite( SpriteObject* sprite );
		// Nothing for a sprite that is not listed (also when it was removed already).
		void RemoveSprite( SpriteObject* sprite );

		// Updates the sprites listed when the run starts, in order, at time now (ms).
		void Run( lua_State* L, U64 now );

		// The time of the current (or last) run, ms.
		U64 GetTime() const { return fTime; }
		bool IsRunning() const { return fRunning; }
		// The sprites listed (those removed during a run still count until it ends).
		size_t GetCount() const { return fSprites.size(); }

	private:
		U64 fTime;
		std::vector< SpriteObject* > fSprites; // not owned; null while a removal is pending
		bool fRunning;
		bool fHasPendingRemovals;
};

} // namespace Rtt

#endif // _Rtt_SpritePlayer_H__
