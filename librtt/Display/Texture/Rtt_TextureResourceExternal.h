// Texture resources of the external kind: the pixels come from a plug-in's callbacks and
// are asked for again whenever the texture is invalidated.
#ifndef _Rtt_TextureResourceExternal_H__
#define _Rtt_TextureResourceExternal_H__

#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_LumoraGraphics.h"

namespace Rtt
{

class ExternalBitmapSource;

class TextureResourceExternal : public TextureResource
{
	public:
		typedef TextureResource Super;

		// A resource over a copy of the callbacks, named name, listed for the registry's
		// teardown and retained by it.
		static TextureResourceExternal* Create( TextureRegistry& registry, const char* name,
			const LumoraExternalTextureSource& callbacks, void* userData );

		~TextureResourceExternal() override;

	public:
		// Calls the plug-in's finalize and forgets its callbacks.
		void Teardown() override;

	public:
		ExternalBitmapSource& GetSource() const { return fSource; }
		// The renderer uploads the pixels again, asking the plug-in for them.
		void InvalidatePixels();

	private:
		TextureResourceExternal( TextureRegistry& registry, Texture* texture, ExternalBitmapSource& source );

	private:
		ExternalBitmapSource& fSource;
};

} // namespace Rtt

#endif // _Rtt_TextureResourceExternal_H__
