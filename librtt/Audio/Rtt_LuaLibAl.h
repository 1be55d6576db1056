// The "al" Lua library: a subset of the OpenAL 1.1 API (listener and source parameters,
// global state, errors, extensions, distance model) on the context the mixing kit made.
// Sources are the OpenAL names that the audio library reports.
#ifndef _Rtt_LuaLibAl_H__
#define _Rtt_LuaLibAl_H__

struct lua_State;

namespace Rtt
{

class LuaLibAl
{
	public:
		enum ParameterKind
		{
			kStringParameter,
			kBooleanParameter,
			kIntegerParameter,
			kFloatParameter,
			kFloat3Parameter,
			kFloat6Parameter,
			kInteger3Parameter,
			kOtherParameter
		};

		static ParameterKind Kind( int parameter );
		// Registers the global table "al" and answers it.
		static int Open( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibAl_H__
