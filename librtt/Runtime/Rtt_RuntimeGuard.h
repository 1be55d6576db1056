// A scope around work that enters Lua: the platform's begin-work hook on entry; on exit
// the display's collection of removed objects, then the end-work hook. Scopes nest (a
// listener that calls display.colorSample or native.cancelAlert runs another listener at
// once): only the outermost collects, so that a nested call never frees an object that
// the work around it still points to.
#ifndef _Rtt_RuntimeGuard_H__
#define _Rtt_RuntimeGuard_H__

namespace Rtt
{

class MPlatform;
class Runtime;

class RuntimeGuard
{
	public:
		explicit RuntimeGuard( Runtime& runtime );
		~RuntimeGuard();

		RuntimeGuard( const RuntimeGuard& ) = delete;
		RuntimeGuard& operator=( const RuntimeGuard& ) = delete;

	private:
		Runtime& fRuntime;
		MPlatform& fPlatform;
};

} // namespace Rtt

#endif // _Rtt_RuntimeGuard_H__
