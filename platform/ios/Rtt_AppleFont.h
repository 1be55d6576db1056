// The platform font: a thin owner of one system font object (a typeface at a size).
// Clones share the object; resizing replaces it, so a clone never changes with another.
#ifndef _Rtt_AppleFont_H__
#define _Rtt_AppleFont_H__

#include "Platform/Rtt_PlatformFont.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <memory>

namespace Rtt
{

class AppleFont : public PlatformFont
{
	public:
		typedef PlatformFont Super;
		typedef MHostText::FontRef FontObject;

		// System font kinds (the values of native.systemFont and native.systemFontBold).
		enum SystemFont
		{
			kSystemFont = 0,
			kSystemFontBold = 1
		};

	public:
		// The font file lookup for name in directory (null: none); falls back to the system
		// font with a warning.
		AppleFont( const char* name, float size, const char* directory );
		// Kind 1 is the bold system font, any other kind the system font. Without the text
		// module the font holds no object.
		AppleFont( int kind, float size );
		explicit AppleFont( const FontObject& font );
		AppleFont( const AppleFont& other );
		~AppleFont() override;

		AppleFont& operator=( const AppleFont& ) = delete;

	public:
		// PlatformFont
		PlatformFont* CloneUsing( Rtt_Allocator* allocator ) const override;
		const char* Name() const override;
		void SetSize( float size ) override;
		float Size() const override;
		// The font object held (a const MHostText::Font*).
		void* NativeObject() const override;

	public:
		const FontObject& GetFontObject() const { return fFont; }

	private:
		FontObject fFont;
};

} // namespace Rtt

#endif // _Rtt_AppleFont_H__
