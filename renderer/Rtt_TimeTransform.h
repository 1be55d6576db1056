// Maps the total time before shaders see it (u_TotalTime), so that time-dependent effects
// cycle instead of growing without bound: modulo (saw tooth), pingpong (triangle), sine.
#ifndef _Rtt_TimeTransform_H__
#define _Rtt_TimeTransform_H__

struct lua_State;

namespace Rtt
{

struct TimeTransform
{
	typedef float ( *Function )( float t, float arg1, float arg2, float arg3 );

	static float Modulo( float t, float range, float, float );
	static float PingPong( float t, float range, float, float );
	static float Sine( float t, float amplitude, float angularFactor, float phase );

	// Reads the table's `func`: "modulo", "pingpong" or "sine"; another string warns
	// "<prefix> ignoring unknown <name> time transform" and gives null; anything else null.
	static const char* FindFunc( lua_State* L, int tableIndex, const char* prefix );

	// Pingpong with range 50.
	TimeTransform();

	float Apply( float t ) const;

	// Reads the parameters of funcName from the table and sets the function; bad values
	// are replaced by their defaults with a warning.
	void SetFunction( lua_State* L, int tableIndex, const char* prefix, const char* funcName );

	// Pushes the transform as a table (nil without function). False, with nothing pushed,
	// when the function is none of the three.
	bool Push( lua_State* L ) const;

	bool operator==( const TimeTransform& rhs ) const;

	Function func;
	float arg1; // modulo and pingpong: range; sine: amplitude
	float arg2; // sine: 2 pi / period
	float arg3; // sine: phase
};

} // namespace Rtt

#endif // _Rtt_TimeTransform_H__
