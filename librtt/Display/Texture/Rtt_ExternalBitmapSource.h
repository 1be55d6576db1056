// A bitmap whose size, format and pixels a plug-in supplies through its callback block.
#ifndef _Rtt_ExternalBitmapSource_H__
#define _Rtt_ExternalBitmapSource_H__

#include "Display/Texture/Rtt_BitmapSource.h"
#include "Lua/Rtt_LumoraGraphics.h"

namespace Rtt
{

class ExternalBitmapSource : public BitmapSource
{
	public:
		// Copies the block; the user value is the plug-in's.
		ExternalBitmapSource( const LumoraExternalTextureSource& callbacks, void* userData );
		// Calls finalize unless Finalize already ran.
		~ExternalBitmapSource() override;

	public:
		// Null (and an error log) when the plug-in answers no pixels.
		void* GetBits( Rtt_Allocator* allocator ) override;
		void FreeBits() override;
		U32 Width() const override;
		U32 Height() const override;
		Format GetFormat() const override;
		U8 GetByteAlignment() const override { return 1; }

	public:
		// Calls finalize (when there is one) and forgets every callback: from then on the
		// bitmap is empty and the plug-in is never called again.
		void Finalize();
		void* GetUserData() const { return fUserData; }
		const LumoraExternalTextureSource& GetCallbacks() const { return fCallbacks; }

	private:
		LumoraExternalTextureSource fCallbacks;
		void* fUserData;
		void* fBits;
		bool fRequested;
};

} // namespace Rtt

#endif // _Rtt_ExternalBitmapSource_H__
