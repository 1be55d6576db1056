// Restricted graphics: loading an application marks the display and its stages (all but the
// overlay) unless config.lua's permissions grant advancedGraphics.
#include "DisplayTestSupport.h"

#include <fstream>

using namespace Rtt;
using namespace DisplayTest;

namespace
{

class RestrictedGraphicsTest : public DisplayFixture
{
	protected:
		// A runtime that loads config.lua (when given) as a plain file from the resource
		// directory.
		void Load( const char* config )
		{
			if ( config ) { std::ofstream( fResourceDir + "/config.lua" ) << config; }
			fRuntime.reset( new Runtime( *fPlatform ) );
			ASSERT_NE( nullptr, fRuntime->GetDisplay() );
			fRuntime->SetFlags( Runtime::kIsUsingPlainFiles, true );
			fRuntime->LoadApplication( Runtime::LoadParameters() );
		}

		// Whether each stage is marked: current, offscreen, orphanage, holding group, overlay.
		std::vector< bool > StageMarks() const
		{
			Scene& scene = GetDisplay().GetScene();
			const StageObject* stages[] = { &scene.CurrentStage(), &scene.OffscreenStage(), &scene.Orphanage(),
				&scene.HoldingGroup(), scene.GetOverlay() };
			std::vector< bool > marks;
			for ( const StageObject* stage : stages ) { marks.push_back( stage->IsProperty( DisplayObject::kIsRestricted ) ); }
			return marks;
		}
};

TEST_F( RestrictedGraphicsTest, PermissionsDecideTheFlagOfTheDisplayAndItsStages )
{
	struct Case { const char* name; const char* config; bool restricted; };
	const Case cases[] = {
		{ "no config.lua", nullptr, true },
		{ "no permissions", "application = { content = { width = 320, height = 480 } }", true },
		{ "granted as a field", "application = { permissions = { advancedGraphics = true } }", false },
		{ "granted in the list", "application = { permissions = { 'camera', 'advancedGraphics' } }", false },
		{ "field false", "application = { permissions = { advancedGraphics = false } }", true },
		{ "field not a boolean", "application = { permissions = { advancedGraphics = 'yes' } }", true },
		{ "other permissions only", "application = { permissions = { 'camera' } }", true },
		{ "permissions not a table", "application = { permissions = 'advancedGraphics' }", true },
		{ "granted inside content", "application = { content = { permissions = { advancedGraphics = true } } }", true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TearDown();
		SetUp();
		Load( c.config );
		EXPECT_EQ( c.restricted, GetDisplay().IsRestrictedGraphics() );
		const std::vector< bool > expected = { c.restricted, c.restricted, c.restricted, c.restricted, false };
		EXPECT_EQ( expected, StageMarks() );
	}

	// Before any configuration is read nothing is restricted.
	TearDown();
	SetUp();
	MakeRuntime();
	EXPECT_FALSE( GetDisplay().IsRestrictedGraphics() );
	EXPECT_EQ( std::vector< bool >( 5, false ), StageMarks() );
}

// The restriction marks the stages only: blend types above "multiply" (the ones
// RenderTypes::IsRestrictedBlendType names) are set and read back as in any game.
TEST_F( RestrictedGraphicsTest, RestrictedBlendTypesStillApply )
{
	Load( "application = { content = { width = 320, height = 480 } }" );
	ASSERT_TRUE( GetDisplay().IsRestrictedGraphics() );
	Run( "rect = display.newRect( 10, 10, 20, 20 ); line = display.newLine( 0, 0, 10, 10 )" );
	for ( const char* type : { "multiply", "screen", "srcIn", "dstOut", "xor" } )
	{
		SCOPED_TRACE( type );
		Run( std::string( "rect.blendMode = '" ) + type + "'; line.blendMode = '" + type + "'" );
		EXPECT_EQ( type, Eval( "rect.blendMode" ) );
		EXPECT_EQ( type, Eval( "line.blendMode" ) );
	}
}

} // namespace
