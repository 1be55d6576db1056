// The photo and video pickers of the media library over the host's media picker
// (platform/host/native/Rtt_HostMediaPicker.h). A picked photo goes to the destination
// file (PNG or JPEG by its ending, written under a temporary name and renamed) or becomes
// the "target" image object of the "completion" event; a picked video gives its file URL,
// duration and size. Cancelling completes with "completed" false.
#ifndef _Rtt_IPhoneMediaProvider_H__
#define _Rtt_IPhoneMediaProvider_H__

#include "Core/Rtt_Rect.h"
#include "Platform/Rtt_PlatformMediaProvider.h"

#include <string>

struct lua_State;

namespace Rtt
{

class HostPlatform;
class MContentMapping;

class IPhoneMediaProvider
{
	public:
		// Popover arrow direction bits.
		enum { kArrowUp = 1, kArrowDown = 2, kArrowLeft = 4, kArrowRight = 8, kArrowAny = 15 };

		// The options table's "origin" ({xMin, yMin, xMax, yMax} in content units, missing
		// entries 0, 0, 1, 1) in screen points: converted by the display (identity without
		// one) and divided by the screen's scale; (x, y, width, height) in the rectangle's
		// xMin, yMin, xMax, yMax.
		static Rect PopoverAnchor( lua_State* L, int optionsIndex, const MContentMapping* display, float screenScale );
		// The options table's "permittedArrowDirections": bits, a name, or a list of names;
		// kArrowAny by default.
		static int PopoverArrows( lua_State* L, int optionsIndex );
};

class IPhoneImageProvider : public PlatformImageProvider
{
	public:
		IPhoneImageProvider( const LuaStateHandle& handle, HostPlatform& platform );

	public:
		// Whether the game may use the source (access is granted wherever it is available).
		bool Supports( int source ) const override;
		// Whether the machine offers the source.
		bool IsAvailable( int source ) const override;
		// Whether a photo or video pick is open (they share the host's picker).
		bool IsShowing() const override;
		void Show( int source, const char* filePath, lua_State* L ) override;

	private:
		void Picked( bool picked, const std::string& file, int source );

	private:
		HostPlatform& fPlatform;
		std::string fDestination;
		int fCount;
};

class IPhoneVideoProvider : public PlatformVideoProvider
{
	public:
		IPhoneVideoProvider( const LuaStateHandle& handle, HostPlatform& platform );

	public:
		bool Supports( int source ) const override;
		bool IsShowing() const override;
		void Show( int source, lua_State* L, int maxTime, int quality ) override;

		// The duration in seconds of an MP4 or QuickTime file (its movie header), 0 when unknown.
		static double MovieDuration( const std::string& path );

	private:
		void Picked( bool picked, const std::string& file, int source );

	private:
		HostPlatform& fPlatform;
		int fQuality; // of the pick in progress
		int fMaxDuration;
		int fCount;
};

} // namespace Rtt

#endif // _Rtt_IPhoneMediaProvider_H__
