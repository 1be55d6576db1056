/*
 * Keeps one GL texture object in step with a CPU texture. Create makes and binds the name, sets
 * the sampling and allocates the whole image; Update binds it again and reallocates only when the
 * GL format or size differs from the last allocation, which fFormat, fWidth and fHeight record.
 * ApplySampling and Upload act on whatever texture is bound, so the bind has to come first. Both
 * paths end by releasing the CPU pixels, which GL has copied by then.
 */
#include "renderer/Rtt_GLTexture.h"

#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_RenderLog.h"

#include <cstddef>
#include <vector>

namespace Rtt
{

namespace
{

GLint GLFilter( Texture::Filter filter )
{
	return Texture::kNearest == filter ? GL_NEAREST : GL_LINEAR;
}

GLint GLWrap( Texture::Wrap wrap )
{
	switch ( wrap )
	{
		case Texture::kRepeat: return GL_REPEAT;
		case Texture::kMirroredRepeat: return GL_MIRRORED_REPEAT;
		default: return GL_CLAMP_TO_EDGE;
	}
}

// Byte positions of red, green, blue and alpha inside a pixel of the four-byte formats.
bool ChannelOrder( int format, int order[4] )
{
	switch ( format )
	{
		case Texture::kARGB: order[0] = 1; order[1] = 2; order[2] = 3; order[3] = 0; return true;
		case Texture::kBGRA: order[0] = 2; order[1] = 1; order[2] = 0; order[3] = 3; return true;
		default: return false;
	}
}

} // anonymous namespace

GLenum GLTexture::GLFormatForFormat( int format )
{
	switch ( format )
	{
		case Texture::kLuminance: return GL_LUMINANCE;
		case Texture::kRGB: return GL_RGB;
		case Texture::kRGBA:
		case Texture::kARGB:
		case Texture::kRGBA8888:
		case Texture::kBGRA:
			return GL_RGBA;
		default:
			return GL_ALPHA;
	}
}

bool GLTexture::IsUploadableFormat( int format )
{
	// Relies on the enum values from kLuminance to kBGRA being contiguous; a format added between
	// them counts as uploadable at once.
	return format >= Texture::kLuminance && format <= Texture::kBGRA;
}

GLint GLTexture::CalculateOptimalAlignment( uint32_t width, GLenum glFormat )
{
	uint32_t bytesPerPixel;
	switch ( glFormat )
	{
		case GL_ALPHA:
		case GL_LUMINANCE:
			bytesPerPixel = 1;
			break;
		case GL_RGB:
			bytesPerPixel = 3;
			break;
		default:
			bytesPerPixel = 4;
			break;
	}
	// Rows are tightly packed, so the alignment must divide the row's byte count or GL would skip
	// padding that is not there. RGB at width 5 is 15 bytes and gives 1, at width 2 it is 6 bytes
	// and gives 2, and RGBA at width 3 is 12 bytes and gives 4.
	const uint64_t row = uint64_t( bytesPerPixel ) * width;
	if ( 0 == row % 8 ) { return 8; }
	if ( 0 == row % 4 ) { return 4; }
	if ( row & 1 ) { return 1; }
	return 2;
}

GLTexture::GLTexture()
:	fFormat( 0 ),
	fWidth( 0 ),
	fHeight( 0 )
{
}

void GLTexture::ApplySampling( const Texture* texture )
{
	// The minifying filter has to be set: GL's default expects mipmaps, and with only level 0
	// uploaded the texture would be incomplete and sample as black.
	GLEntryPoints& gl = GL();
	gl.TexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLFilter( texture->GetFilter() ) );
	gl.TexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLFilter( texture->GetFilter() ) );
	gl.TexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLWrap( texture->GetWrapX() ) );
	gl.TexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLWrap( texture->GetWrapY() ) );
}

// Uploads the texture's pixels over the whole texture (wholeImage: allocate with
// glTexImage2D). A format the back end cannot upload is refused: the texture is
// allocated without reading pixels. Four-byte layouts other than RGBA are converted.
void GLTexture::Upload( const Texture* texture, bool wholeImage )
{
	GLEntryPoints& gl = GL();
	const int format = texture->GetFormat();
	const GLenum glFormat = GLFormatForFormat( format );
	const uint32_t width = texture->GetWidth();
	const uint32_t height = texture->GetHeight();
	const uint8_t* data = texture->GetData();

	if ( data && ! IsUploadableFormat( format ) )
	{
		RenderLogPrintf( "ERROR: texture format %d cannot be uploaded; the texture is left empty\n", format );
		data = nullptr;
	}

	// Declared outside the block because data points into it until the GL call below has copied
	// the pixels.
	std::vector<uint8_t> converted;
	int order[4];
	if ( data && ChannelOrder( format, order ) )
	{
		const size_t pixels = size_t( width ) * height;
		converted.resize( pixels * 4 );
		for ( size_t i = 0; i < pixels; ++i )
		{
			// For kARGB the order is 1, 2, 3, 0, so the bytes 255, 10, 20, 30 become 10, 20, 30,
			// 255.
			const uint8_t* from = data + i * 4;
			uint8_t* to = &converted[i * 4];
			to[0] = from[order[0]];
			to[1] = from[order[1]];
			to[2] = from[order[2]];
			to[3] = from[order[3]];
		}
		data = converted.data();
	}

	gl.PixelStorei( GL_UNPACK_ALIGNMENT, CalculateOptimalAlignment( width, glFormat ) );
	if ( wholeImage )
	{
		// With null data this still allocates the storage, but its contents are undefined.
		gl.TexImage2D( GL_TEXTURE_2D, 0, GLint( glFormat ), GLsizei( width ), GLsizei( height ), 0, glFormat,
			GL_UNSIGNED_BYTE, data );
		fFormat = glFormat;
		fWidth = width;
		fHeight = height;
	}
	else if ( data )
	{
		gl.TexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, GLsizei( width ), GLsizei( height ), glFormat, GL_UNSIGNED_BYTE, data );
	}
}

void GLTexture::Create( CPUResource* resource )
{
	Texture* texture = static_cast<Texture*>( resource );
	GLEntryPoints& gl = GL();
	GLuint name = 0;
	gl.GenTextures( 1, &name );
	fHandle = NameToHandle( name );
	gl.BindTexture( GL_TEXTURE_2D, name );
	ApplySampling( texture );
	Upload( texture, true );
	texture->ReleaseData();
}

void GLTexture::Update( CPUResource* resource )
{
	Texture* texture = static_cast<Texture*>( resource );
	GLEntryPoints& gl = GL();
	gl.BindTexture( GL_TEXTURE_2D, GetName() );
	ApplySampling( texture );
	// Without new pixels only the sampling changes, and the image already in GL stays.
	if ( texture->GetData() )
	{
		// Compares GL formats, not texture formats: going from kRGBA to kBGRA at the same size
		// reuses the storage, since both are uploaded as GL_RGBA.
		const bool same = GLFormatForFormat( texture->GetFormat() ) == fFormat
			&& texture->GetWidth() == fWidth && texture->GetHeight() == fHeight;
		Upload( texture, ! same );
	}
	texture->ReleaseData();
}

void GLTexture::Destroy()
{
	GLuint name = GetName();
	if ( name )
	{
		GL().DeleteTextures( 1, &name );
		// Clearing the handle makes a second Destroy do nothing.
		fHandle = 0;
	}
}

void GLTexture::Bind( uint32_t unit )
{
	GLEntryPoints& gl = GL();
	// The unit counts from 0 and stays active afterwards, so later texture calls act on this
	// texture.
	gl.ActiveTexture( GL_TEXTURE0 + unit );
	gl.BindTexture( GL_TEXTURE_2D, GetName() );
}

} // namespace Rtt
