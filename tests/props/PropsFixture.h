// Shared set-up of the property-table and dispatch tests: the display tests' runtime
// fixture with an initialised display (320 x 480 content on a 320 x 480 surface) whose
// objects are made as the display constructors make them and exposed as Lua globals.
#ifndef _PropsFixture_H__
#define _PropsFixture_H__

#include "DisplayTestSupport.h"

#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Lua/Rtt_LuaProxy.h"

#include <string>

namespace PropsTest
{

// A test shape whose hit test can be switched off (the base test shape is always hit).
class HitShape : public DisplayTest::TestShape
{
	public:
		HitShape( const char* name, float w, float h ) : DisplayTest::TestShape( name, w, h ) {}
		bool HitTest( float, float ) override { return fHits; }
		bool fHits = true;
};

class PropsFixture : public DisplayTest::DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			MakeRuntime();
			ASSERT_TRUE( InitializeWith( "{}" ) );
		}

		// A w x h shape centred at (x, y) in parent (the stage when null), its proxy in
		// the global name.
		HitShape* Shape( const char* name, float x, float y, float w = 10.0f, float h = 10.0f,
			Rtt::GroupObject* parent = nullptr )
		{
			HitShape* shape = new HitShape( name, w, h );
			Rtt::LuaLibDisplay::InsertAndPushObject( L(), GetDisplay(), shape, parent );
			lua_setglobal( L(), name );
			shape->SetGeometricProperty( Rtt::DisplayObject::kOriginX, x );
			shape->SetGeometricProperty( Rtt::DisplayObject::kOriginY, y );
			return shape;
		}

		DisplayTest::TestGroup* Group( const char* name, Rtt::GroupObject* parent = nullptr )
		{
			DisplayTest::TestGroup* group = new DisplayTest::TestGroup( name );
			Rtt::LuaLibDisplay::InsertAndPushObject( L(), GetDisplay(), group, parent );
			lua_setglobal( L(), name );
			return group;
		}

		// The stage's proxy in the global "stage".
		void ExposeStage()
		{
			Rtt::LuaProxy::PushObject( L(), &Stage() );
			lua_setglobal( L(), "stage" );
		}
};

} // namespace PropsTest

#endif // _PropsFixture_H__
