// Brackets work that enters Lua. The Runtime implements it with the platform's
// begin-work and end-work hooks; the Lua context stores it in the Lua registry so that
// code holding only a lua_State can bracket its calls.
#ifndef _Rtt_MCriticalSection_H__
#define _Rtt_MCriticalSection_H__

namespace Rtt
{

class MCriticalSection
{
	public:
		virtual void Begin() const = 0;
		virtual void End() const = 0;

	protected:
		~MCriticalSection() {}
};

} // namespace Rtt

#endif // _Rtt_MCriticalSection_H__
