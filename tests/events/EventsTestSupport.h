// Shared set-up of the event tests: a Runtime on a host platform with a manual clock whose
// Lua state runs the engine's real start-up chunk (so the global Runtime is the engine's own
// event dispatcher and Runtime._proxy routes through the proxy functions), a capture of the
// engine log, and fakes for the objects events refer to.
#ifndef _EventsTestSupport_H__
#define _EventsTestSupport_H__

#include "Events/Rtt_MContentMapping.h"
#include "Events/Rtt_MEvent.h"
#include "Events/Rtt_MEventInputAxis.h"
#include "Events/Rtt_MEventInputDevice.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaProxyVTable.h"
#include "Lua/Rtt_MLuaProxyable.h"
#include "Rtt_HostPlatform.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_Runtime.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EventsTest
{

// The fields of a Lua table as text: "s:<string>", "n:<number>", "b:true"/"b:false",
// "table", "userdata", "light", "function".
typedef std::map< std::string, std::string > Fields;

std::string Describe( lua_State* L, int index );
Fields TableFields( lua_State* L, int index );

// Pushes the event and answers its fields; the stack is left as it was. Fails the test
// unless Push answered 1 and pushed one table.
Fields PushedFields( lua_State* L, const Rtt::MEvent& event );

// Engine log lines while alive.
class LogCapture
{
	public:
		LogCapture();
		~LogCapture();
		const std::vector< std::string >& Lines() const;
		bool Contains( const std::string& text ) const;
		void Clear();
};

// ----------------------------------------------------------------------------

// A property table answering "kind" (read only: the object's kind) and "value" (a number
// kept by the object); it counts its reads.
class TestVTable : public Rtt::LuaProxyVTable
{
	public:
		static const TestVTable& Instance();

		int ValueForKey( lua_State* L, const Rtt::MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, Rtt::MLuaProxyable& object, const char key[], int valueIndex ) const override;

		mutable int reads = 0;
		mutable std::vector< std::string > readKeys;
};

// An extension table answering only "extra".
class ExtensionVTable : public Rtt::LuaProxyVTable
{
	public:
		static const ExtensionVTable& Instance();

		int ValueForKey( lua_State* L, const Rtt::MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, Rtt::MLuaProxyable& object, const char key[], int valueIndex ) const override;

		mutable std::vector< std::string > written;
};

// An engine object with a proxy of class "DisplayObject", as display objects have.
class TestObject : public Rtt::MLuaProxyable
{
	public:
		explicit TestObject( const char* kind ) : fKind( kind ) {}
		// Releases the table reference and invalidates the proxy, as a destroyed object does.
		~TestObject() override;

		void InitProxy( lua_State* L ) override;
		Rtt::LuaProxy* GetProxy() const override { return fProxy; }
		void ReleaseProxy() override { fProxy = nullptr; ++fReleases; }

		// Pushes the proxy table (making it first).
		void Push( lua_State* L ) { Rtt::LuaProxy::PushObject( L, this ); }

		std::string fKind;
		double fValue = 0.0;
		int fReleases = 0;
		lua_State* fL = nullptr;
		Rtt::LuaProxy* fProxy = nullptr;
};

class FakeDevice : public Rtt::MEventInputDevice
{
	public:
		explicit FakeDevice( const char* descriptor ) : fDescriptor( descriptor ) {}
		// Pushes the string "device:<descriptor>".
		void PushTo( lua_State* L ) const override;
		const char* GetDescriptorText() const override { return fDescriptor; }

		const char* fDescriptor;
};

class FakeAxis : public Rtt::MEventInputAxis
{
	public:
		// Pushes the string "axis"; normalises by halving.
		void PushTo( lua_State* L ) const override;
		float GetNormalizedValue( float raw ) const override { return raw / 2.0f; }
};

// A display for the Runtime's display factory that maps screen to content with a scale and
// an origin.
class FakeDisplay : public Rtt::MRuntimeDisplay, public Rtt::MContentMapping
{
	public:
		void SetPhysicsStepCallback( Rtt::MPhysicsStepCallback* ) override {}
		void Start() override {}
		void Update() override {}
		void Render() override {}
		void Collect( lua_State* ) override {}
		void ReleaseOrphans( lua_State* ) override {}
		bool PushStage( lua_State* ) override { return false; }
		void Teardown() override {}

		float ContentScaleX() const override { return scaleX; }
		float ContentScaleY() const override { return scaleY; }
		float ContentOriginX() const override { return originX; }
		float ContentOriginY() const override { return originY; }
		void CalculateContentToScreenScale( float& sx, float& sy ) const override { sx = 1.0f / scaleX; sy = 1.0f / scaleY; }

		float scaleX = 0.5f, scaleY = 0.25f, originX = 10.0f, originY = 20.0f;
};

// ----------------------------------------------------------------------------

class EventsFixture : public ::testing::Test
{
	protected:
		void SetUp() override;
		void TearDown() override;

		// Makes the runtime (after SetUp, with the display factory set as wanted).
		void MakeRuntime();

		// Runs Lua source; fails the test on an error.
		void Run( const std::string& source );
		// Evaluates an expression; answers tostring of its value ("error: ..." on failure).
		std::string Eval( const std::string& expression );

		lua_State* L() const { return fRuntime->VMState(); }

		std::unique_ptr< LogCapture > fLog;
		std::unique_ptr< Rtt::HostPlatform > fPlatform;
		std::unique_ptr< Rtt::Runtime > fRuntime;
		bool fMakeRuntimeInSetUp = true;
};

} // namespace EventsTest

#endif // _EventsTestSupport_H__
