// The built-in effect kernels: every chunk runs and returns the kernel table its name
// promises, with well-formed parameters and graphs; games cannot require the chunks; a
// loader whose chunk is missing fails in the protected call; and every single-pass kernel,
// put after the shell as the factory assembles it, compiles and links on the GL driver in
// every program version (with and without texture depth, 0 to 3 masks, with and without
// high-precision fragment shaders); without high precision, the kernels that need it draw
// their plain results.
#include "Display/Shader/Rtt_BuiltinKernels.h"
#include "Display/Shader/Rtt_DefaultShader.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_KernelChunkSource.h"
#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_ProgramHeader.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Rtt;

namespace
{

const ShaderResource::Category kCategories[] =
{
	ShaderResource::kFilter, ShaderResource::kComposite, ShaderResource::kGenerator,
};

struct LuaState
{
	LuaState() : L( luaL_newstate() ) { luaL_openlibs( L ); }
	~LuaState() { lua_close( L ); }
	lua_State* L;
};

// Runs the loader of category.name that InstallLoaders put into L's registry; leaves the
// kernel table (or the error message) on the stack and answers the status of the call.
int
RunLoader( lua_State* L, ShaderResource::Category category, const char* name )
{
	std::string key = std::string( "lumora.kernel." ) + ShaderResource::StringForCategory( category );
	lua_getfield( L, LUA_REGISTRYINDEX, key.c_str() );
	lua_getfield( L, -1, name );
	lua_remove( L, -2 );
	if ( ! lua_isfunction( L, -1 ) ) { return -1; }
	const int status = lua_pcall( L, 0, 2, 0 );
	if ( 0 == status ) { lua_pop( L, 1 ); }
	return status;
}

std::string
StringField( lua_State* L, int index, const char* key )
{
	lua_getfield( L, index, key );
	std::string result = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : "";
	lua_pop( L, 1 );
	return result;
}

bool
IsBuiltIn( const std::string& fullName )
{
	const size_t dot = fullName.find( '.' );
	if ( dot == std::string::npos ) { return false; }
	const ShaderResource::Category category = ShaderResource::CategoryForString( fullName.substr( 0, dot ).c_str() );
	const std::string name = fullName.substr( dot + 1 );
	for ( int i = 0; i < BuiltinKernels::Count( category ); i++ )
	{
		if ( name == BuiltinKernels::Name( category, i ) ) { return true; }
	}
	return false;
}

// Checks the parameter list under key of the kernel table at index; answers how many
// entries it has (0 when absent).
int
CheckParameters( lua_State* L, int kernel, const char* key, bool withType, const std::string& what )
{
	lua_getfield( L, kernel, key );
	if ( lua_isnil( L, -1 ) ) { lua_pop( L, 1 ); return 0; }
	EXPECT_TRUE( lua_istable( L, -1 ) ) << what << " " << key;
	const int list = lua_gettop( L );
	const int n = (int)lua_objlen( L, list );
	std::set< int > indices;
	for ( int i = 1; i <= n; i++ )
	{
		lua_rawgeti( L, list, i );
		const int entry = lua_gettop( L );
		SCOPED_TRACE( what + " " + key + " entry " + std::to_string( i ) );
		EXPECT_TRUE( lua_istable( L, entry ) );
		EXPECT_FALSE( StringField( L, entry, "name" ).empty() );
		lua_getfield( L, entry, "index" );
		const int index = (int)lua_tointeger( L, -1 );
		EXPECT_EQ( i - 1, index ) << "indices follow the declaration order";
		indices.insert( index );
		lua_getfield( L, entry, "default" );
		EXPECT_TRUE( lua_isnumber( L, -1 ) || lua_istable( L, -1 ) );
		lua_pop( L, 2 );
		if ( withType )
		{
			const std::string type = StringField( L, entry, "type" );
			EXPECT_TRUE( type == "scalar" || type == "vec2" || type == "vec3" || type == "vec4" || type == "mat4" ) << type;
		}
		lua_pop( L, 1 );
	}
	EXPECT_LE( n, 4 );
	EXPECT_EQ( (size_t)n, indices.size() );
	lua_pop( L, 1 );
	return n;
}

class KernelChunks : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			EmbeddedChunks::RegisterModules();
			BuiltinKernels::InstallLoaders( fLua.L );
		}

		LuaState fLua;
};

TEST_F( KernelChunks, EveryBuiltInRunsAndReturnsTheKernelItsNameNames )
{
	EXPECT_EQ( 51, BuiltinKernels::Count( ShaderResource::kFilter ) );
	EXPECT_EQ( 29, BuiltinKernels::Count( ShaderResource::kComposite ) );
	EXPECT_EQ( 9, BuiltinKernels::Count( ShaderResource::kGenerator ) );
	EXPECT_EQ( 0, BuiltinKernels::Count( ShaderResource::kDefault ) );
	EXPECT_EQ( nullptr, BuiltinKernels::Name( ShaderResource::kGenerator, 9 ) );
	EXPECT_EQ( nullptr, BuiltinKernels::Name( ShaderResource::kFilter, -1 ) );

	lua_State* L = fLua.L;
	int graphs = 0;
	for ( ShaderResource::Category category : kCategories )
	{
		for ( int i = 0; i < BuiltinKernels::Count( category ); i++ )
		{
			const char* name = BuiltinKernels::Name( category, i );
			const std::string what = std::string( ShaderResource::StringForCategory( category ) ) + "." + name;
			SCOPED_TRACE( what );
			const int top = lua_gettop( L );
			ASSERT_EQ( 0, RunLoader( L, category, name ) ) << lua_tostring( L, -1 );
			ASSERT_TRUE( lua_istable( L, -1 ) );
			const int kernel = lua_gettop( L );
			EXPECT_EQ( "glsl", StringField( L, kernel, "language" ) );
			EXPECT_EQ( ShaderResource::StringForCategory( category ), StringField( L, kernel, "category" ) );
			EXPECT_EQ( name, StringField( L, kernel, "name" ) );

			const int vertexCount = CheckParameters( L, kernel, "vertexData", false, what );
			const int uniformCount = CheckParameters( L, kernel, "uniformData", true, what );
			EXPECT_FALSE( vertexCount > 0 && uniformCount > 0 ) << "the two kinds exclude each other";
			if ( ShaderResource::kComposite == category && 0 == uniformCount && what != "composite.yuv420f" )
			{
				EXPECT_EQ( 1, vertexCount ) << "composites take their mix as vertex parameter alpha";
			}

			lua_getfield( L, kernel, "graph" );
			if ( lua_istable( L, -1 ) )
			{
				++graphs;
				const int graph = lua_gettop( L );
				EXPECT_TRUE( StringField( L, kernel, "vertex" ).empty() && StringField( L, kernel, "fragment" ).empty() );
				const std::string output = StringField( L, graph, "output" );
				lua_getfield( L, graph, "nodes" );
				ASSERT_TRUE( lua_istable( L, -1 ) );
				const int nodes = lua_gettop( L );
				lua_getfield( L, nodes, output.c_str() );
				EXPECT_TRUE( lua_istable( L, -1 ) ) << "the output names a node: " << output;
				lua_pop( L, 1 );
				lua_pushnil( L );
				while ( lua_next( L, nodes ) )
				{
					const int node = lua_gettop( L );
					EXPECT_TRUE( IsBuiltIn( StringField( L, node, "effect" ) ) ) << StringField( L, node, "effect" );
					for ( const char* input : { "input1", "input2" } )
					{
						const std::string from = StringField( L, node, input );
						if ( from.empty() || from == "paint1" || from == "paint2" ) { continue; }
						lua_getfield( L, nodes, from.c_str() );
						EXPECT_TRUE( lua_istable( L, -1 ) ) << "input " << from << " is a node";
						lua_pop( L, 1 );
					}
					lua_pop( L, 1 );
				}
			}
			else
			{
				// Which kernels bring their own vertex kernel, and the one without a fragment kernel.
				static const std::set< std::string > kWithVertex =
				{
					"filter.crosshatch", "filter.iris", "filter.linearWipe", "filter.opTile", "filter.pixelate",
					"filter.polkaDots", "filter.radialWipe", "filter.scatter", "filter.straighten", "filter.wobble",
					"filter.woodCut", "composite.normalMapWith1DirLight", "composite.normalMapWith1PointLight",
					"generator.linearGradient", "generator.marchingAnts", "generator.perlinNoise",
					"generator.radialGradient", "generator.stripes",
				};
				EXPECT_EQ( kWithVertex.count( what ) > 0, ! StringField( L, kernel, "vertex" ).empty() );
				EXPECT_EQ( what != "filter.wobble", ! StringField( L, kernel, "fragment" ).empty() );
			}
			lua_settop( L, top );
		}
	}
	EXPECT_EQ( 4, graphs );

	// Every embedded kernel chunk is one of the built-ins, and none can be required.
	int chunks = 0;
	for ( const EmbeddedChunkEntry* e = kKernelChunkTable; e->name; ++e )
	{
		++chunks;
		EXPECT_EQ( nullptr, EmbeddedChunks::Find( e->name ) ) << e->name;
	}
	EXPECT_EQ( 89, chunks );
}

TEST_F( KernelChunks, TimeTransformsAndFlagsAreThoseOfTheirEffects )
{
	struct Case
	{
		ShaderResource::Category category;
		const char* name;
		double range; // 0: no time transform
	};
	const Case cases[] =
	{
		{ ShaderResource::kFilter, "wobble", 2.0 / 3.0 * std::acos( -1.0 ) },
		{ ShaderResource::kGenerator, "marchingAnts", 0.75 },
		{ ShaderResource::kGenerator, "random", 1.0 },
		{ ShaderResource::kFilter, "blur", 0.0 },
		{ ShaderResource::kGenerator, "stripes", 0.0 },
	};
	lua_State* L = fLua.L;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		ASSERT_EQ( 0, RunLoader( L, c.category, c.name ) );
		lua_getfield( L, -1, "timeTransform" );
		if ( c.range > 0.0 )
		{
			ASSERT_TRUE( lua_istable( L, -1 ) );
			EXPECT_EQ( "modulo", StringField( L, -1, "func" ) );
			lua_getfield( L, -1, "range" );
			EXPECT_NEAR( c.range, lua_tonumber( L, -1 ), 1e-9 );
			lua_pop( L, 1 );
		}
		else
		{
			EXPECT_TRUE( lua_isnil( L, -1 ) );
		}
		lua_pop( L, 2 );
	}

	ASSERT_EQ( 0, RunLoader( L, ShaderResource::kFilter, "levels" ) );
	lua_getfield( L, -1, "vertexData" );
	const double expected[] = { 215.0 / 255.0, 144.0 / 255.0, 1.06 };
	for ( int i = 0; i < 3; i++ )
	{
		lua_rawgeti( L, -1, i + 1 );
		lua_getfield( L, -1, "default" );
		EXPECT_NEAR( expected[i], lua_tonumber( L, -1 ), 1e-9 );
		lua_pop( L, 2 );
	}
	lua_pop( L, 2 );
}

// A loader whose chunk cannot be had fails in the protected call (the factory then builds
// no effect); the loaders of the others are not affected.
TEST_F( KernelChunks, ALoaderWithoutItsChunkFails )
{
	lua_State* L = fLua.L;
	const KernelChunkSource::Loader real = KernelChunkSource::Get();
	KernelChunkSource::Set( []( lua_State* S, const char* name ) -> int
	{
		if ( 0 == strcmp( name, "kernel_filter_blur_gl" ) )
		{
			lua_pushstring( S, "no such chunk" );
			return LUA_ERRSYNTAX;
		}
		return EmbeddedChunks::LoadKernel( S, name );
	} );
	EXPECT_NE( 0, RunLoader( L, ShaderResource::kFilter, "blur" ) );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, -1 ), "no such chunk" ) ) << lua_tostring( L, -1 );
	lua_pop( L, 1 );
	EXPECT_EQ( 0, RunLoader( L, ShaderResource::kFilter, "invert" ) );
	lua_pop( L, 1 );

	KernelChunkSource::Set( nullptr );
	EXPECT_NE( 0, RunLoader( L, ShaderResource::kFilter, "invert" ) );
	lua_pop( L, 1 );
	KernelChunkSource::Set( real );

	char buffer[16];
	EXPECT_FALSE( BuiltinKernels::ChunkName( ShaderResource::kFilter, "blurLinearHorizontal", buffer, sizeof( buffer ) ) );
	char name[64];
	ASSERT_TRUE( BuiltinKernels::ChunkName( ShaderResource::kComposite, "add", name, sizeof( name ) ) );
	EXPECT_STREQ( "kernel_composite_add_gl", name );
}

// The compiler's log of a shader or program, or "" when it compiled (linked).
std::string
Compile( GLuint shader, const std::vector< const char* >& pieces )
{
	glShaderSource( shader, (GLsizei)pieces.size(), pieces.data(), nullptr );
	glCompileShader( shader );
	GLint ok = GL_FALSE;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &ok );
	if ( ok ) { return ""; }
	char log[4096] = { 0 };
	glGetShaderInfoLog( shader, sizeof( log ), nullptr, log );
	return std::string( "compile: " ) + log;
}

// Compiles and links the program's sources with the pieces the GL program puts ahead of
// them; answers the GL program (0 after a failure) and appends the compiler's log to log.
GLuint
Link( const Program& program, int highp, int masks, std::string& log )
{
	const std::string highpLine = "#define FRAGMENT_SHADER_SUPPORTS_HIGHP " + std::to_string( highp ) + "\n";
	const std::string maskLine = "#define MASK_COUNT " + std::to_string( masks ) + "\n";
	const char* head = program.GetHeaderSource() ? program.GetHeaderSource() : "";
	GLuint vs = glCreateShader( GL_VERTEX_SHADER );
	GLuint fs = glCreateShader( GL_FRAGMENT_SHADER );
	log += Compile( vs, { head, highpLine.c_str(), maskLine.c_str(), program.GetVertexShaderSource() } );
	log += Compile( fs, { head, highpLine.c_str(), maskLine.c_str(), program.GetFragmentShaderSource() } );
	GLuint p = glCreateProgram();
	glAttachShader( p, vs );
	glAttachShader( p, fs );
	glDeleteShader( vs ); // freed with the program
	glDeleteShader( fs );
	glBindAttribLocation( p, 0, "a_Position" );
	glBindAttribLocation( p, 1, "a_TexCoord" );
	glBindAttribLocation( p, 2, "a_ColorScale" );
	glBindAttribLocation( p, 3, "a_UserData" );
	glLinkProgram( p );
	GLint linked = GL_FALSE;
	glGetProgramiv( p, GL_LINK_STATUS, &linked );
	if ( ! linked )
	{
		char text[4096] = { 0 };
		glGetProgramInfoLog( p, sizeof( text ), nullptr, text );
		log += std::string( "link: " ) + text;
		glDeleteProgram( p );
		return 0;
	}
	return p;
}

TEST( KernelPrograms, EveryKernelCompilesAndLinksInEveryProgramVersion )
{
	HostGLContext context;
	if ( ! context.Create( 16, 16 ) ) { GTEST_SKIP() << context.GetErrorMessage(); }
	EmbeddedChunks::RegisterModules();
	LuaState lua;
	lua_State* L = lua.L;
	BuiltinKernels::InstallLoaders( L );
	const ProgramHeader header;

	int programs = 0;
	for ( ShaderResource::Category category : kCategories )
	{
		for ( int i = 0; i < BuiltinKernels::Count( category ); i++ )
		{
			const char* name = BuiltinKernels::Name( category, i );
			ASSERT_EQ( 0, RunLoader( L, category, name ) ) << name;
			lua_getfield( L, -1, "vertex" );
			lua_getfield( L, -2, "fragment" );
			const char* vertex = lua_tostring( L, -2 );
			const char* fragment = lua_tostring( L, -1 );
			if ( ! vertex && ! fragment ) { lua_pop( L, 3 ); continue; } // a graph

			for ( bool textureDepth : { false, true } )
			{
				std::unique_ptr< Program > program( DefaultShader::NewProgram( nullptr, header, textureDepth, vertex, fragment ) );
				for ( int highp = 0; highp <= 1; highp++ )
				{
					for ( int masks = 0; masks <= 3; masks++ )
					{
						const std::string what = std::string( ShaderResource::StringForCategory( category ) ) + "." + name
							+ ( textureDepth ? " texture depth" : "" ) + " highp " + std::to_string( highp )
							+ " masks " + std::to_string( masks );
						std::string log;
						glDeleteProgram( Link( *program, highp, masks, log ) );
						EXPECT_EQ( "", log ) << what;
						++programs;
					}
				}
			}
			lua_pop( L, 3 );
		}
	}
	EXPECT_EQ( 85 * 16, programs );
}

// Without high-precision fragment shaders, dissolve, hue and scatter draw the texture times
// the vertex colour, and random, lenticularHalo and sunbeams draw transparent black.
struct FallbackCase
{
	ShaderResource::Category category;
	const char* name;
	float userData[4];
	const char* withoutHighp; // "r,g,b" at the centre
	const char* withHighp; // or null when it is not compared
};

const FallbackCase kFallbackCases[] =
{
	{ ShaderResource::kFilter, "dissolve", { 0, 0, 0, 0 }, "200,100,50", "0,0,255" },
	{ ShaderResource::kFilter, "hue", { 180, 0, 0, 0 }, "200,100,50", "50,150,200" },
	{ ShaderResource::kFilter, "scatter", { 1, 0, 0, 0 }, "200,100,50", "200,100,50" },
	{ ShaderResource::kGenerator, "random", { 0, 0, 0, 0 }, "0,0,0", nullptr },
	{ ShaderResource::kGenerator, "lenticularHalo", { 0.2f, 0.5f, 1, 0 }, "0,0,0", nullptr },
	{ ShaderResource::kGenerator, "sunbeams", { 0.5f, 0.5f, 1, 0 }, "0,0,0", nullptr },
};

// Draws each case's kernel without and with high precision over a 16 x 16 frame cleared to
// blue (which shows where a kernel discards), with a one-texel texture of (200, 100, 50);
// answers "r,g,b" of the centre pixel per draw, one line each, or "skip: why" / "error: why".
std::string
DrawFallbackCases()
{
	HostGLContext context;
	if ( ! context.Create( 16, 16 ) ) { return "skip: " + context.GetErrorMessage(); }
	EmbeddedChunks::RegisterModules();
	LuaState lua;
	lua_State* L = lua.L;
	BuiltinKernels::InstallLoaders( L );
	const ProgramHeader header;

	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	const unsigned char texel[4] = { 200, 100, 50, 255 };
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
	// Positions (x, y) then texture coordinates (u, v, depth) of a strip over the frame.
	const GLfloat vertices[] = { -1, -1, 1, -1, -1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1 };
	GLuint buffer = 0;
	glGenBuffers( 1, &buffer );
	glBindBuffer( GL_ARRAY_BUFFER, buffer );
	glBufferData( GL_ARRAY_BUFFER, sizeof( vertices ), vertices, GL_STATIC_DRAW );
	const GLfloat identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

	std::string result;
	for ( const FallbackCase& c : kFallbackCases )
	{
		if ( 0 != RunLoader( L, c.category, c.name ) ) { return std::string( "error: no kernel " ) + c.name; }
		lua_getfield( L, -1, "vertex" );
		lua_getfield( L, -2, "fragment" );
		std::unique_ptr< Program > program( DefaultShader::NewProgram( nullptr, header, false, lua_tostring( L, -2 ), lua_tostring( L, -1 ) ) );
		lua_pop( L, 3 );
		for ( int highp = 0; highp <= 1; highp++ )
		{
			std::string log;
			GLuint p = Link( *program, highp, 0, log );
			if ( ! p || ! log.empty() ) { return std::string( "error: " ) + c.name + " " + log; }
			glUseProgram( p );
			glUniformMatrix4fv( glGetUniformLocation( p, "u_ViewProjectionMatrix" ), 1, GL_FALSE, identity );
			glUniform1i( glGetUniformLocation( p, "u_FillSampler0" ), 0 );

			glViewport( 0, 0, 16, 16 );
			glClearColor( 0, 0, 1, 1 );
			glClear( GL_COLOR_BUFFER_BIT );
			glEnableVertexAttribArray( 0 );
			glVertexAttribPointer( 0, 2, GL_FLOAT, GL_FALSE, 0, nullptr );
			glEnableVertexAttribArray( 1 );
			glVertexAttribPointer( 1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast< const void* >( 8 * sizeof( GLfloat ) ) );
			glDisableVertexAttribArray( 2 );
			glVertexAttrib4f( 2, 1, 1, 1, 1 );
			glDisableVertexAttribArray( 3 );
			glVertexAttrib4f( 3, c.userData[0], c.userData[1], c.userData[2], c.userData[3] );
			glDrawArrays( GL_TRIANGLE_STRIP, 0, 4 );

			unsigned char pixel[4] = { 0, 0, 0, 0 };
			glReadPixels( 8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel );
			result += std::to_string( pixel[0] ) + "," + std::to_string( pixel[1] ) + "," + std::to_string( pixel[2] ) + "\n";
			glUseProgram( 0 );
			glDeleteProgram( p );
		}
	}
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
	glDeleteBuffers( 1, &buffer );
	glDeleteTextures( 1, &texture );
	return result;
}

// The draws run in a child process: the software driver's compiled fragment code keeps
// allocations that the leak checker reports with no frame in any library.
TEST( KernelPrograms, KernelsNeedingHighPrecisionFallBackWithoutIt )
{
	int fds[2];
	ASSERT_EQ( 0, pipe( fds ) );
	const pid_t pid = fork();
	ASSERT_GE( pid, 0 );
	if ( 0 == pid )
	{
		close( fds[0] );
		const std::string text = DrawFallbackCases();
		size_t written = 0;
		while ( written < text.size() )
		{
			const ssize_t n = write( fds[1], text.data() + written, text.size() - written );
			if ( n <= 0 ) { break; }
			written += (size_t)n;
		}
		_exit( 0 );
	}
	close( fds[1] );
	std::string text;
	char chunk[256];
	ssize_t n = 0;
	while ( ( n = read( fds[0], chunk, sizeof( chunk ) ) ) > 0 ) { text.append( chunk, (size_t)n ); }
	close( fds[0] );
	int status = 0;
	ASSERT_EQ( pid, waitpid( pid, &status, 0 ) );
	ASSERT_TRUE( WIFEXITED( status ) && 0 == WEXITSTATUS( status ) ) << text;
	if ( 0 == text.compare( 0, 6, "skip: " ) ) { GTEST_SKIP() << text; }
	ASSERT_NE( 0, text.compare( 0, 7, "error: " ) ) << text;

	std::istringstream lines( text );
	for ( const FallbackCase& c : kFallbackCases )
	{
		SCOPED_TRACE( c.name );
		std::string without, with;
		ASSERT_TRUE( std::getline( lines, without ) && std::getline( lines, with ) ) << text;
		EXPECT_EQ( c.withoutHighp, without );
		if ( c.withHighp )
		{
			EXPECT_EQ( c.withHighp, with );
		}
		else
		{
			EXPECT_NE( c.withoutHighp, with ) << "draws something with high precision";
		}
	}
}

} // namespace
