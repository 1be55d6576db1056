// A library whose constructor runs while the system loader holds its lock (during dlopen)
// and waits there until the test's executable says its lookup is done (see
// HostModuleTest.cpp).
extern "C" void HostModuleTestInConstructor();

namespace
{

__attribute__( ( constructor ) ) void
Construct()
{
	HostModuleTestInConstructor();
}

} // namespace
