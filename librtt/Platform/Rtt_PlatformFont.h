// A platform font: a name and a size over the platform's own font object. Text objects own
// the fonts they get and delete them.
#ifndef _Rtt_PlatformFont_H__
#define _Rtt_PlatformFont_H__

struct Rtt_Allocator;

namespace Rtt
{

class PlatformFont
{
	public:
		virtual ~PlatformFont() {}

	public:
		// A new font equal to this one, owned by the caller.
		virtual PlatformFont* CloneUsing( Rtt_Allocator* allocator ) const = 0;
		virtual const char* Name() const = 0;
		virtual void SetSize( float size ) = 0;
		virtual float Size() const = 0;
		// The platform's font object.
		virtual void* NativeObject() const = 0;
};

} // namespace Rtt

#endif // _Rtt_PlatformFont_H__
