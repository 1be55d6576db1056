// An image sheet: one texture cut into numbered frames (frame 1 of Lua is element 0).
//
// Sheets are shared through SharedPtr: the "ImageSheet" userdata that Lua sees holds one
// reference (in a heap box the userdata points to), every paint that shows a frame one
// more; the last reference deletes the sheet, its frames and its hold on the texture.
#ifndef _Rtt_ImageSheet_H__
#define _Rtt_ImageSheet_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_SharedPtr.h"
#include "Core/Rtt_Types.h"
#include "Display/Texture/Rtt_TextureRegistry.h"

struct lua_State;
struct Rtt_Allocator;

namespace Rtt
{

class ImageSheetFrame;
class TextureResource;

class ImageSheet
{
	public:
		typedef SharedPtr< ImageSheet > Reference;

		// Reads an optional base-directory constant at index into outDirectory; answers
		// false (outDirectory unchanged) when the value there is not one.
		typedef bool ( *DirectoryReader )( lua_State* L, int index, int& outDirectory );

		static const char kMetatableName[];

		// The body of graphics.newImageSheet( filename [, baseDir], options ): loads the
		// image at full resolution (with the image variant for the content scale), reads
		// the options and pushes the "ImageSheet" userdata: answers 1. Answers 0 (nothing
		// pushed) when the image cannot be loaded. Bad arguments and frames that do not
		// fit raise Lua errors. readDirectory may be null (no base-directory argument).
		static int Create( lua_State* L, TextureRegistry& registry, DirectoryReader readDirectory );

		// The reference in the "ImageSheet" userdata at index; null for any other value.
		static Reference* ToImageSheet( lua_State* L, int index );

		// The "ImageSheet" metatable (a finalizer only).
		static void InitializeMetatable( lua_State* L );

	public:
		ImageSheet( Rtt_Allocator* allocator, const SharedPtr< TextureResource >& texture );
		~ImageSheet();

		ImageSheet( const ImageSheet& ) = delete;
		ImageSheet& operator=( const ImageSheet& ) = delete;

	public:
		// Makes the frames from the options table at index, with the display defaults
		// for frame sampling and trim correction. Errors are raised in L.
		void ReadOptions( lua_State* L, int index, const MTextureRegistryHost::TextureDefaults& defaults );

		S32 GetNumFrames() const { return fFrames.Length(); }
		// The frame at a 0-based index; null out of range.
		const ImageSheetFrame* GetFrame( S32 index ) const;

		const SharedPtr< TextureResource >& GetTextureResource() const { return fTexture; }
		// The texture's size in texels (0 without a texture).
		U32 GetTextureWidth() const;
		U32 GetTextureHeight() const;

		bool IsTrimCorrected() const { return fTrimCorrected; }

	private:
		static int Finalize( lua_State* L );

		// Frames of one size laid out in rows; frames listed one by one.
		void ReadGrid( lua_State* L, int index, S32 frameCount, S32 contentWidth, S32 contentHeight,
			float scaleX, float scaleY, bool sampleInside );
		void ReadFrameList( lua_State* L, int listIndex, float scaleX, float scaleY, bool sampleInside );
		void ReadSpriteSheetFrames( lua_State* L, int listIndex, float scaleX, float scaleY, bool sampleInside );

		ImageSheetFrame& AddFrame( S32 x, S32 y, S32 width, S32 height, bool sampleInside, float scaleX, float scaleY );

	private:
		SharedPtr< TextureResource > fTexture;
		PtrArray< ImageSheetFrame > fFrames;
		bool fTrimCorrected;
};

} // namespace Rtt

#endif // _Rtt_ImageSheet_H__
