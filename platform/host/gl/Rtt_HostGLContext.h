// A headless OpenGL ES 2 context through EGL (Mesa's surfaceless platform with a pbuffer),
// for off-screen rendering without a display server.
#ifndef _Rtt_HostGLContext_H__
#define _Rtt_HostGLContext_H__

#include <string>

namespace Rtt
{

class HostGLContext
{
	public:
		// Keeps the GL driver that was loaded for this process loaded until it exits.
		static void KeepDriverLoaded();

		HostGLContext();
		~HostGLContext();

		HostGLContext( const HostGLContext& ) = delete;
		HostGLContext& operator=( const HostGLContext& ) = delete;

		// Creates the context with a width x height pbuffer as its default frame buffer and
		// makes it current. False (with GetErrorMessage) when EGL cannot give one.
		bool Create( int width, int height );
		// Replaces the pbuffer with one of width x height (the context and its objects stay)
		// and makes it current. False, keeping the old pbuffer, for a non-positive size or
		// when EGL refuses.
		bool Resize( int width, int height );
		// Releases the context, the surface and the display.
		void Destroy();

		bool MakeCurrent();
		void ReleaseCurrent();

		bool IsValid() const { return fContext != nullptr; }
		int GetWidth() const { return fWidth; }
		int GetHeight() const { return fHeight; }
		const std::string& GetErrorMessage() const { return fError; }

	private:
		bool Fail( const char* what );

		void* fDisplay;
		void* fSurface;
		void* fContext;
		void* fConfig;
		int fWidth;
		int fHeight;
		std::string fError;
};

} // namespace Rtt

#endif // _Rtt_HostGLContext_H__
