// The CPU side of every image the renderer samples.
#ifndef _Rtt_Texture_H__
#define _Rtt_Texture_H__

#include "renderer/Rtt_CPUResource.h"

#include <cstdint>

namespace Rtt
{

class Texture : public CPUResource
{
	public:
		typedef CPUResource Super;

		// Pixel layouts. Formats 4 to 6 are four-byte layouts whose byte order follows the
		// bitmap formats of the same numbers; the GL back end converts them to RGBA.
		typedef enum _Format : int
		{
			kUndefined = 0,
			kLuminance = 1, // 1 byte
			kRGB = 2, // 3 bytes
			kRGBA = 3, // 4 bytes: r, g, b, a
			kARGB = 4, // 4 bytes: a, r, g, b
			kRGBA8888 = 5, // 4 bytes: r, g, b, a
			kBGRA = 6, // 4 bytes: b, g, r, a

			kNumFormats
		}
		Format;

		typedef enum _Filter : int
		{
			kNearest = 0,
			kLinear,

			kNumFilters
		}
		Filter;

		typedef enum _Wrap : int
		{
			kClampToEdge = 0,
			kRepeat,
			kMirroredRepeat,

			kNumWraps
		}
		Wrap;

		// 1, 3 or 4 for the formats above; 0 for kUndefined and any other value.
		static uint32_t BytesPerPixel( int format );

	public:
		Texture( Rtt_Allocator* allocator );

		ResourceType GetType() const override { return kTexture; }

		virtual uint32_t GetWidth() const = 0;
		virtual uint32_t GetHeight() const = 0;
		virtual Format GetFormat() const = 0;
		virtual Filter GetFilter() const = 0;
		virtual Wrap GetWrapX() const { return kClampToEdge; }
		virtual Wrap GetWrapY() const { return kClampToEdge; }
		// width x height x bytes per pixel (0 when the product does not fit in 32 bits).
		virtual uint32_t GetSizeInBytes() const;
		virtual uint8_t GetByteAlignment() const { return 4; }
		virtual const uint8_t* GetData() const { return nullptr; }
		virtual void ReleaseData() {}
		virtual void SetFilter( Filter ) {}
		virtual void SetWrapX( Wrap ) {}
		virtual void SetWrapY( Wrap ) {}

	public:
		bool IsScaled() const { return fScale != 0; }
		void SetScaled( bool scaled ) { fScale = scaled ? 1 : 0; }
		bool IsTarget() const { return fTarget != 0; }
		void SetTarget( bool target ) { fTarget = target ? 1 : 0; }

	private:
		uint8_t fScale;
		uint8_t fTarget;
};

} // namespace Rtt

#endif // _Rtt_Texture_H__
