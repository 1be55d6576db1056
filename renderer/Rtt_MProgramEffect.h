// What a program needs of the effect it belongs to: the effect's vertex extension list,
// its detail pairs, its shell transform, its time transform, its uses-time flag and its name.
// The effect's shared resource implements it.
#ifndef _Rtt_MProgramEffect_H__
#define _Rtt_MProgramEffect_H__

#include "renderer/LumoraGraphicsTypes.h"

namespace Rtt
{

class FormatExtensionList;
struct TimeTransform;

class MProgramEffect
{
	public:
		virtual ~MProgramEffect() {}

		// Null when the effect has no vertex extension.
		virtual const FormatExtensionList* GetExtensionList() const = 0;

		// Detail pairs by index; false for an index out of range.
		virtual bool GetEffectDetail( int index, LumoraShellTransformDetail& out ) const = 0;

		// Null when the effect has none.
		virtual const LumoraShellTransform* GetShellTransform() const = 0;

		// The effect's own time transform, or null.
		virtual const TimeTransform* GetTimeTransform() const = 0;

		// Set when a compiled program of the effect reads u_TotalTime or u_DeltaTime.
		virtual void SetUsesTime( bool usesTime ) = 0;
		virtual bool GetUsesTime() const = 0;

		// The effect's full name ("filter.custom.wave") for messages; null when it has none.
		virtual const char* GetEffectName() const { return nullptr; }
};

} // namespace Rtt

#endif // _Rtt_MProgramEffect_H__
