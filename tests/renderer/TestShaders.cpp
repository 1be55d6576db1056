/*
 * Holds the GLSL text of a small effect and wraps a vertex and a fragment source in a
 * Rtt::Program. Neither shell defines MASK_COUNT, P_COLOR or P_UV, so text placed ahead of them
 * has to do it before they compile.
 */
#include "TestShaders.h"

#include "renderer/Rtt_ProgramHeader.h"

namespace RenderTest
{

// The mask blocks add up: MASK_COUNT 2 brings in masks 0 and 1 but not 2. Each mask coordinate
// comes from the position with a third component of 1.0, which lets the mat3 translate as well as
// scale.
const char kVertexShell[] =
	"attribute vec3 a_Position;\n"
	"attribute vec3 a_TexCoord;\n"
	"attribute vec4 a_ColorScale;\n"
	"attribute vec4 a_UserData;\n"
	"uniform mat4 u_ViewProjectionMatrix;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
	"#if MASK_COUNT > 0\n"
	"uniform mat3 u_MaskMatrix0;\n"
	"varying P_UV vec2 v_MaskUV0;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"uniform mat3 u_MaskMatrix1;\n"
	"varying P_UV vec2 v_MaskUV1;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"uniform mat3 u_MaskMatrix2;\n"
	"varying P_UV vec2 v_MaskUV2;\n"
	"#endif\n"
	"void main()\n"
	"{\n"
	"	v_ColorScale = a_ColorScale;\n"
	"	v_TexCoord = a_TexCoord.xy;\n"
	"#if MASK_COUNT > 0\n"
	"	v_MaskUV0 = ( u_MaskMatrix0 * vec3( a_Position.xy, 1.0 ) ).xy;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"	v_MaskUV1 = ( u_MaskMatrix1 * vec3( a_Position.xy, 1.0 ) ).xy;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"	v_MaskUV2 = ( u_MaskMatrix2 * vec3( a_Position.xy, 1.0 ) ).xy;\n"
	"#endif\n"
	"	gl_Position = u_ViewProjectionMatrix * vec4( a_Position.xy, 0.0, 1.0 );\n"
	"}\n";

// The varyings must match the vertex shell in name and type under the same MASK_COUNT tests. A
// mask's red value scales all four channels, so red 0.5 halves alpha too.
const char kFragmentShell[] =
	"precision mediump float;\n"
	"uniform P_COLOR vec4 u_UserData0;\n"
	"varying P_COLOR vec4 v_ColorScale;\n"
	"varying P_UV vec2 v_TexCoord;\n"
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
	"void main()\n"
	"{\n"
	"	vec4 color = v_ColorScale * u_UserData0;\n"
	"#if MASK_COUNT > 0\n"
	"	color *= texture2D( u_MaskSampler0, v_MaskUV0 ).r;\n"
	"#endif\n"
	"#if MASK_COUNT > 1\n"
	"	color *= texture2D( u_MaskSampler1, v_MaskUV1 ).r;\n"
	"#endif\n"
	"#if MASK_COUNT > 2\n"
	"	color *= texture2D( u_MaskSampler2, v_MaskUV2 ).r;\n"
	"#endif\n"
	"	gl_FragColor = color;\n"
	"}\n";

// The new program is returned and not kept here, so the caller has to release it.
Rtt::Program* MakeProgram( const char* vertexSource, const char* fragmentSource )
{
	Rtt::Program* program = new Rtt::Program( nullptr );
	Rtt::ProgramHeader header;
	program->SetHeaderSource( Rtt::Program::HeaderForLanguage( Rtt::Program::kLanguageES, header ) );
	program->SetVertexShaderSource( vertexSource );
	program->SetFragmentShaderSource( fragmentSource );
	return program;
}

} // namespace RenderTest
