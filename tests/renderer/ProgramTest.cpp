// Programs: precision headers, shell and kernel assembly, uniforms, and the GL program
// with its five versions, attribute bindings, shell transforms and extra uniforms.
#include "RenderTestSupport.h"
#include "TestShaders.h"

#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLProgram.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_ProgramFactory.h"
#include "renderer/Rtt_ProgramHeader.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_Uniform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;
using RenderTest::TestEffect;

// CPU side

TEST( ProgramHeaderTest, NamesAndPrecisions )
{
	// The names stand in the order of the type values, so the loop index doubles as the expected
	// result. Reordering the enum breaks this test.
	const char* const types[] = { "P_DEFAULT", "P_RANDOM", "P_POSITION", "P_NORMAL", "P_UV", "P_COLOR" };
	for ( int i = 0; i < 6; ++i )
	{
		EXPECT_EQ( i, ProgramHeader::TypeForString( types[i] ) );
	}
	EXPECT_EQ( -1, ProgramHeader::TypeForString( nullptr ) );
	EXPECT_EQ( -1, ProgramHeader::TypeForString( "P_OTHER" ) );
	EXPECT_EQ( 0, ProgramHeader::PrecisionForString( "lowp" ) );
	EXPECT_EQ( 1, ProgramHeader::PrecisionForString( "mediump" ) );
	EXPECT_EQ( 2, ProgramHeader::PrecisionForString( "highp" ) );
	EXPECT_EQ( -1, ProgramHeader::PrecisionForString( nullptr ) );
	// Matching is exact and case-sensitive, and it takes the GLSL keyword, so "High" is as unknown
	// as a null pointer. Both give -1, which the setters then ignore.
	EXPECT_EQ( -1, ProgramHeader::PrecisionForString( "High" ) );
	EXPECT_STREQ( "mediump", ProgramHeader::StringForPrecision( 1 ) );
	EXPECT_EQ( nullptr, ProgramHeader::StringForPrecision( 3 ) );
}

TEST( ProgramHeaderTest, HeaderTextPerLanguage )
{
	ProgramHeader header;
	char buffer[256];
	header.CopyHeaderSource( Program::kLanguageES, buffer, sizeof( buffer ) );
	EXPECT_STREQ( "\n#define P_DEFAULT\thighp\n#define P_RANDOM\thighp\n#define P_POSITION\tmediump\n"
		"#define P_NORMAL\tmediump\n#define P_UV\t\tmediump\n#define P_COLOR\tlowp\n\n", buffer );

	// The two-argument setter changes one type, the one-argument setter changes the whole set.
	// Either ignores a precision or type out of range, so the result of a failed name lookup can
	// be passed on without harm.
	header.SetPrecision( ProgramHeader::kColor, ProgramHeader::kHigh );
	header.SetPrecision( ProgramHeader::kUV, -1 ); // ignored
	header.SetPrecision( 9, ProgramHeader::kLow ); // ignored
	EXPECT_EQ( ProgramHeader::kHigh, header.GetPrecision( ProgramHeader::kColor ) );
	EXPECT_EQ( ProgramHeader::kMedium, header.GetPrecision( ProgramHeader::kUV ) );
	header.SetPrecision( -1 );
	EXPECT_EQ( ProgramHeader::kHigh, header.GetPrecision( ProgramHeader::kDefault ) );
	header.SetPrecision( ProgramHeader::kLow );
	for ( int type = 0; type < ProgramHeader::kNumTypes; ++type )
	{
		EXPECT_EQ( ProgramHeader::kLow, header.GetPrecision( ProgramHeader::Type( type ) ) );
	}

	// Desktop GLSL gets the precision keywords and the P_ names defined as empty, so kernels
	// written for ES compile there unchanged. The header was just set to low precision, yet the
	// text shows none of it, because precision has no effect in this form.
	const char desktop[] = "\n\n#define lowp\n#define mediump\n#define highp\n\n#define P_DEFAULT\n#define P_RANDOM\n"
		"#define P_POSITION\n#define P_NORMAL\n#define P_UV\n#define P_COLOR\n\n";
	EXPECT_EQ( std::string( "#version 110" ) + desktop, Program::HeaderForLanguage( Program::kLanguage110, header ) );
	EXPECT_EQ( std::string( "#version 450" ) + desktop, Program::HeaderForLanguage( Program::kLanguage450, header ) );

	// Ten bytes hold nine characters and the terminator, and "#version " is exactly nine long.
	// Callers with a short buffer get a cut but valid string.
	char small[10];
	header.CopyHeaderSource( Program::kLanguage110, small, sizeof( small ) );
	EXPECT_STREQ( "#version ", small ) << "cut to the buffer and terminated";
	header.CopyHeaderSource( Program::kLanguage110, nullptr, 10 ); // nothing happens
}

TEST( ProgramTest, SourcesAndLines )
{
	Program program( nullptr );
	EXPECT_EQ( CPUResource::kProgram, program.GetType() );
	EXPECT_EQ( nullptr, program.GetVertexShaderSource() );
	program.SetVertexShaderSource( "a\nb\n" );
	// Null leaves the earlier source in place, so a source can't be cleared this way; Deallocate
	// is what drops the sources.
	program.SetVertexShaderSource( nullptr ); // ignored
	EXPECT_STREQ( "a\nb\n", program.GetVertexShaderSource() );
	program.SetFragmentShaderSource( "f" );
	program.SetHeaderSource( "h" );
	EXPECT_STREQ( "f", program.GetFragmentShaderSource() );
	EXPECT_STREQ( "h", program.GetHeaderSource() );
	program.Deallocate();
	EXPECT_EQ( nullptr, program.GetFragmentShaderSource() );

	EXPECT_EQ( 0u, Program::CountLines( nullptr ) );
	// The count is the number of newline characters, not of visible lines, so text without a
	// newline counts as 0. The line numbers in compile error notes build on this, where a piece
	// without a newline adds no line.
	EXPECT_EQ( 0u, Program::CountLines( "no newline" ) );
	EXPECT_EQ( 3u, Program::CountLines( "\n\nx\n" ) );
}

TEST( ProgramFactoryTest, JoinsShellsAndKernels )
{
	ProgramFactory factory;
	EXPECT_FALSE( factory.IsInitialized() );
	EXPECT_TRUE( factory.Initialize( "VS;", "FS;" ) );
	// The first shells win. The second call reports false and changes nothing, as the joined
	// sources below still begin with the first pair.
	EXPECT_FALSE( factory.Initialize( "other", "other" ) );
	std::unique_ptr<Program> program( factory.Create( "vk", "fk" ) );
	EXPECT_STREQ( "VS;vk", program->GetVertexShaderSource() );
	EXPECT_STREQ( "FS;fk", program->GetFragmentShaderSource() );
	EXPECT_EQ( nullptr, program->GetAllocator() );
}

TEST( ProgramFactoryTest, ReadsShellsFromFiles )
{
	const std::string vertexPath = std::string( LUMORA_BINARY_DIR ) + "/program_factory_vertex.glsl";
	const std::string fragmentPath = std::string( LUMORA_BINARY_DIR ) + "/program_factory_fragment.glsl";
	// The files are written in binary mode so that the newline at the end of a shell stays a
	// single character on any platform and the later string comparison holds.
	for ( const auto& file : { std::make_pair( vertexPath, "vertex shell\n" ), std::make_pair( fragmentPath, "fragment shell\n" ) } )
	{
		FILE* f = fopen( file.first.c_str(), "wb" );
		ASSERT_NE( nullptr, f );
		fputs( file.second, f );
		fclose( f );
	}

	{
		RenderTest::LogCapture log;
		ProgramFactory factory;
		// The arguments alternate: vertex kernel, vertex shell path, fragment kernel, fragment
		// shell path. One unreadable shell is enough to fail the call. The factory then stays
		// uninitialised, so no half-read pair is kept.
		EXPECT_EQ( nullptr, factory.Create( "v", ( vertexPath + ".missing" ).c_str(), "f", fragmentPath.c_str() ) );
		EXPECT_TRUE( log.Contains( "could not read the shader shells" ) );
		EXPECT_FALSE( factory.IsInitialized() );
		EXPECT_EQ( nullptr, factory.Create( "v", nullptr, "f", nullptr ) );
	}

	ProgramFactory factory;
	std::unique_ptr<Program> program( factory.Create( "v", vertexPath.c_str(), "f", fragmentPath.c_str() ) );
	ASSERT_TRUE( program );
	EXPECT_STREQ( "vertex shell\nv", program->GetVertexShaderSource() );
	EXPECT_STREQ( "fragment shell\nf", program->GetFragmentShaderSource() );
	// Both files are deleted before the second Create, so its success proves that the shells came
	// from memory and not from disk.
	remove( vertexPath.c_str() );
	remove( fragmentPath.c_str() );
	// The shells stay once read.
	std::unique_ptr<Program> second( factory.Create( "w", vertexPath.c_str(), "g", fragmentPath.c_str() ) );
	ASSERT_TRUE( second );
	EXPECT_STREQ( "vertex shell\nw", second->GetVertexShaderSource() );
}

TEST( UniformTest, TypesSizesAndValues )
{
	const struct { const char* name; Uniform::DataType type; uint32_t bytes; uint32_t values; } cases[] =
	{
		{ "scalar", Uniform::kScalar, 4, 1 }, { "vec2", Uniform::kVec2, 8, 2 }, { "vec3", Uniform::kVec3, 12, 3 },
		{ "vec4", Uniform::kVec4, 16, 4 }, { "mat3", Uniform::kMat3, 36, 9 }, { "mat4", Uniform::kMat4, 64, 16 },
	};
	// The byte size is 4 times the number of values, for example 36 bytes for the 9 floats of a
	// mat3. New storage starts as zeros, so a uniform that was not set yet reads as 0.
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.type, Uniform::DataTypeForString( c.name ) );
		Uniform uniform( nullptr, c.type );
		EXPECT_EQ( c.bytes, uniform.GetSizeInBytes() ) << c.name;
		EXPECT_EQ( c.values, uniform.GetNumValues() ) << c.name;
		ASSERT_NE( nullptr, uniform.GetData() );
		for ( uint32_t i = 0; i < c.values; ++i )
		{
			EXPECT_EQ( 0.f, uniform.GetData()[i] );
		}
	}
	// An unknown name or null falls back to a scalar rather than an error value, so a misspelt
	// type can't be noticed from the result. Values outside the enum give a size and count of 0.
	EXPECT_EQ( Uniform::kScalar, Uniform::DataTypeForString( "mat2" ) );
	EXPECT_EQ( Uniform::kScalar, Uniform::DataTypeForString( nullptr ) );
	EXPECT_EQ( 0u, Uniform::GetSizeInBytes( Uniform::DataType( 6 ) ) );
	EXPECT_EQ( 0u, Uniform::GetNumValues( Uniform::DataType( -1 ) ) );

	Uniform vec2( nullptr, Uniform::kVec2 );
	vec2.SetValue( 1.f, 2.f, 3.f, 4.f ); // only what the storage holds
	float a, b, c, d;
	// The four variables are uninitialised, so GetValue has to write them all and fill in 0 where
	// the type has no component. SetValue dropped the 3 and 4, which would lie beyond the two
	// floats of a vec2.
	vec2.GetValue( a, b, c, d );
	EXPECT_EQ( 1.f, a );
	EXPECT_EQ( 2.f, b );
	EXPECT_EQ( 0.f, c );
	EXPECT_EQ( 0.f, d );

	Uniform mat3( nullptr, Uniform::kMat3 );
	const float identity[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
	mat3.SetValues( identity );
	EXPECT_EQ( 0, memcmp( identity, mat3.GetData(), sizeof( identity ) ) );

	// This constructor reserves no storage, which makes SetValue do nothing and GetValue return 0.
	// After Allocate the same calls work.
	Uniform bare( Uniform::kVec4 );
	EXPECT_EQ( nullptr, bare.GetData() );
	bare.SetValue( 5.f ); // no storage: nothing happens
	EXPECT_EQ( 0.f, bare.GetValue() );
	EXPECT_EQ( CPUResource::kUniform, bare.GetType() );
	bare.Allocate();
	bare.SetValue( 5.f );
	EXPECT_EQ( 5.f, bare.GetValue() );
}

// GL side

namespace
{

// The pieces each shader got, by shader name.
struct ShaderSources
{
	std::vector<std::pair<GLuint, std::vector<std::string>>> calls;

	// Searches from the newest call backwards, because one shader name can get its source again on
	// recompiling, and GL may reuse the name of a deleted shader. The pointer leads into calls and
	// is invalid once another source is recorded. Null means that the shader got no source.
	const std::vector<std::string>* For( GLuint shader ) const
	{
		for ( auto it = calls.rbegin(); it != calls.rend(); ++it )
		{
			if ( it->first == shader )
			{
				return &it->second;
			}
		}
		return nullptr;
	}
};
// The replacements below are plain function pointers in the GL table and get no context argument,
// so what they record has to live at file scope. SetUp resets these values for each test.
ShaderSources gSources;
int gCompiles = 0;
int gUniformLocationQueries = 0;

// Copies the pieces before passing the call on, because the caller's strings need not outlive it.
// Recording reads up to the terminator and ignores the lengths, so the pieces must be
// null-terminated.
void GL_APIENTRY RecordShaderSource( GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths )
{
	std::vector<std::string> pieces;
	for ( GLsizei i = 0; i < count; ++i )
	{
		pieces.push_back( strings[i] );
	}
	gSources.calls.emplace_back( shader, pieces );
	glShaderSource( shader, count, strings, lengths );
}

// Counts shaders, not programs: one version adds two, a vertex and a fragment shader.
void GL_APIENTRY CountCompile( GLuint shader )
{
	++gCompiles;
	glCompileShader( shader );
}

// Counts the lookups that go through the GL table. The tests call glGetUniformLocation directly
// for their expected values, which bypasses this counter.
GLint GL_APIENTRY CountUniformLocation( GLuint program, const GLchar* name )
{
	++gUniformLocationQueries;
	return glGetUniformLocation( program, name );
}

class GLProgramTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			REQUIRE_GL();
			gSources = ShaderSources();
			gCompiles = 0;
			gUniformLocationQueries = 0;
			// The table entries are replaced before the renderer exists, so its creation and setup
			// already run with the recording functions.
			GL().ShaderSource = &RecordShaderSource;
			GL().CompileShader = &CountCompile;
			GL().GetUniformLocation = &CountUniformLocation;
			fRenderer.reset( new GLRenderer( nullptr ) );
			fRenderer->Initialize();
		}

		// The programs go first, then one more Swap runs while the renderer is still there, and
		// after that the renderer is dropped. The null check covers a SetUp that ended before
		// creating it. Binding program 0 keeps a test's program from staying current.
		void TearDown() override
		{
			fPrograms.clear();
			if ( fRenderer )
			{
				fRenderer->Swap();
			}
			fRenderer.reset();
			GL().UseProgram( 0 );
		}

		// A program with its GL twin created (no version compiled yet).
		GLProgram* Make( Program* program, MProgramEffect* effect = nullptr )
		{
			// The fixture takes ownership at once, so tests may pass the result of MakeProgram
			// without keeping it. The effect must outlive its use by the program, since just a
			// pointer to it is set.
			fPrograms.emplace_back( program );
			program->SetShaderResource( effect );
			// QueueCreate merely queues the work; the Swap carries it out. Asking for the GPU
			// resource before that Swap would find no GL program.
			fRenderer->QueueCreate( program );
			fRenderer->Swap();
			return static_cast<GLProgram*>( program->GetGPUResource() );
		}

		// A version that was not compiled has program name 0 and counts as not linked. The status
		// starts at GL_FALSE, so a query that writes nothing can't pass for success.
		static bool Linked( const GLProgram::VersionData& data )
		{
			GLint status = GL_FALSE;
			glGetProgramiv( data.fProgram, GL_LINK_STATUS, &status );
			return data.fProgram != 0 && GL_TRUE == status;
		}

		// Members are destroyed in reverse order, so the guard, declared first, outlives the
		// renderer and the programs.
		RenderTest::GLTableGuard fGuard;
		std::unique_ptr<GLRenderer> fRenderer;
		std::vector<std::unique_ptr<Program>> fPrograms;
};

// Searching the joined text also finds words that begin in one piece and end in the next.
std::string Joined( const std::vector<std::string>& pieces )
{
	std::string all;
	for ( const std::string& piece : pieces )
	{
		all += piece;
	}
	return all;
}

} // anonymous namespace

// The wireframe version shares the mask count 0 with the plain one and differs in its fragment
// source. The versions are bound on one GL program, so a mix-up between their data would show as a
// wrong mask line or a wrong uniform location.
TEST_F( GLProgramTest, EveryVersionCompilesWithItsMaskCount )
{
	GLProgram* glProgram = Make( RenderTest::MakeProgram() );
	const struct { Program::Version version; const char* mask; } cases[] =
	{
		{ Program::kMaskCount0, "#define MASK_COUNT 0\n" },
		{ Program::kMaskCount1, "#define MASK_COUNT 1\n" },
		{ Program::kMaskCount2, "#define MASK_COUNT 2\n" },
		{ Program::kMaskCount3, "#define MASK_COUNT 3\n" },
		{ Program::kWireframe, "#define MASK_COUNT 0\n" },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( int( c.version ) );
		// Each version gets its own capture, so the check for an empty log also catches warnings
		// from a build that links.
		RenderTest::LogCapture log;
		glProgram->Bind( c.version );
		const GLProgram::VersionData& data = glProgram->GetVersionData( c.version );
		EXPECT_TRUE( Linked( data ) ) << log.Text();
		EXPECT_TRUE( log.Text().empty() ) << log.Text();
		GLint current = 0;
		glGetIntegerv( GL_CURRENT_PROGRAM, &current );
		EXPECT_EQ( GLint( data.fProgram ), current );

		const std::vector<std::string>* vertex = gSources.For( data.fVertexShader );
		const std::vector<std::string>* fragment = gSources.For( data.fFragmentShader );
		ASSERT_TRUE( vertex && fragment );
		// The five pieces are the header, the line for highp support, the mask count, the texture
		// coordinate switch and the source itself. Extension and instance pieces, where present,
		// go in before the source, which stays last.
		ASSERT_EQ( 5u, vertex->size() );
		ASSERT_EQ( 5u, fragment->size() );
		EXPECT_EQ( c.mask, ( *vertex )[2] );
		EXPECT_EQ( c.mask, ( *fragment )[2] );
		EXPECT_EQ( "#define FRAGMENT_SHADER_SUPPORTS_HIGHP 1\n", ( *fragment )[1] );
		EXPECT_EQ( "", ( *vertex )[3] );
		EXPECT_EQ( RenderTest::kVertexShell, ( *vertex )[4] );
		if ( Program::kWireframe == c.version )
		{
			// Wireframe keeps the vertex shell, so positions are computed as usual, but swaps the
			// fragment source for constant white.
			EXPECT_EQ( "void main(){gl_FragColor = vec4(1.0);}", ( *fragment )[4] );
		}
		else
		{
			EXPECT_EQ( RenderTest::kFragmentShell, ( *fragment )[4] );
		}

		// Built-in uniforms the version uses are found, those it does not use are not.
		EXPECT_NE( -1, glProgram->GetUniformLocation( 0, c.version ) );
		EXPECT_EQ( -1, glProgram->GetUniformLocation( 8, c.version ) ) << "the shell does not read gl_FragCoord";
		// Uniform 1 belongs to the masks, so it must be found in versions with one to three masks
		// and be missing in the plain and wireframe ones. Comparing two truth values covers both
		// directions in one line.
		EXPECT_EQ( c.version >= Program::kMaskCount1 && c.version <= Program::kMaskCount3,
			-1 != glProgram->GetUniformLocation( 1, c.version ) );
		EXPECT_EQ( -1, glProgram->GetUniformLocation( 4, c.version ) ) << "the shell does not use u_TotalTime";
	}

	// The samplers are set to their units.
	const GLProgram::VersionData& three = glProgram->GetVersionData( Program::kMaskCount3 );
	// The start value -1 is no valid unit, so a query that fails can't look right. glGetUniformiv
	// takes the program by name, so it doesn't matter that the loop left the wireframe version
	// bound.
	GLint unit = -1;
	glGetUniformiv( three.fProgram, glGetUniformLocation( three.fProgram, "u_MaskSampler2" ), &unit );
	EXPECT_EQ( 4, unit );
}

TEST_F( GLProgramTest, VersionsCompileOnceAndRecompileOnUpdate )
{
	Program* program = RenderTest::MakeProgram();
	GLProgram* glProgram = Make( program );
	EXPECT_EQ( 0, gCompiles ) << "nothing is compiled before the first bind";
	// Two versions with two shaders each make 4 compiles. The repeated bind of version 0 adds
	// none, as its program already exists.
	glProgram->Bind( Program::kMaskCount0 );
	glProgram->Bind( Program::kMaskCount0 );
	glProgram->Bind( Program::kMaskCount2 );
	EXPECT_EQ( 4, gCompiles );

	// The timestamp 77 stands for values already uploaded. Relinking gives the program fresh
	// uniforms, so the timestamp must return to 0, or later code would take old values for current
	// and skip the upload.
	glProgram->SetUniformTimestamp( 0, Program::kMaskCount0, 77 );
	// Invalidate is followed by a Swap, after which versions 0 and 2 have been built again: 4 more
	// compiles make 8. Version 1 was not bound before and keeps program name 0.
	program->Invalidate();
	fRenderer->Swap();
	EXPECT_EQ( 8, gCompiles ) << "both compiled versions, and only those";
	EXPECT_EQ( 0u, glProgram->GetUniformTimestamp( 0, Program::kMaskCount0 ) ) << "relinking resets the uniforms";
	EXPECT_TRUE( Linked( glProgram->GetVersionData( Program::kMaskCount2 ) ) );
	EXPECT_EQ( 0u, glProgram->GetVersionData( Program::kMaskCount1 ).fProgram );
}

TEST_F( GLProgramTest, ExtensionAttributesAreDeclaredAsFloatsAndBound )
{
	LumoraVertexAttribute attributes[] =
	{
		{ "a", 0, 1, 2, 0, 0 },     // two normalised bytes
		{ "count", 0, 0, 3, 0, 0 }, // three integer bytes: a float vector in GLSL ES 1.00
		{ "z", 1, 0, 1, 0, 0 },     // one float
	};
	LumoraVertexExtension extension = { 0, 0, 0, 3, attributes };
	TestEffect effect;
	effect.fList.reset( FormatExtensionList::Build( nullptr, &extension ) );
	ASSERT_TRUE( effect.fList );

	// Replacing zero characters inserts the statement in front of gl_Position. The shell must
	// contain that text after a tab, or replace throws. The statement reads all three attributes
	// because a linker may drop unused ones, and their locations would then be -1.
	const std::string vertex = std::string( RenderTest::kVertexShell ).replace(
		std::string( RenderTest::kVertexShell ).find( "	gl_Position" ), 0,
		"	v_ColorScale = vec4( LumoraA, LumoraCount.x + LumoraZ, 1.0 );\n" );
	GLProgram* glProgram = Make( RenderTest::MakeProgram( vertex.c_str() ), &effect );
	RenderTest::LogCapture log;
	glProgram->Bind( Program::kMaskCount0 );
	const GLProgram::VersionData& data = glProgram->GetVersionData( Program::kMaskCount0 );
	EXPECT_TRUE( Linked( data ) ) << log.Text();

	const std::vector<std::string>* pieces = gSources.For( data.fVertexShader );
	ASSERT_TRUE( pieces );
	ASSERT_EQ( 6u, pieces->size() ) << "no instance piece without instance data";
	// The attribute name gets the prefix a_, while the macro for kernels gets Lumora and a capital
	// first letter: "count" becomes a_count and LumoraCount. Kernels depend on the macro names.
	EXPECT_EQ( "attribute vec2 a_a;\nattribute vec3 a_count;\nattribute float a_z;\n\n"
		"#define LumoraA a_a\n#define LumoraCount a_count\n#define LumoraZ a_z\n", ( *pieces )[4] );
	EXPECT_EQ( std::string::npos, Joined( *pieces ).find( "ivec" ) );
	EXPECT_EQ( std::string::npos, Joined( *pieces ).find( "attribute int" ) );

	// The extension attributes follow the order of the list, starting at location 4, while the
	// built-in position stays at 0. The vertex setup has to use the same numbers.
	EXPECT_EQ( 4, glGetAttribLocation( data.fProgram, "a_a" ) );
	EXPECT_EQ( 5, glGetAttribLocation( data.fProgram, "a_count" ) );
	EXPECT_EQ( 6, glGetAttribLocation( data.fProgram, "a_z" ) );
	EXPECT_EQ( 0, glGetAttribLocation( data.fProgram, "a_Position" ) );
}

TEST_F( GLProgramTest, InstanceIndexPiece )
{
	LumoraVertexAttribute attributes[] = { { "offset", 1, 0, 2, 0, 0 } };
	LumoraVertexExtension extension = { 0, 0, 1, 1, attributes }; // the shader wants an instance index
	TestEffect effect;
	effect.fList.reset( FormatExtensionList::Build( nullptr, &extension ) );
	// The inserted line uses both the float and the integer form of the instance index, so linking
	// proves that the two macros fit their types.
	const std::string vertex = std::string( RenderTest::kVertexShell ).replace(
		std::string( RenderTest::kVertexShell ).find( "	gl_Position" ), 0,
		"	v_TexCoord = LumoraOffset * LumoraInstanceFloat + float( LumoraInstanceID );\n" );
	GLProgram* glProgram = Make( RenderTest::MakeProgram( vertex.c_str() ), &effect );
	RenderTest::LogCapture log;
	glProgram->Bind( Program::kMaskCount0 );
	const GLProgram::VersionData& data = glProgram->GetVersionData( Program::kMaskCount0 );
	EXPECT_TRUE( Linked( data ) ) << log.Text();

	const std::vector<std::string>* pieces = gSources.For( data.fVertexShader );
	ASSERT_TRUE( pieces );
	// The attribute piece and the instance piece come on top of the five basic ones, at positions
	// 4 and 5, with the shell source last.
	ASSERT_EQ( 7u, pieces->size() );
	const char* suffix = GLGeometry::InstanceIDSuffix();
	if ( suffix )
	{
		// The extension line belongs in the first piece, because GLSL wants #extension ahead of
		// the actual code. Without instancing support the macros turn into the constants 0 and 0.,
		// so the same kernel still compiles and sees instance 0.
		EXPECT_NE( std::string::npos, ( *pieces )[0].find( "#extension GL_EXT_draw_instanced : enable" ) );
		EXPECT_EQ( "\n#define LumoraInstanceID int(gl_InstanceIDEXT)\n\n#define LumoraInstanceFloat float(gl_InstanceIDEXT)\n\n",
			( *pieces )[5] );
	}
	else
	{
		EXPECT_EQ( "\n#define LumoraInstanceID 0\n\n#define LumoraInstanceFloat 0.\n\n", ( *pieces )[5] );
	}
}

TEST_F( GLProgramTest, CompileErrors )
{
	const char brokenFragment[] = "precision mediump float;\nvoid main() { gl_FragColor = undefinedThing; }\n";
	{
		RenderTest::LogCapture log;
		Program* program = RenderTest::MakeProgram( RenderTest::kVertexShell, brokenFragment );
		// Verbose output is set on this one program. The second program below leaves it alone and
		// gets the short hint instead.
		program->SetCompilerVerbose( true );
		// The shell is declared to be 1 line long, and that line is the 1 added to the note's line
		// number below.
		program->SetFragmentShellNumLines( 1 );
		GLProgram* glProgram = Make( program );
		glProgram->Bind( Program::kMaskCount0 );
		EXPECT_FALSE( Linked( glProgram->GetVersionData( Program::kMaskCount0 ) ) );
		EXPECT_TRUE( log.Contains( "ERROR: An error occurred in the fragment kernel.\n" ) ) << log.Text();
		// The vertex shader compiles, so the log must blame the fragment kernel alone.
		EXPECT_FALSE( log.Contains( "the vertex kernel" ) );
		EXPECT_TRUE( log.Contains( "undefinedThing" ) ) << "the compiler's message";
		// Header lines (the ES header has 8, the other pieces 2) plus the kernel's start.
		const uint32_t before = Program::CountLines( program->GetHeaderSource() ) + 2;
		EXPECT_TRUE( log.Contains( "\tNOTE: Kernel starts at line number (" + std::to_string( before + 1 ) +
			"), so subtract that from the line numbers above.\n" ) ) << log.Text();
	}
	{
		RenderTest::LogCapture log;
		GLProgram* glProgram = Make( RenderTest::MakeProgram( RenderTest::kVertexShell, brokenFragment ) );
		glProgram->Bind( Program::kMaskCount0 );
		// The whole log is compared, so without verbose mode neither the compiler's message nor a
		// second line may appear.
		EXPECT_EQ( "ERROR: A shader failed to compile. To see errors, add the following to the top of your main.lua:\n"
			"\tdisplay.setDefault( 'isShaderCompilerVerbose', true )\n", log.Text() );
	}
}

TEST_F( GLProgramTest, UsingTheTimeMarksTheEffect )
{
	Renderer::AddedUsesTime(); // clear what earlier tests left
	const std::string vertex = "uniform float u_TotalTime;\n" + std::string( RenderTest::kVertexShell ).replace(
		std::string( RenderTest::kVertexShell ).find( "	gl_Position" ), 0, "	v_ColorScale.a += u_TotalTime;\n" );
	TestEffect plain, timed;
	// The plain effect is tested first, while the flag is known to be clear. Its bind compiles a
	// shader without u_TotalTime, which must leave both the effect and the global flag alone.
	Make( RenderTest::MakeProgram(), &plain )->Bind( Program::kMaskCount0 );
	EXPECT_FALSE( plain.fUsesTime );
	EXPECT_FALSE( Renderer::AddedUsesTime() );

	GLProgram* glProgram = Make( RenderTest::MakeProgram( vertex.c_str() ), &timed );
	// The use of time is found out on the first bind, when the version is compiled and its
	// uniforms are looked up. Before that, the effect can't know it.
	glProgram->Bind( Program::kMaskCount0 );
	EXPECT_NE( -1, glProgram->GetUniformLocation( 4, Program::kMaskCount0 ) );
	EXPECT_TRUE( timed.fUsesTime );
	EXPECT_TRUE( Renderer::AddedUsesTime() );
	EXPECT_FALSE( Renderer::AddedUsesTime() ) << "answering clears the flag";
}

namespace
{

// Collects what the three callbacks see and also owns the replaced text. The compiler reads that
// text after BeginTransform has returned, so it can't live in local variables there.
struct TransformLog
{
	std::vector<std::string> stages;
	std::vector<std::vector<std::string>> hints;
	std::vector<std::string> details;
	int finishes = 0;
	int finalizes = 0;
	void* slot = nullptr;
	void* userData = nullptr;
	// Starts true and is only ever and-ed, so a single byte other than zero turns it false for
	// good.
	bool scratchZeroed = true;
	std::string replacedVertex;
	std::vector<const char*> replacement;
};
TransformLog gTransform;

// Runs once per shader stage and records its arguments. For the vertex stage it returns a new
// array with as many pieces as came in; for the fragment stage it returns null, which leaves the
// sources as they were.
const char** BeginTransform( LumoraShellTransformParams* params, void* workSpace, void* slot )
{
	gTransform.stages.push_back( params->stage );
	// There is one hint per source piece, so nsources is the length of both arrays.
	gTransform.hints.emplace_back( params->hints, params->hints + params->nsources );
	gTransform.userData = params->userData;
	gTransform.slot = slot;
	for ( unsigned i = 0; i < params->ndetails; ++i )
	{
		gTransform.details.push_back( std::string( params->details[i].name ) + "=" + params->details[i].value );
	}
	const unsigned char* bytes = static_cast<const unsigned char*>( workSpace );
	// The loop runs for the vertex stage, which comes first. The contents of the work space at the
	// later fragment stage are not checked.
	for ( int i = 0; i < 32 && 0 == strcmp( params->stage, "vertex" ); ++i )
	{
		gTransform.scratchZeroed = gTransform.scratchZeroed && 0 == bytes[i];
	}
	if ( 0 == strcmp( params->stage, "vertex" ) )
	{
		// Replace the last piece: the kernel gets one more statement.
		gTransform.replacement.assign( params->sources, params->sources + params->nsources );
		gTransform.replacedVertex = std::string( params->sources[params->nsources - 1] );
		gTransform.replacedVertex.replace( gTransform.replacedVertex.find( "	gl_Position" ), 0, "	v_TexCoord *= 2.0;\n" );
		// The pointer is taken after the text was edited, because inserting may move the string's
		// buffer. Changing replacedVertex later would leave the array pointing at old memory.
		gTransform.replacement.back() = gTransform.replacedVertex.c_str();
		return gTransform.replacement.data();
	}
	return nullptr;
}

void FinishTransform( void*, void* )
{
	++gTransform.finishes;
}

void FinalizeTransform( void* slot )
{
	// Overwrites the recorded slot with the one given here, so the test must save the earlier
	// value before it triggers this call.
	++gTransform.finalizes;
	gTransform.slot = slot;
}

} // anonymous namespace

TEST_F( GLProgramTest, ShellTransformRewritesThePieces )
{
	// The log is global and would otherwise still hold the stages and counts of an earlier run.
	gTransform = TransformLog();
	int userData = 0;
	LumoraShellTransform transform = { 48, 0, 32, &BeginTransform, &FinishTransform, &FinalizeTransform, &userData };
	TestEffect effect;
	// The effect keeps a pointer to the local transform, which must stay alive until the GL
	// program is released at the end of the test.
	effect.fShellTransform = &transform;
	effect.fDetails = { { "kind", "test" }, { "level", "2" } };

	Program* program = RenderTest::MakeProgram();
	GLProgram* glProgram = Make( program, &effect );
	glProgram->Bind( Program::kMaskCount1 );
	const GLProgram::VersionData& data = glProgram->GetVersionData( Program::kMaskCount1 );
	EXPECT_TRUE( Linked( data ) );

	EXPECT_EQ( ( std::vector<std::string>{ "vertex", "fragment" } ), gTransform.stages );
	ASSERT_EQ( 2u, gTransform.hints.size() );
	EXPECT_EQ( ( std::vector<std::string>{ "header", "highpSupport", "mask", "texCoordZ", "vertexSource" } ), gTransform.hints[0] );
	EXPECT_EQ( ( std::vector<std::string>{ "header", "highpSupport", "mask", "texCoordZ", "fragmentSource" } ), gTransform.hints[1] );
	// The two details appear twice because both stages get the full list.
	EXPECT_EQ( ( std::vector<std::string>{ "kind=test", "level=2", "kind=test", "level=2" } ), gTransform.details );
	EXPECT_EQ( &userData, gTransform.userData );
	EXPECT_TRUE( gTransform.scratchZeroed );
	// Finish runs once per stage, also after the fragment stage, where BeginTransform returned
	// null. It can therefore be relied on for cleaning up whatever Begin set up.
	EXPECT_EQ( 2, gTransform.finishes );

	const std::vector<std::string>* vertex = gSources.For( data.fVertexShader );
	ASSERT_TRUE( vertex );
	EXPECT_NE( std::string::npos, vertex->back().find( "v_TexCoord *= 2.0;" ) ) << "the replaced pieces were compiled";

	// Saved first, since releasing the GPU resource calls FinalizeTransform, which replaces
	// gTransform.slot. The finalize count is 1 for the program, not one per stage, and is reached
	// without a further Swap.
	void* slot = gTransform.slot;
	program->ReleaseGPUResource();
	EXPECT_EQ( 1, gTransform.finalizes );
	EXPECT_EQ( slot, gTransform.slot ) << "called with the program's slot";
}

TEST_F( GLProgramTest, ExtraUniformLookups )
{
	std::string fragmentWithUse = RenderTest::kFragmentShell;
	// The declarations go in front of the first uniform, and the next edit makes the shader use
	// them. A uniform without effect on the output may be removed on linking and would then not be
	// found.
	fragmentWithUse.replace( fragmentWithUse.find( "uniform" ), 0, "uniform vec3 u_Tint[2];\nuniform mat2 u_Turn;\n" );
	fragmentWithUse.replace( fragmentWithUse.find( "	gl_FragColor" ), 0,
		"	color.rgb += u_Tint[0] + u_Tint[1] + vec3( ( u_Turn * v_TexCoord ), 0.0 );\n" );
	GLProgram* glProgram = Make( RenderTest::MakeProgram( RenderTest::kVertexShell, fragmentWithUse.c_str() ) );
	glProgram->Bind( Program::kMaskCount0 );
	// Both versions are compiled up front, because the lookups ask GL about a linked program and
	// switch from version 0 to version 1 later on.
	glProgram->Bind( Program::kMaskCount1 );

	GLExtraUniforms extra;
	GLint count = 0;
	GLenum type = 0;
	{
		RenderTest::LogCapture log;
		// Without a preceding Set there is no program to ask, so Find returns -1 and logs the
		// reason instead of calling GL.
		EXPECT_EQ( -1, extra.Find( "u_Tint", count, type ) );
		EXPECT_TRUE( log.Contains( "Extra uniforms cache not yet initialized" ) );
	}

	// Set chooses the program and version for the lookups that follow. For the array u_Tint the
	// count is its length, 2; for a single uniform such as u_Turn it is 1.
	extra.Set( glProgram, Program::kMaskCount0 );
	const struct { const char* name; bool found; const char* warning; GLint count; GLenum type; } cases[] =
	{
		{ "u_Tint", true, nullptr, 2, GL_FLOAT_VEC3 },
		{ "u_Turn", true, nullptr, 1, GL_FLOAT_MAT2 },
		{ "u_Missing", false, "WARNING: uniform `u_Missing` not found in effect", 0, 0 },
		{ "u_ViewProjectionMatrix", false, "WARNING: `u_ViewProjectionMatrix` is a built-in uniform", 0, 0 },
		{ "u_MaskSampler0", false, "WARNING: uniform `u_MaskSampler0` not found in effect", 0, 0 }, // version 0 has no mask
	};
	for ( const auto& c : cases )
	{
		RenderTest::LogCapture log;
		// The output values are cleared before each case, so a result left from the previous name
		// can't satisfy the checks.
		count = 0;
		type = 0;
		const GLint location = extra.Find( c.name, count, type );
		EXPECT_EQ( c.found, -1 != location ) << c.name;
		if ( c.found )
		{
			EXPECT_EQ( glGetUniformLocation( glProgram->GetVersionData( Program::kMaskCount0 ).fProgram, c.name ), location );
			EXPECT_EQ( c.count, count ) << c.name;
			EXPECT_EQ( c.type, type ) << c.name;
		}
		else
		{
			EXPECT_TRUE( log.Contains( c.warning ) ) << c.name << ": " << log.Text();
		}
	}

	// A found name is answered from the cache, without asking GL again.
	gUniformLocationQueries = 0;
	// The counter stays at 0 while count and type are still delivered, so the cache entry must
	// hold them next to the location.
	EXPECT_NE( -1, extra.Find( "u_Tint", count, type ) );
	EXPECT_EQ( 0, gUniformLocationQueries );

	// A refused built-in is not cached: the warning comes again.
	{
		RenderTest::LogCapture log;
		// Refusing a built-in keeps effects from overwriting uniforms that the renderer sets
		// itself.
		EXPECT_EQ( -1, extra.Find( "u_ViewProjectionMatrix", count, type ) );
		EXPECT_EQ( 1u, log.Count( "is a built-in uniform" ) );
	}

	// A sampler has an unsupported type.
	extra.Set( glProgram, Program::kMaskCount1 );
	{
		RenderTest::LogCapture log;
		// Version 1 has a mask, so this sampler now exists, unlike in version 0. It is still
		// refused with -1, and the message tells this apart from a name that was not found.
		EXPECT_EQ( -1, extra.Find( "u_MaskSampler0", count, type ) );
		EXPECT_TRUE( log.Contains( "Location of uniform `u_MaskSampler0` found, but type unsupported" ) ) << log.Text();
	}
	// The cached entry learns the other version's location once.
	gUniformLocationQueries = 0;
	// Locations can differ between versions because each is a separately linked program. Just the
	// lookup inside Find passes through the counter, so the single query belongs to it and not to
	// the direct call for the expected value.
	EXPECT_EQ( glGetUniformLocation( glProgram->GetVersionData( Program::kMaskCount1 ).fProgram, "u_Tint" ),
		extra.Find( "u_Tint", count, type ) );
	EXPECT_EQ( 1, gUniformLocationQueries );
	// The array length is still reported, although only the location had to be asked for again.
	EXPECT_EQ( 2, count );
}
