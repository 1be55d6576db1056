// The CPU side of one effect's shader pair: vertex and fragment source, the precision
// header, and the effect it belongs to. Its GL twin compiles one program per version.
#ifndef _Rtt_Program_H__
#define _Rtt_Program_H__

#include "renderer/Rtt_CPUResource.h"

#include <cstddef>
#include <cstdint>

namespace Rtt
{

class MProgramEffect;
class ProgramHeader;

class Program : public CPUResource
{
	public:
		typedef CPUResource Super;

		// The number of active masks selects versions 0 to 3; version 4 draws flat white lines.
		typedef enum _Version : int
		{
			kMaskCount0 = 0,
			kMaskCount1,
			kMaskCount2,
			kMaskCount3,
			kWireframe,

			kNumVersions
		}
		Version;

		typedef enum _Language : int
		{
			kLanguageES = 0,
			kLanguage110,
			kLanguage450
		}
		Language;

		// Newline characters in text; 0 for null.
		static uint32_t CountLines( const char* text );

		// The header text for the language, in a process-wide 256-byte buffer.
		static const char* HeaderForLanguage( Language language, const ProgramHeader& header );

	public:
		Program( Rtt_Allocator* allocator );
		~Program() override;

		ResourceType GetType() const override { return kProgram; }
		void Deallocate() override;

		// Null is ignored; otherwise the stored copy is replaced.
		void SetVertexShaderSource( const char* source );
		void SetFragmentShaderSource( const char* source );
		void SetHeaderSource( const char* source );
		const char* GetVertexShaderSource() const { return fVertexSource; }
		const char* GetFragmentShaderSource() const { return fFragmentSource; }
		const char* GetHeaderSource() const { return fHeaderSource; }

		uint32_t GetVertexShellNumLines() const { return fVertexShellNumLines; }
		void SetVertexShellNumLines( uint32_t lines ) { fVertexShellNumLines = lines; }
		uint32_t GetFragmentShellNumLines() const { return fFragmentShellNumLines; }
		void SetFragmentShellNumLines( uint32_t lines ) { fFragmentShellNumLines = lines; }

		MProgramEffect* GetShaderResource() const { return fEffect; }
		void SetShaderResource( MProgramEffect* effect ) { fEffect = effect; }

		// The program whose sources are compiled instead when this one's do not link
		// (it must outlive this program); null: none.
		Program* GetFallback() const { return fFallback; }
		void SetFallback( Program* fallback ) { fFallback = fallback != this ? fallback : nullptr; }

		// A program that draws exactly what this one draws when every vertex colour is opaque
		// white, with less work per fragment; the renderer draws such batches with it. It
		// must outlive this program; null: none.
		Program* GetOpaqueWhiteVariant() const { return fOpaqueWhiteVariant; }
		void SetOpaqueWhiteVariant( Program* variant ) { fOpaqueWhiteVariant = variant != this ? variant : nullptr; }

		bool IsCompilerVerbose() const { return fCompilerVerbose != 0; }
		void SetCompilerVerbose( bool verbose ) { fCompilerVerbose = verbose ? 1 : 0; }

	private:
		char* fVertexSource;
		char* fFragmentSource;
		char* fHeaderSource;
		uint32_t fVertexShellNumLines;
		uint32_t fFragmentShellNumLines;
		MProgramEffect* fEffect;
		Program* fFallback;
		Program* fOpaqueWhiteVariant;
		uint8_t fCompilerVerbose;
};

} // namespace Rtt

#endif // _Rtt_Program_H__
