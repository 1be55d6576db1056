/*
 * Builds and runs the GL side of a shader program, one linked GL program per version. Bind creates
 * a version on first use: CreateVersion makes the shaders, CompileVersion fixes attribute
 * locations, asks UpdateShaderSource to assemble the source pieces, links, and then reads the
 * uniform locations that the getters hand out. Update sends already built versions through
 * CompileVersion again, and Destroy releases them together with the shell transform's slot and the
 * uniform cache. GLExtraUniforms works on top of a bound program, finding an effect's own uniforms
 * by name and keeping the results in the cache that the program owns.
 */
#include "renderer/Rtt_GLProgram.h"

#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_GLEntryPoints.h"
#include "renderer/Rtt_GLGeometry.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_RenderLog.h"
#include "renderer/Rtt_Renderer.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Rtt
{

namespace
{

// The position in this table is the slot number used for fUniformLocations and fTimestamps, so the
// order must not change on its own: kTotalTimeSlot and kDeltaTimeSlot below refer to entries 4 and
// 5 by number.
const char* const kSlotNames[GLProgram::kNumUniformSlots] =
{
	"u_ViewProjectionMatrix",
	"u_MaskMatrix0",
	"u_MaskMatrix1",
	"u_MaskMatrix2",
	"u_TotalTime",
	"u_DeltaTime",
	"u_TexelSize",
	"u_ContentScale",
	"u_FragCoordY",
	"u_UserData0",
	"u_UserData1",
	"u_UserData2",
	"u_UserData3"
};

// The position is the texture unit: CompileVersion sets u_FillSampler0 to unit 0 and so on up to
// u_MaskSampler2 at unit 4.
const char* const kSamplerNames[] =
{
	"u_FillSampler0", "u_FillSampler1", "u_MaskSampler0", "u_MaskSampler1", "u_MaskSampler2"
};

const char kWireframeFragmentSource[] = "void main(){gl_FragColor = vec4(1.0);}";

const uint32_t kTotalTimeSlot = 4;
const uint32_t kDeltaTimeSlot = 5;

// Declared separately because GCC does not accept the attribute on a function definition. With it,
// the compiler checks the arguments against the format string.
std::string Format( const char* format, ... )
#if defined( __GNUC__ )
	__attribute__(( format( printf, 1, 2 ) ))
#endif
	;

// Formats into a stack buffer first and goes to the heap only when the text does not fit.
// vsnprintf returns the full length without the terminator, so a result of 511 still fits in the
// buffer while 512 takes the second pass. A formatting error gives an empty string.
std::string Format( const char* format, ... )
{
	char buffer[512];
	va_list args;
	va_start( args, format );
	int n = vsnprintf( buffer, sizeof( buffer ), format, args );
	va_end( args );
	if ( n < 0 )
	{
		return std::string();
	}
	if ( size_t( n ) < sizeof( buffer ) )
	{
		return std::string( buffer, size_t( n ) );
	}
	// The extra byte is for the terminator that vsnprintf writes; the resize below drops it again.
	std::string big( size_t( n ) + 1, '\0' );
	// The first vsnprintf used up the argument list, so it has to be started anew for the second
	// pass.
	va_start( args, format );
	vsnprintf( &big[0], big.size(), format, args );
	va_end( args );
	big.resize( size_t( n ) );
	return big;
}

// The list's names in attribute order (the list itself is shared and stays untouched).
std::vector<std::pair<uint32_t, std::string>> NamesByAttribute( const FormatExtensionList* list )
{
	// Each pair holds the attribute index and the name. The list is walked by position until it
	// returns null, then sorted by index, so the generated declarations follow attribute order
	// whatever order the names were stored in. A null list gives an empty result.
	std::vector<std::pair<uint32_t, std::string>> names;
	if ( list )
	{
		uint32_t index = 0;
		for ( uint32_t position = 0; const char* name = list->FindNameByAttribute( position, &index ); ++position )
		{
			names.emplace_back( index, name );
		}
		std::sort( names.begin(), names.end(),
			[]( const std::pair<uint32_t, std::string>& a, const std::pair<uint32_t, std::string>& b )
			{ return a.first < b.first; } );
	}
	return names;
}

// Writes the GLSL declarations for the extension attributes, then a macro for each name. A
// three-component attribute called offset becomes "attribute vec3 a_offset;" and "#define
// LumoraOffset a_offset", so a kernel can use the Lumora spelling.
std::string ExtensionAttributesPiece( const FormatExtensionList* list )
{
	std::string piece;
	const auto names = NamesByAttribute( list );
	for ( const auto& entry : names )
	{
		// A name whose index lies beyond the attribute array has no component count to read, so it
		// gets no declaration.
		if ( entry.first >= list->GetAttributeCount() )
		{
			continue;
		}
		const FormatExtensionList::Attribute& attribute = list->GetAttributes()[entry.first];
		const uint32_t components = attribute.GetComponentCount();
		// GLSL ES 1.00 has no integer attributes: byte data reaches the shader as floats.
		if ( components >= 2 )
		{
			piece += Format( "attribute vec%u a_%s;\n", components, entry.second.c_str() );
		}
		else
		{
			piece += Format( "attribute float a_%s;\n", entry.second.c_str() );
		}
	}
	piece += "\n";
	for ( const auto& entry : names )
	{
		const std::string& name = entry.second;
		// The macro below takes the first character apart from the rest, which needs at least one
		// character.
		if ( name.empty() )
		{
			continue;
		}
		piece += Format( "#define Lumora%c%s a_%s\n", toupper( (unsigned char)name[0] ), name.c_str() + 1, name.c_str() );
	}
	return piece;
}

// " of the effect 'filter.custom.wave'" for an effect that has a name, else nothing.
std::string OfEffect( const MProgramEffect* effect )
{
	const char* name = effect ? effect->GetEffectName() : nullptr;
	return name ? Format( " of the effect '%s'", name ) : std::string();
}

// Prints the driver's log followed by the line where the kernel starts, because the driver counts
// lines over all pieces joined together. The buffer has at least one byte even when the driver
// reports no log, so taking the address of its first element stays valid.
void LogCompileError( GLuint shader, const char* stage, uint32_t kernelStart, const std::string& ofEffect )
{
	GLEntryPoints& gl = GL();
	GLint length = 0;
	gl.GetShaderiv( shader, GL_INFO_LOG_LENGTH, &length );
	std::string info( size_t( std::max( length, 1 ) ), '\0' );
	gl.GetShaderInfoLog( shader, GLsizei( info.size() ), nullptr, &info[0] );
	RenderLogPrintf( "ERROR: An error occurred in the %s kernel%s.\n", stage, ofEffect.c_str() );
	RenderLogPrintf( "%s", info.c_str() );
	RenderLogPrintf( "\tNOTE: Kernel starts at line number (%d), so subtract that from the line numbers above.\n",
		int( kernelStart ) );
}

bool Compiled( GLuint shader )
{
	GLint status = GL_FALSE;
	GL().GetShaderiv( shader, GL_COMPILE_STATUS, &status );
	return GL_FALSE != status;
}

} // anonymous namespace

const char* GLProgram::UniformNameForSlot( uint32_t slot )
{
	return slot < kNumUniformSlots ? kSlotNames[slot] : nullptr;
}

GLProgram::GLProgram()
:	fProgram( nullptr ),
	fShellTransformSlot( nullptr ),
	fUniformsCache( nullptr )
{
	for ( VersionData& data : fData )
	{
		ResetVersion( data );
	}
}

// Only the uniform cache is freed here. The GL objects are deleted in Destroy, which makes GL
// calls and so needs a current context.
GLProgram::~GLProgram()
{
	delete fUniformsCache;
}

// A zero fProgram is what marks a version as not built, for Bind, Update and Destroy alike.
// Location -1 is GL's own value for an absent uniform.
void GLProgram::ResetVersion( VersionData& data )
{
	data.fProgram = 0;
	data.fVertexShader = 0;
	data.fFragmentShader = 0;
	for ( uint32_t i = 0; i < kNumUniformSlots; ++i )
	{
		data.fUniformLocations[i] = -1;
		data.fTimestamps[i] = 0;
	}
	data.fHeaderNumLines = 0;
}

// Makes no GL objects; those wait for the first Bind of each version. The transform's finalize
// function is kept now so that Destroy can call it without going back to the effect.
void GLProgram::Create( CPUResource* resource )
{
	fProgram = static_cast<Program*>( resource );
	const MProgramEffect* effect = fProgram->GetShaderResource();
	const LumoraShellTransform* transform = effect ? effect->GetShellTransform() : nullptr;
	if ( transform && transform->finalize )
	{
		fShellTransformSlot = transform->finalize;
	}
}

// Versions that were never bound are left alone and will compile from the new program when Bind
// first needs them. The rebuilt ones keep their GL names, since only the sources are replaced and
// linked again.
void GLProgram::Update( CPUResource* resource )
{
	fProgram = static_cast<Program*>( resource );
	for ( int version = 0; version < Program::kNumVersions; ++version )
	{
		if ( fData[version].fProgram )
		{
			CompileVersion( Program::Version( version ), fData[version], true );
		}
	}
}

void GLProgram::Destroy()
{
	GLEntryPoints& gl = GL();
	for ( VersionData& data : fData )
	{
		if ( data.fProgram )
		{
			// A shader still attached to a program is only flagged for deletion, and goes away
			// when the program below is deleted.
			gl.DeleteShader( data.fVertexShader );
			gl.DeleteShader( data.fFragmentShader );
			gl.DeleteProgram( data.fProgram );
			ResetVersion( data );
		}
	}
	if ( fShellTransformSlot )
	{
		// The function is copied out first because it receives the address of the very slot it was
		// stored in and may write to it during the call.
		LumoraShellTransformFinalize finalize = fShellTransformSlot;
		finalize( &fShellTransformSlot );
		fShellTransformSlot = nullptr;
	}
	delete fUniformsCache;
	fUniformsCache = nullptr;
}

void GLProgram::Bind( Program::Version version )
{
	if ( version < 0 || version >= Program::kNumVersions || ! fProgram )
	{
		return;
	}
	VersionData& data = fData[version];
	if ( ! data.fProgram )
	{
		CreateVersion( version, data );
		// This can only be asked after linking. The linker drops uniforms the shader does not use,
		// so a location other than -1 means that this version really depends on time.
		if ( -1 != data.fUniformLocations[kTotalTimeSlot] || -1 != data.fUniformLocations[kDeltaTimeSlot] )
		{
			if ( MProgramEffect* effect = fProgram->GetShaderResource() )
			{
				effect->SetUsesTime( true );
			}
			Renderer::NoteProgramUsesTime();
		}
	}
	// Needed even right after CreateVersion, because CompileVersion ends with no program in use.
	GL().UseProgram( data.fProgram );
}

GLint GLProgram::GetUniformLocation( uint32_t slot, Program::Version version ) const
{
	if ( slot >= kNumUniformSlots || version < 0 || version >= Program::kNumVersions )
	{
		return -1;
	}
	return fData[version].fUniformLocations[slot];
}

uint32_t GLProgram::GetUniformTimestamp( uint32_t slot, Program::Version version ) const
{
	// An out-of-range slot or version reads as 0, the same stamp a freshly reset or recompiled
	// slot has.
	if ( slot >= kNumUniformSlots || version < 0 || version >= Program::kNumVersions )
	{
		return 0;
	}
	return fData[version].fTimestamps[slot];
}

void GLProgram::SetUniformTimestamp( uint32_t slot, Program::Version version, uint32_t stamp )
{
	if ( slot < kNumUniformSlots && version >= 0 && version < Program::kNumVersions )
	{
		fData[version].fTimestamps[slot] = stamp;
	}
}

// The shaders are attached once here and stay attached, so a later CompileVersion only has to
// replace their sources, compile and link.
void GLProgram::CreateVersion( Program::Version version, VersionData& data )
{
	GLEntryPoints& gl = GL();
	data.fVertexShader = gl.CreateShader( GL_VERTEX_SHADER );
	data.fFragmentShader = gl.CreateShader( GL_FRAGMENT_SHADER );
	data.fProgram = gl.CreateProgram();
	gl.AttachShader( data.fProgram, data.fVertexShader );
	gl.AttachShader( data.fProgram, data.fFragmentShader );
	CompileVersion( version, data, false );
}

// Runs for a new version and for a rebuild. Attribute locations must be bound before LinkProgram,
// since GL applies them only at the next link; uniform locations and sampler units must come after
// it, since linking assigns the former and resets the latter.
void GLProgram::CompileVersion( Program::Version version, VersionData& data, bool recompile )
{
	GLEntryPoints& gl = GL();
	const MProgramEffect* effect = fProgram->GetShaderResource();
	const FormatExtensionList* list = effect ? effect->GetExtensionList() : nullptr;

	gl.BindAttribLocation( data.fProgram, 0, "a_Position" );
	gl.BindAttribLocation( data.fProgram, 1, "a_TexCoord" );
	gl.BindAttribLocation( data.fProgram, 2, "a_ColorScale" );
	gl.BindAttribLocation( data.fProgram, 3, "a_UserData" );
	for ( const auto& entry : NamesByAttribute( list ) )
	{
		// Extension attributes follow the four stock ones, so the attribute with index 2 lands at
		// location 6.
		gl.BindAttribLocation( data.fProgram, 4 + entry.first, Format( "a_%s", entry.second.c_str() ).c_str() );
	}

	UpdateShaderSource( version, data );

	const bool verbose = fProgram->IsCompilerVerbose();
	gl.CompileShader( data.fVertexShader );
	if ( ! Compiled( data.fVertexShader ) && verbose )
	{
		LogCompileError( data.fVertexShader, "vertex", data.fHeaderNumLines + fProgram->GetVertexShellNumLines(), OfEffect( effect ) );
	}
	gl.CompileShader( data.fFragmentShader );
	if ( ! Compiled( data.fFragmentShader ) && verbose )
	{
		LogCompileError( data.fFragmentShader, "fragment", data.fHeaderNumLines + fProgram->GetFragmentShellNumLines(),
			OfEffect( effect ) );
	}

	// Linked even when a shader did not compile. The link then fails too, so the check below
	// covers compile and link errors in one place.
	gl.LinkProgram( data.fProgram );
	GLint linked = GL_FALSE;
	gl.GetProgramiv( data.fProgram, GL_LINK_STATUS, &linked );
	if ( GL_FALSE == linked )
	{
		if ( verbose )
		{
			GLint length = 0;
			gl.GetProgramiv( data.fProgram, GL_INFO_LOG_LENGTH, &length );
			std::string info( size_t( std::max( length, 1 ) ), '\0' );
			gl.GetProgramInfoLog( data.fProgram, GLsizei( info.size() ), nullptr, &info[0] );
			RenderLogPrintf( "%s", info.c_str() );
		}
		else
		{
			// Compiled when first drawn, long after defineEffect: the message names the effect.
			const char* name = effect ? effect->GetEffectName() : nullptr;
			RenderLogPrintf( "ERROR: %s failed to compile. To see errors, add the following to the top of your "
				"main.lua:\n\tdisplay.setDefault( 'isShaderCompilerVerbose', true )\n",
				name ? Format( "The effect '%s'", name ).c_str() : "A shader" );
		}
	}
	if ( GL_FALSE == linked && fProgram->GetFallback() )
	{
		// The object still draws: with the fallback's sources in this program's place.
		Program* own = fProgram;
		// UpdateShaderSource reads everything from fProgram, so the fallback is put there for the
		// duration of the call and the program's own pointer is restored afterwards. Both shaders
		// and the GL program object stay the same, which keeps the handles in data valid. Only
		// this one fallback is tried, not a fallback of its own.
		fProgram = own->GetFallback();
		UpdateShaderSource( version, data );
		gl.CompileShader( data.fVertexShader );
		gl.CompileShader( data.fFragmentShader );
		gl.LinkProgram( data.fProgram );
		fProgram = own;
	}

	for ( uint32_t slot = 0; slot < kNumUniformSlots; ++slot )
	{
		data.fUniformLocations[slot] = kSlotNames[slot] ? gl.GetUniformLocation( data.fProgram, kSlotNames[slot] ) : -1;
		if ( recompile )
		{
			// Linking again resets every uniform: whatever was sent before must be sent again.
			data.fTimestamps[slot] = 0;
		}
	}

	// Uniform1i acts on the program in use, so this one has to be current while the samplers are
	// assigned. GL silently ignores location -1, so samplers the shader does not use need no
	// check.
	gl.UseProgram( data.fProgram );
	for ( GLint unit = 0; unit < GLint( sizeof( kSamplerNames ) / sizeof( kSamplerNames[0] ) ); ++unit )
	{
		gl.Uniform1i( gl.GetUniformLocation( data.fProgram, kSamplerNames[unit] ), unit );
	}
	// Whatever program was in use before is not restored; a caller that wants to draw must Bind
	// afterwards.
	gl.UseProgram( 0 );
}

// Builds the list of source pieces for each stage and passes it to GL, directly or through the
// effect's shell transform. The order matters: the macros and attribute declarations stand ahead
// of the kernel source that uses them.
void GLProgram::UpdateShaderSource( Program::Version version, VersionData& data )
{
	GLEntryPoints& gl = GL();
	const MProgramEffect* effect = fProgram->GetShaderResource();
	const FormatExtensionList* list = effect ? effect->GetExtensionList() : nullptr;

	const char* header = fProgram->GetHeaderSource() ? fProgram->GetHeaderSource() : "";
	const std::string highp = Format( "#define FRAGMENT_SHADER_SUPPORTS_HIGHP %d\n",
		GLRenderer::GetGpuSupportsHighPrecisionFragmentShaders() ? 1 : 0 );
	// The numeric value of the version is used as the mask count, so the mask enumerators must
	// equal the number of masks they stand for. Versions outside that range, wireframe included,
	// compile with MASK_COUNT 0.
	const int maskCount = ( version >= Program::kMaskCount1 && version <= Program::kMaskCount3 ) ? int( version ) : 0;
	const std::string mask = Format( "#define MASK_COUNT %d\n", maskCount );

	// The vertex shader's own pieces.
	std::string vertexHeader = header;
	std::string extensionAttributes;
	std::string instanceID;
	const bool withExtension = list != nullptr;
	// Data that advances per instance also brings in the instance macros, even if the list does
	// not ask for the instance ID itself.
	const bool withInstanceID = list && ( list->HasInstanceID() || list->HasInstanceRateData() );
	if ( withExtension )
	{
		extensionAttributes = ExtensionAttributesPiece( list );
	}
	if ( withInstanceID )
	{
		const char* suffix = GLGeometry::InstanceIDSuffix();
		if ( suffix && '*' == suffix[0] )
		{
			const char* ext = suffix + 1;
			// GLSL wants a #version line before anything else and #extension ahead of ordinary
			// code, so the directive is inserted right after the header's first line. The rest
			// begins with the newline that ended that line, which now ends the #extension line.
			const char* newline = strchr( header, '\n' );
			const std::string firstLine = newline ? std::string( header, size_t( newline - header ) ) : std::string( header );
			const char* rest = newline ? newline : "";
			vertexHeader = Format( "%s\n\n#extension GL_%s_draw_instanced : enable%s", firstLine.c_str(), ext, rest );
			// With the suffix "*EXT" the directive names GL_EXT_draw_instanced and the macros read
			// gl_InstanceIDEXT.
			instanceID = Format( "\n#define LumoraInstanceID int(gl_InstanceID%s)\n\n"
				"#define LumoraInstanceFloat float(gl_InstanceID%s)\n\n", ext, ext );
		}
		else
		{
			// Constant zeros keep a kernel that mentions these macros compiling when there is no
			// instance variable to read.
			instanceID = "\n#define LumoraInstanceID 0\n\n#define LumoraInstanceFloat 0.\n\n";
		}
	}

	const char* vertexSource = fProgram->GetVertexShaderSource() ? fProgram->GetVertexShaderSource() : "";
	const char* fragmentSource = ( Program::kWireframe == version )
		? kWireframeFragmentSource
		: ( fProgram->GetFragmentShaderSource() ? fProgram->GetFragmentShaderSource() : "" );

	// The pieces are bare pointers into the strings above, so those strings must stay alive and
	// unchanged until ShaderSource, which copies the text. Each hint labels the piece at the same
	// index, so both vectors must grow together.
	std::vector<const char*> vertexPieces = { vertexHeader.c_str(), highp.c_str(), mask.c_str(), "" };
	std::vector<const char*> vertexHints = { "header", "highpSupport", "mask", "texCoordZ" };
	if ( withExtension )
	{
		vertexPieces.push_back( extensionAttributes.c_str() );
		vertexHints.push_back( "extensionAttributes" );
	}
	if ( withInstanceID )
	{
		vertexPieces.push_back( instanceID.c_str() );
		vertexHints.push_back( "instanceID" );
	}
	vertexPieces.push_back( vertexSource );
	vertexHints.push_back( "vertexSource" );

	// The fragment stage takes the unmodified header, because the instancing directive and the
	// extension attributes belong to the vertex shader only.
	std::vector<const char*> fragmentPieces = { header, highp.c_str(), mask.c_str(), "", fragmentSource };
	std::vector<const char*> fragmentHints = { "header", "highpSupport", "mask", "texCoordZ", "fragmentSource" };

	data.fHeaderNumLines = 0;
	if ( fProgram->IsCompilerVerbose() )
	{
		for ( int i = 0; i < 4; ++i )
		{
			data.fHeaderNumLines += Program::CountLines( vertexPieces[i] );
		}
	}

	const LumoraShellTransform* transform = effect ? effect->GetShellTransform() : nullptr;
	if ( transform && transform->begin )
	{
		// Details are collected by index until the effect reports no more, and the same array
		// serves both stages.
		std::vector<LumoraShellTransformDetail> details;
		LumoraShellTransformDetail detail;
		for ( int i = 0; effect->GetEffectDetail( i, detail ); ++i )
		{
			details.push_back( detail );
		}
		// One zeroed scratch block is shared by both stages, vertex first. It is not cleared in
		// between, so the fragment stage sees whatever the vertex stage left there. A transform
		// that asks for no work space gets null.
		std::vector<uint8_t> workSpace( transform->workSpace, 0 );
		void* scratch = workSpace.empty() ? nullptr : workSpace.data();

		struct Stage
		{
			GLuint shader;
			const char* name;
			std::vector<const char*>* pieces;
			std::vector<const char*>* hints;
		};
		Stage stages[2] =
		{
			{ data.fVertexShader, "vertex", &vertexPieces, &vertexHints },
			{ data.fFragmentShader, "fragment", &fragmentPieces, &fragmentHints }
		};
		for ( Stage& stage : stages )
		{
			LumoraShellTransformParams params;
			params.stage = stage.name;
			params.sources = stage.pieces->data();
			params.hints = stage.hints->data();
			params.details = details.empty() ? nullptr : details.data();
			params.userData = transform->userData;
			params.nsources = unsigned( stage.pieces->size() );
			params.ndetails = unsigned( details.size() );
			// A null result means the pieces are used as they are. A replacement array must hold
			// as many strings as were passed in, because the original count goes to ShaderSource.
			const char** replaced = transform->begin( &params, scratch, &fShellTransformSlot );
			const char* const* sources = replaced ? replaced : stage.pieces->data();
			gl.ShaderSource( stage.shader, GLsizei( stage.pieces->size() ), sources, nullptr );
			// Called only after ShaderSource has copied the text, so the transform can release its
			// replacement strings here.
			if ( transform->finish )
			{
				transform->finish( scratch, &fShellTransformSlot );
			}
		}
		return;
	}

	gl.ShaderSource( data.fVertexShader, GLsizei( vertexPieces.size() ), vertexPieces.data(), nullptr );
	gl.ShaderSource( data.fFragmentShader, GLsizei( fragmentPieces.size() ), fragmentPieces.data(), nullptr );
}

// GLExtraUniforms

GLExtraUniforms::GLExtraUniforms()
:	fProgram( nullptr ),
	fCache( nullptr ),
	fVersion( Program::kNumVersions )
{
}

// Keeps the address of the program's cache pointer rather than the cache, so that Find can create
// the cache on demand and leave it with the program. A null program or a bad version sets
// kNumVersions, which Find rejects.
void GLExtraUniforms::Set( GLProgram* program, Program::Version version )
{
	fProgram = program;
	fCache = program ? program->GetUniformsCacheSlot() : nullptr;
	fVersion = ( program && version >= 0 && version < Program::kNumVersions ) ? int( version ) : Program::kNumVersions;
}

// Looks in the cache first, then asks GL and stores what it learns. The version must have been
// bound already, because the lookup queries its linked program. Failures are not stored, so asking
// again for a missing uniform queries GL and warns again; quiet silences only the not-found
// warning.
GLint GLExtraUniforms::Find( const char* name, GLint& count, GLenum& type, bool quiet )
{
	if ( ! fCache || fVersion >= Program::kNumVersions || ! name )
	{
		RenderLogPrintf( "Extra uniforms cache not yet initialized\n" );
		return -1;
	}

	GLProgramUniformsCache::Entry* entry = nullptr;
	if ( *fCache )
	{
		for ( GLProgramUniformsCache::Entry& candidate : ( *fCache )->fEntries )
		{
			if ( candidate.name == name )
			{
				entry = &candidate;
				break;
			}
		}
	}
	// An entry may have been added by another version, with this version's location still -1. In
	// that case only the location is fetched below, and the stored count and type are reused.
	if ( entry && -1 != entry->locations[fVersion] )
	{
		count = entry->count;
		type = entry->type;
		return entry->locations[fVersion];
	}

	GLEntryPoints& gl = GL();
	const GLProgram::VersionData& data = fProgram->GetVersionData( Program::Version( fVersion ) );
	const GLint location = gl.GetUniformLocation( data.fProgram, name );
	if ( -1 == location )
	{
		if ( ! quiet )
		{
			RenderLogPrintf( "WARNING: uniform `%s` not found in effect\n", name );
		}
		return -1;
	}

	if ( ! entry )
	{
		// Built-in uniforms are refused by comparing locations. Slots the shader lacks hold -1 and
		// cannot match, since the location is known to be valid here.
		if ( 0 == strncmp( name, "u_", 2 ) )
		{
			for ( uint32_t slot = 0; slot < GLProgram::kNumUniformSlots; ++slot )
			{
				if ( data.fUniformLocations[slot] == location )
				{
					RenderLogPrintf( "WARNING: `%s` is a built-in uniform\n", name );
					return -1;
				}
			}
		}

		// GetUniformLocation tells neither size nor type, so the active uniforms are searched for
		// them. This happens only when the name has no cache entry yet.
		GLint active = 0;
		gl.GetProgramiv( data.fProgram, GL_ACTIVE_UNIFORMS, &active );
		bool found = false;
		GLint size = 0;
		GLenum activeType = 0;
		for ( GLint i = 0; i < active && ! found; ++i )
		{
			char activeName[64] = { 0 };
			GLsizei length = 0;
			gl.GetActiveUniform( data.fProgram, GLuint( i ), 63, &length, &size, &activeType, activeName );
			// GL reports an array with an index, such as "u_Weights[0]". Cutting at the bracket
			// leaves "u_Weights", which matches a request for the whole array or for one of its
			// elements.
			char* bracket = strchr( activeName, '[' );
			if ( bracket )
			{
				*bracket = '\0';
			}
			found = activeName[0] && 0 == strncmp( activeName, name, strlen( activeName ) );
		}
		if ( ! found )
		{
			RenderLogPrintf( "Location of uniform `%s` found, but no active info: name too long?\n", name );
			return -1;
		}
		// Only float scalars, vectors and square matrices are accepted; integers, booleans and
		// samplers end in the default branch and are not cached.
		switch ( activeType )
		{
			case GL_FLOAT:
			case GL_FLOAT_VEC2:
			case GL_FLOAT_VEC3:
			case GL_FLOAT_VEC4:
			case GL_FLOAT_MAT2:
			case GL_FLOAT_MAT3:
			case GL_FLOAT_MAT4:
				break;
			default:
				RenderLogPrintf( "Location of uniform `%s` found, but type unsupported\n", name );
				return -1;
		}
		if ( ! *fCache )
		{
			*fCache = new GLProgramUniformsCache;
		}
		GLProgramUniformsCache::Entry added;
		// All versions start as not looked up; only the executing one is filled in at the end.
		for ( GLint& l : added.locations )
		{
			l = -1;
		}
		added.count = size;
		added.type = activeType;
		added.name = name;
		( *fCache )->fEntries.push_back( added );
		// This pointer lasts only until the vector grows again, so it must not be kept beyond this
		// call.
		entry = &( *fCache )->fEntries.back();
	}

	count = entry->count;
	type = entry->type;
	entry->locations[fVersion] = location;
	return location;
}

} // namespace Rtt
