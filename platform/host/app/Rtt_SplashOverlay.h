// Draws the splash over the surface: black, with the image centred on it at its own size
// when it is smaller than the surface both ways, else fitted into the surface keeping its
// aspect, at a given opacity. Restores the GL state it touches, so the engine's renderer
// finds it as it left it.
#ifndef _Rtt_SplashOverlay_H__
#define _Rtt_SplashOverlay_H__

#include <string>

namespace Rtt
{

class SplashOverlay
{
	public:
		SplashOverlay();
		~SplashOverlay(); // needs the context current

		SplashOverlay( const SplashOverlay& ) = delete;
		SplashOverlay& operator=( const SplashOverlay& ) = delete;

	public:
		// Decodes the PNG file and makes the texture; false (with a message on standard
		// error) when it cannot.
		bool Load( const std::string& path );
		void Draw( int width, int height, float alpha );
		bool IsLoaded() const { return 0 != fTexture; }

	private:
		unsigned fTexture;
		unsigned fProgram;
		int fImageWidth;
		int fImageHeight;
};

} // namespace Rtt

#endif // _Rtt_SplashOverlay_H__
