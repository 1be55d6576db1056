// The property-table fixture with the Lua libraries a game sees opened: the userdata proxies
// of paints, paths and textures, the display constructors and the graphics library.
#ifndef _LuaLibrariesFixture_H__
#define _LuaLibrariesFixture_H__

#include "PropsFixture.h"

#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Lua/Library/Rtt_LuaLibGraphics.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataLibrary.h"

namespace PropsTest
{

class LuaLibrariesFixture : public PropsFixture
{
	protected:
		void SetUp() override
		{
			PropsFixture::SetUp();
			Rtt::LuaUserdataLibrary::Open( L(), *fRuntime );
			Rtt::LuaLibDisplayConstructors::Open( L(), GetDisplay() );
			lua_pop( L(), 1 );
			Rtt::LuaLibGraphics::Open( L(), GetDisplay() );
		}
};

} // namespace PropsTest

#endif // _LuaLibrariesFixture_H__
