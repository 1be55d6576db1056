#include "Display/Objects/Rtt_SpritePlayer.h"

#include "Display/Objects/Rtt_SpriteObject.h"

#include <algorithm>

namespace Rtt
{

SpritePlayer::SpritePlayer()
:	fTime( 0 ),
	fSprites(),
	fRunning( false ),
	fHasPendingRemovals( false )
{
}

void
SpritePlayer::AddSprite( SpriteObject* sprite )
{
	if ( ! sprite || fSprites.end() != std::find( fSprites.begin(), fSprites.end(), sprite ) ) { return; }
	fSprites.push_back( sprite );
}

void
SpritePlayer::RemoveSprite( SpriteObject* sprite )
{
	if ( ! sprite ) { return; }
	std::vector< SpriteObject* >::iterator it = std::find( fSprites.begin(), fSprites.end(), sprite );
	if ( fSprites.end() == it ) { return; }
	if ( fRunning )
	{
		// The run's loop indexes the list: the entry stays, empty, until the run ends.
		*it = nullptr;
		fHasPendingRemovals = true;
	}
	else
	{
		fSprites.erase( it );
	}
}

void
SpritePlayer::Run( lua_State* L, U64 now )
{
	fTime = now;
	fRunning = true;
	const size_t count = fSprites.size();
	for ( size_t i = 0; i < count; i++ )
	{
		// Sprites made by a listener during the run are appended and wait for the next one.
		if ( SpriteObject* sprite = fSprites[i] ) { sprite->Update( L, now ); }
	}
	fRunning = false;
	if ( fHasPendingRemovals )
	{
		fSprites.erase( std::remove( fSprites.begin(), fSprites.end(), (SpriteObject*)nullptr ), fSprites.end() );
		fHasPendingRemovals = false;
	}
}

} // namespace Rtt
