// A game folder run headless by the lumora program with --audio-out: main.lua and test
// sounds written with libsndfile, and the WAV the run wrote read back.
#ifndef _MediaProgram_H__
#define _MediaProgram_H__

#include "ProgramRunner.h"
#include "SoundFiles.h"

#include <string>
#include <utility>
#include <vector>

class MediaProgram : public ProgramRunner::LumoraProgram
{
	public:
		struct Sound
		{
			std::string name;
			int format;
			std::vector< std::pair< double, double > > tones;
		};

		static constexpr long kPeriod = SoundFiles::kRate / 100; // one mixing period (10 ms)

	protected:
		std::string Game( const std::string& main, const std::vector< Sound >& sounds )
		{
			std::string dir = MakeDir( "game" );
			ProgramRunner::WriteText( dir + "/main.lua", main );
			for ( const Sound& s : sounds )
			{
				EXPECT_TRUE( SoundFiles::Write( dir + "/" + s.name, s.format, SoundFiles::Tones( s.tones ) ) ) << s.name;
			}
			return dir;
		}

		SoundFiles::Mix Run( const std::string& game, int frames, ProgramRunner::Result& result,
			const std::vector< std::string >& extra = {} )
		{
			std::vector< std::string > args = { "--headless", "--frames", std::to_string( frames ), "--audio-out", Path( "out.wav" ) };
			args.insert( args.end(), extra.begin(), extra.end() );
			args.push_back( game );
			result = Lumora( args );
			return SoundFiles::ReadMix( ProgramRunner::ReadText( Path( "out.wav" ) ) );
		}
};

#endif // _MediaProgram_H__
