#include "Display/Shader/Rtt_DefaultShader.h"

#include "Display/Rtt_Display.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Shader/Rtt_Shader.h"
#include "Display/Shader/Rtt_ShaderFactory.h"
#include "Display/Shader/Rtt_ShaderResource.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_ProgramHeader.h"
#include "renderer/Rtt_RenderData.h"

#include <cstring>
#include <map>
#include <string>

namespace Rtt
{

namespace
{

// The GL program puts the header, FRAGMENT_SHADER_SUPPORTS_HIGHP and MASK_COUNT ahead of
// these sources. The kernel follows the shell, so the shell declares the kernel functions.
//
// The vertex shell maps content positions to clip space and to mask coordinates in highp,
// whatever P_POSITION is: vertex shaders always have highp, and a driver that runs mediump
// as half floats would otherwise round the projection (2 / width is not exact in 11 bits)
// and shift the geometry by up to a fifth of a pixel far from the origin, so a pixel-aligned
// image would sample between its texels. Positions themselves stay P_POSITION: whole pixels
// are exact in half floats up to 2048.
const char kShellVertex[] =
	"attribute P_POSITION vec2 a_Position;\n"
	"attribute P_UV vec3 a_TexCoord;\n"
	"attribute P_COLOR vec4 a_ColorScale;\n"
	"attribute P_DEFAULT vec4 a_UserData;\n"
	"\n"
	"uniform P_DEFAULT float u_TotalTime;\n"
	"uniform P_DEFAULT float u_DeltaTime;\n"
	"uniform P_UV vec4 u_TexelSize;\n"
	"uniform P_POSITION vec2 u_ContentScale;\n"
	"uniform highp mat4 u_ViewProjectionMatrix;\n"
	"\n"
	"varying P_POSITION vec2 v_Position;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"#ifdef TEX_COORD_Z\n"
	"varying P_UV float v_TexCoordZ;\n"
	"#endif\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_DEFAULT vec4 v_UserData;\n"
	"\n"
	"#if MASK_COUNT > 0\n"
	"uniform highp mat3 u_MaskMatrix0;\n"
	"varying P_UV vec2 v_MaskUV0;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"uniform highp mat3 u_MaskMatrix1;\n"
	"varying P_UV vec2 v_MaskUV1;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"uniform highp mat3 u_MaskMatrix2;\n"
	"varying P_UV vec2 v_MaskUV2;\n"
	"#endif\n"
	"\n"
	"#define LumoraVertexUserData a_UserData\n"
	"#define LumoraTexCoord a_TexCoord.xy\n"
	"#define LumoraTotalTime u_TotalTime\n"
	"#define LumoraDeltaTime u_DeltaTime\n"
	"#define LumoraTexelSize u_TexelSize\n"
	"#define LumoraContentScale u_ContentScale\n"
	"\n"
	"P_POSITION vec2 VertexKernel( P_POSITION vec2 position );\n"
	"\n"
	"void main()\n"
	"{\n"
	"	v_TexCoord = a_TexCoord.xy;\n"
	"#ifdef TEX_COORD_Z\n"
	"	v_TexCoordZ = a_TexCoord.z;\n"
	"#endif\n"
	"	v_ColorScale = a_ColorScale;\n"
	"	v_UserData = a_UserData;\n"
	"\n"
	"	P_POSITION vec2 position = VertexKernel( a_Position );\n"
	"	v_Position = position;\n"
	"	highp vec3 exactPosition = vec3( position, 1.0 );\n"
	"#if MASK_COUNT > 0\n"
	"	v_MaskUV0 = ( u_MaskMatrix0 * exactPosition ).xy;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"	v_MaskUV1 = ( u_MaskMatrix1 * exactPosition ).xy;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"	v_MaskUV2 = ( u_MaskMatrix2 * exactPosition ).xy;\n"
	"#endif\n"
	"	gl_Position = u_ViewProjectionMatrix * vec4( exactPosition.xy, 0.0, 1.0 );\n"
	"}\n";

const char kShellFragment[] =
	"#if FRAGMENT_SHADER_SUPPORTS_HIGHP\n"
	"precision highp float;\n"
	"#else\n"
	"precision mediump float;\n"
	"#endif\n"
	"\n"
	"uniform sampler2D u_FillSampler0;\n"
	"uniform sampler2D u_FillSampler1;\n"
	"\n"
	"uniform P_DEFAULT float u_TotalTime;\n"
	"uniform P_DEFAULT float u_DeltaTime;\n"
	"uniform P_UV vec4 u_TexelSize;\n"
	"uniform P_POSITION vec2 u_ContentScale;\n"
	"uniform P_POSITION vec2 u_FragCoordY;\n"
	"\n"
	"varying P_POSITION vec2 v_Position;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"#ifdef TEX_COORD_Z\n"
	"varying P_UV float v_TexCoordZ;\n"
	"#endif\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_DEFAULT vec4 v_UserData;\n"
	"\n"
	"#if MASK_COUNT > 0\n"
	"uniform sampler2D u_MaskSampler0;\n"
	"varying P_UV vec2 v_MaskUV0;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"uniform sampler2D u_MaskSampler1;\n"
	"varying P_UV vec2 v_MaskUV1;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"uniform sampler2D u_MaskSampler2;\n"
	"varying P_UV vec2 v_MaskUV2;\n"
	"#endif\n"
	"\n"
	"#define LumoraColorScale( color ) ( v_ColorScale * ( color ) )\n"
	"#define LumoraVertexUserData v_UserData\n"
	"#define LumoraSampler0 u_FillSampler0\n"
	"#define LumoraSampler1 u_FillSampler1\n"
	"#define LumoraTotalTime u_TotalTime\n"
	"#define LumoraDeltaTime u_DeltaTime\n"
	"#define LumoraTexelSize u_TexelSize\n"
	"#define LumoraContentScale u_ContentScale\n"
	"#define LumoraFragCoord vec4( gl_FragCoord.x, u_FragCoordY.x + u_FragCoordY.y * gl_FragCoord.y, gl_FragCoord.zw )\n"
	"\n"
	"P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord );\n"
	"\n"
	"void main()\n"
	"{\n"
	"#ifdef TEX_COORD_Z\n"
	"	P_COLOR vec4 result = FragmentKernel( v_TexCoord.xy / v_TexCoordZ );\n"
	"#else\n"
	"	P_COLOR vec4 result = FragmentKernel( v_TexCoord );\n"
	"#endif\n"
	"#if MASK_COUNT > 0\n"
	"	result *= texture2D( u_MaskSampler0, v_MaskUV0 ).r;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"	result *= texture2D( u_MaskSampler1, v_MaskUV1 ).r;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"	result *= texture2D( u_MaskSampler2, v_MaskUV2 ).r;\n"
	"#endif\n"
	"	gl_FragColor = result;\n"
	"}\n";

const char kKernelVertex[] =
	"P_POSITION vec2 VertexKernel( P_POSITION vec2 position )\n"
	"{\n"
	"	return position;\n"
	"}\n";

// Texels are premultiplied, and so is the vertex colour.
const char kKernelFragment[] =
	"P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )\n"
	"{\n"
	"	return LumoraColorScale( texture2D( u_FillSampler0, texCoord ) );\n"
	"}\n";

// The default kernel for vertices whose colour is opaque white: the multiply would change
// nothing, so it and the colour the fragments would interpolate are left out.
const char kKernelFragmentOpaqueWhite[] =
	"P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )\n"
	"{\n"
	"	return texture2D( u_FillSampler0, texCoord );\n"
	"}\n";

bool
IsIdentifierCharacter( char c )
{
	return ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || ( c >= '0' && c <= '9' ) || '_' == c;
}

// Appends a fragment kernel to the shell, its gl_FragCoord read as LumoraFragCoord. The
// screen's rows count up from its bottom while a texture (a snapshot, a canvas, a capture)
// holds its picture top row first, so gl_FragCoord.y runs the other way in a texture:
// LumoraFragCoord turns it over there (the renderer sets u_FragCoordY for each frame
// buffer), and an effect that works from the fragment's position (stripes, marching ants)
// draws the same picture on the screen and in a texture.
void
AppendKernel( std::string& source, const char* kernel )
{
	static const char kName[] = "gl_FragCoord";
	const size_t length = sizeof( kName ) - 1;
	for ( const char* p = kernel; *p; )
	{
		const char* found = strstr( p, kName );
		if ( ! found )
		{
			source += p;
			break;
		}
		source.append( p, (size_t)( found - p ) );
		const bool whole = ( found == kernel || ! IsIdentifierCharacter( found[-1] ) )
			&& ! IsIdentifierCharacter( found[length] );
		source += whole ? "LumoraFragCoord" : kName;
		p = found + length;
	}
}

struct Programs
{
	Program* plain;
	Program* textureDepth;
	Program* plainOpaqueWhite;
	Program* textureDepthOpaqueWhite;
};

// Programs per display (there is usually one display; tests may make several in turn).
std::map< const Display*, Programs >&
ProgramsByDisplay()
{
	// Never destroyed: an exit() during the run (os.exit) finds its entries still reachable.
	static auto* sPrograms = new std::map< const Display*, Programs >();
	return *sPrograms;
}

void
DeletePrograms( const Programs& programs )
{
	delete programs.plain;
	delete programs.textureDepth;
	delete programs.plainOpaqueWhite;
	delete programs.textureDepthOpaqueWhite;
}

} // namespace

const char*
DefaultShader::ShellVertexSource()
{
	return kShellVertex;
}

const char*
DefaultShader::ShellFragmentSource()
{
	return kShellFragment;
}

const char*
DefaultShader::KernelVertexSource()
{
	return kKernelVertex;
}

const char*
DefaultShader::KernelFragmentSource()
{
	return kKernelFragment;
}

Program*
DefaultShader::NewProgram( Rtt_Allocator* allocator, const ProgramHeader& header, bool textureDepth,
	const char* kernelVertex, const char* kernelFragment )
{
	Program* program = new Program( allocator );

	std::string vertex( kShellVertex );
	vertex += kernelVertex ? kernelVertex : kKernelVertex;
	std::string fragment( kShellFragment );
	AppendKernel( fragment, kernelFragment ? kernelFragment : kKernelFragment );
	program->SetVertexShaderSource( vertex.c_str() );
	program->SetFragmentShaderSource( fragment.c_str() );
	// Compiler messages count lines from the kernel's start.
	program->SetVertexShellNumLines( Program::CountLines( kShellVertex ) );
	program->SetFragmentShellNumLines( Program::CountLines( kShellFragment ) );

	std::string headerSource( Program::HeaderForLanguage( Program::kLanguageES, header ) );
	if ( textureDepth ) { headerSource += "#define TEX_COORD_Z 1\n"; }
	if ( ! headerSource.empty() ) { program->SetHeaderSource( headerSource.c_str() ); }
	return program;
}

void
DefaultShader::Install( Display& display )
{
	Programs programs = {
		NewProgram( display.GetAllocator(), display.GetProgramHeader(), false ),
		NewProgram( display.GetAllocator(), display.GetProgramHeader(), true ),
		NewProgram( display.GetAllocator(), display.GetProgramHeader(), false, nullptr, kKernelFragmentOpaqueWhite ),
		NewProgram( display.GetAllocator(), display.GetProgramHeader(), true, nullptr, kKernelFragmentOpaqueWhite ),
	};
	programs.plain->SetOpaqueWhiteVariant( programs.plainOpaqueWhite );
	programs.textureDepth->SetOpaqueWhiteVariant( programs.textureDepthOpaqueWhite );
	auto& all = ProgramsByDisplay();
	auto found = all.find( &display );
	if ( found != all.end() )
	{
		DeletePrograms( found->second );
		found->second = programs;
	}
	else
	{
		all.emplace( &display, programs );
	}
	ShaderFactory::Install( display );
	ShapeObject::SetProgramPreparer( &DefaultShader::Prepare );
}

void
DefaultShader::Uninstall( const Display& display )
{
	// Effect programs fall back on the default ones: they go first.
	ShaderFactory::Uninstall( display );
	auto& all = ProgramsByDisplay();
	auto found = all.find( &display );
	if ( found == all.end() ) { return; }
	DeletePrograms( found->second );
	all.erase( found );
	if ( all.empty() && ShapeObject::GetProgramPreparer() == &DefaultShader::Prepare )
	{
		ShapeObject::SetProgramPreparer( nullptr );
	}
}

Program*
DefaultShader::GetProgram( const Display& display, bool textureDepth )
{
	auto& all = ProgramsByDisplay();
	auto found = all.find( &display );
	if ( found == all.end() ) { return nullptr; }
	return textureDepth ? found->second.textureDepth : found->second.plain;
}

void
DefaultShader::Prepare( const Display& display, Paint& paint, RenderData& data, int w, int h, bool hasCornerOffsets )
{
	Shader* shader = dynamic_cast< Shader* >( paint.GetEffect() );
	const int version = hasCornerOffsets ? ShaderResource::kTextureDepthVersion : ShaderResource::kPlainVersion;
	Program* program = shader ? shader->GetProgram( version ) : nullptr;
	if ( shader ) { shader->DidPrepare( data, w, h, version ); }
	if ( ! program ) { program = GetProgram( display, hasCornerOffsets ); }
	if ( ! program ) { return; }
	// The verbose switch is a display default that the game may change at any time.
	program->SetCompilerVerbose( display.GetDefaults().IsShaderCompilerVerbose() );
	data.fProgram = program;
}

} // namespace Rtt
