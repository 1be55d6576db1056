// A contact listener that removes its object and then calls something that runs another
// listener at once (display.colorSample, native.cancelAlert), or collects garbage, through
// the lumora program: the event goes on to the other object and to the Runtime with the
// removed object still whole, and the object is finalized once the dispatch is over.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ProgramRunner::Result;
using ProgramRunner::WriteText;

// KIND (the event) and CALL (what the first listener calls after removing its object) are
// set before this. Both objects listen; the first to hear removes itself. What the other
// object's listener and the Runtime's listener then see of the removed object is printed.
const char kGame[] = R"LUA(
local physics = require( "physics" )
physics.start()

local alert
if CALL == "cancelAlert" then
	alert = native.showAlert( "Held", "Shown while the contact is reported", { "OK" }, function( e )
		print( "nested", "alert listener", e.action )
	end )
end

local removed
local calls = {
	colorSample = function( self )
		display.colorSample( 10, 10, function() print( "nested", "colorSample listener" ) end )
	end,
	cancelAlert = function( self ) native.cancelAlert( alert ) end,
	removeInColorSample = function( self )
		display.colorSample( 10, 10, function()
			self:removeSelf()
			print( "nested", "removed in the colorSample listener" )
		end )
	end,
	collectgarbage = function( self ) collectgarbage( "collect" ) print( "nested", "collected" ) end,
}

local ground = display.newRect( 160, 400, 300, 20 )
ground.name = "ground"
physics.addBody( ground, "static" )
local other
if KIND == "particleCollision" then
	other = physics.newParticleSystem{ filename = "dot.png", radius = 6 }
	other.name = "particles"
	other:createParticle{ x = 160, y = 386, flags = { "fixtureContactListener" } }
else
	other = display.newRect( 160, 380, 20, 20 )
	other.name = "box"
	physics.addBody( other, "dynamic" )
end

-- 0: nothing heard yet; 1: the first event is being delivered; 2: it was.
local state = 0
local function heard( e )
	if 0 == state then
		state = 1
		removed = e.target
		removed:addEventListener( "finalize", function() print( "finalize", removed.name ) end )
		if CALL ~= "removeInColorSample" then removed:removeSelf() end
		calls[CALL]( removed )
		print( "removed", removed.name, removed.parent == nil )
	elseif 1 == state then
		local seen = e.other or e.object
		print( "offered", e.target.name, seen == removed, seen and seen.x, seen and seen.name )
	end
	return false
end
ground:addEventListener( KIND, heard )
other:addEventListener( KIND, heard )
Runtime:addEventListener( KIND, function( e )
	if 1 ~= state then return true end
	state = 2
	local seen = ( e.object1 == removed or e.object2 == removed or e.object == removed )
	print( "runtime", seen, removed.x, removed.name )
	return true
end )

Runtime:addEventListener( "enterFrame", function()
	if 2 == state then
		print( "enterFrame" )
		state = 3
	end
end )
)LUA";

class ContactListenerRemoval : public ProgramRunner::LumoraProgram
{
};

TEST_F( ContactListenerRemoval, TheRemovedObjectLivesUntilTheDispatchIsOver )
{
	struct Call
	{
		const char* name;
		const char* nested; // what the nested listener (or the collection) prints
	};
	const Call calls[] = {
		{ "colorSample", "nested\tcolorSample listener\n" },
		{ "cancelAlert", "nested\talert listener\tcancelled\n" },
		{ "removeInColorSample", "nested\tremoved in the colorSample listener\n" },
		{ "collectgarbage", "nested\tcollected\n" },
	};
	for ( const char* kind : { "collision", "preCollision", "postCollision", "particleCollision" } )
	{
		// Of a particle contact the body's object hears first (the ground); of a body contact
		// either one may.
		const bool particles = 0 == std::string( kind ).compare( "particleCollision" );
		for ( const Call& call : calls )
		{
			SCOPED_TRACE( std::string( kind ) + " then " + call.name );
			std::string game = MakeDir( std::string( kind ) + "-" + call.name );
			WriteText( game + "/main.lua", std::string( "KIND = \"" ) + kind + "\"\nCALL = \"" + call.name + "\"\n" + kGame );
			WriteText( game + "/config.lua", "application = { content = { width = 320, height = 480, fps = 60 } }\n" );
			std::string copy = "cp '" + ProgramRunner::kGames + "particles/dot.png' '" + game + "/'";
			ASSERT_EQ( 0, system( copy.c_str() ) );

			Result r = Lumora( { "--headless", "--frames", "20", game } );
			EXPECT_EQ( 0, r.status ) << r.out << r.err;
			EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;

			// The transcript, the alert's own line left out.
			std::string out;
			for ( size_t at = 0; at < r.out.size(); )
			{
				size_t end = r.out.find( '\n', at );
				end = ( std::string::npos == end ) ? r.out.size() : end + 1;
				std::string line = r.out.substr( at, end - at );
				if ( 0 != line.compare( 0, 8, "[alert] " ) ) { out += line; }
				at = end;
			}
			const std::string removedName = particles ? "ground" : ( std::string::npos != out.find( "removed\tbox" ) ? "box" : "ground" );
			const std::string hearer = particles ? "particles" : ( "box" == removedName ? "ground" : "box" );
			const std::string expected = std::string( call.nested )
				+ "removed\t" + removedName + "\ttrue\n"
				+ "offered\t" + hearer + "\ttrue\t160\t" + removedName + "\n"
				+ "runtime\ttrue\t160\t" + removedName + "\n"
				// Freed after the frame's listeners, not by the nested call.
				+ "enterFrame\n"
				+ "finalize\t" + removedName + "\n";
			EXPECT_EQ( expected, out );
		}
	}
}

} // namespace
