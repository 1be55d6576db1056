// Runs lumora headless on a game that requires the objects test plug-in (copied into the
// game's plug-ins folder) and holds a small picture, quad.png.
#ifndef _ObjectGame_H__
#define _ObjectGame_H__

#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ObjectGame : public ProgramRunner::LumoraProgram
{
	protected:
		// Writes main.lua (after a line that requires the plug-in as "o") and runs the
		// game for frames frames with the extra arguments.
		ProgramRunner::Result RunGame( const std::string& main, int frames = 1,
			const std::vector< std::string >& extra = {} )
		{
			MakeDir( "game/lumora-plugins" );
			ProgramRunner::WriteText( Path( "game/lumora-plugins/Lumora_plugin_objtest.so" ),
				ProgramRunner::ReadText( LUMORA_OBJECTS_PLUGIN ) );
			ProgramRunner::WriteText( Path( "game/quad.png" ),
				ProgramRunner::ReadText( LUMORA_SOURCE_DIR "/tests/shapes/data/quad.png" ) );
			ProgramRunner::WriteText( Path( "game/main.lua" ), "local o = require( 'plugin.objtest' )\n" + main );
			std::vector< std::string > args = { "--headless", "--frames", std::to_string( frames ) };
			args.insert( args.end(), extra.begin(), extra.end() );
			args.push_back( Path( "game" ) );
			return Lumora( args );
		}
};

#endif // _ObjectGame_H__
