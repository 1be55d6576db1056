// A small effect shell for the GL tests: colours from the vertex colour scale (or an
// extension attribute), times u_UserData0, with mask samplers switched by MASK_COUNT.
#ifndef _TestShaders_H__
#define _TestShaders_H__

#include "renderer/Rtt_FormatExtensionList.h"
#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_Program.h"
#include "renderer/Rtt_TimeTransform.h"

#include <memory>
#include <string>
#include <vector>

namespace RenderTest
{

extern const char kVertexShell[];
extern const char kFragmentShell[];

// An effect with whatever a test gives it.
class TestEffect : public Rtt::MProgramEffect
{
	public:
		const Rtt::FormatExtensionList* GetExtensionList() const override { return fList.get(); }
		bool GetEffectDetail( int index, LumoraShellTransformDetail& out ) const override
		{
			if ( index < 0 || size_t( index ) >= fDetails.size() )
			{
				return false;
			}
			out.name = fDetails[index].first.c_str();
			out.value = fDetails[index].second.c_str();
			return true;
		}
		const LumoraShellTransform* GetShellTransform() const override { return fShellTransform; }
		const Rtt::TimeTransform* GetTimeTransform() const override { return fTimeTransform; }
		void SetUsesTime( bool usesTime ) override { fUsesTime = usesTime; }
		bool GetUsesTime() const override { return fUsesTime; }

		std::shared_ptr<Rtt::FormatExtensionList> fList;
		std::vector<std::pair<std::string, std::string>> fDetails;
		const LumoraShellTransform* fShellTransform = nullptr;
		const Rtt::TimeTransform* fTimeTransform = nullptr;
		bool fUsesTime = false;
};

// A program of the test shell with the given kernels (appended to the shells' main code).
Rtt::Program* MakeProgram( const char* vertexSource = kVertexShell, const char* fragmentSource = kFragmentShell );

} // namespace RenderTest

#endif // _TestShaders_H__
