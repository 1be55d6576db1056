// Writes the clip the video scripts play: an MPEG-4 video with sound, a moving picture of
// WIDTH x HEIGHT at 30 frames a second.
//
//   video_clip FILE [WIDTH HEIGHT SECONDS]     (default 640 360 3)
#include "VideoFiles.h"

#include <cstdio>
#include <cstdlib>

int
main( int argc, char** argv )
{
	if ( argc != 2 && argc != 5 )
	{
		fprintf( stderr, "usage: video_clip FILE [WIDTH HEIGHT SECONDS]\n" );
		return 2;
	}
	VideoFiles::Spec spec;
	spec.width = argc > 2 ? atoi( argv[2] ) : 640;
	spec.height = argc > 3 ? atoi( argv[3] ) : 360;
	spec.seconds = argc > 4 ? atof( argv[4] ) : 3.0;
	spec.fps = 30;
	spec.motion = true;
	if ( spec.width < 16 || spec.width > 4096 || spec.height < 16 || spec.height > 4096 || spec.width % 2 || spec.height % 2
		|| ! ( spec.seconds >= 0.5 && spec.seconds <= 120.0 ) )
	{
		fprintf( stderr, "video_clip: WIDTH and HEIGHT must be even, 16..4096, and SECONDS 0.5..120\n" );
		return 2;
	}
	if ( ! VideoFiles::Write( argv[1], spec ) )
	{
		fprintf( stderr, "video_clip: %s could not be written\n", argv[1] );
		return 1;
	}
	return 0;
}
