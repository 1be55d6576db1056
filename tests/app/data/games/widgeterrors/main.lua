-- Misuse of the widgets of the theme sheets: each case is called in pcall and its message
-- printed (errors name the game's line); then where each theme's sheet resolves: the
-- engine's copy, or the game's own file of that name.
local ios7 = require( "widget_theme_ios7" )

local cases = {
	{ "no options, no theme", function() require( "widget_slider" ).new() end },
	{ "no theme", function() require( "widget_stepper" ).new( {} ) end },
	{ "theme without data", function() require( "widget_spinner" ).new( {}, { sheet = "x.png" } ) end },
	{ "theme without sheet", function() require( "widget_progressView" ).new( {}, { data = "widget_theme_ios7_sheet" } ) end },
	{ "unknown switch style", function() require( "widget_switch" ).new( { style = "lever" }, ios7.switch ) end },
	{ "no segments", function() require( "widget_segmentedControl" ).new( { segments = {} }, ios7.segmentedControl ) end },
	{ "segment out of range", function()
		local s = require( "widget_segmentedControl" ).new( { segments = { "a", "b" } }, ios7.segmentedControl )
		s:setActiveSegment( 3 )
	end },
	{ "no tab buttons", function() require( "widget_tabbar" ).new( {}, ios7.tabBar ) end },
	{ "tab index", function()
		local t = require( "widget_tabbar" ).new( { buttons = { { label = "a" } } }, ios7.tabBar )
		t:setSelected( 0 )
	end },
	{ "no columns", function() require( "widget_pickerWheel" ).new( { columns = {} }, ios7.pickerWheel ) end },
	{ "column without labels", function() require( "widget_pickerWheel" ).new( { columns = { { startIndex = 1 } } }, ios7.pickerWheel ) end },
	{ "picker column index", function()
		local p = require( "widget_pickerWheel" ).new( { columns = { { labels = { 1, 2 } } } }, ios7.pickerWheel )
		p:selectValue( 2, 1 )
	end },
	{ "stepper bounds", function() require( "widget_stepper" ).new( { minimumValue = 5, maximumValue = 1 }, ios7.stepper ) end },
	{ "own sheet without frames", function()
		local sheet = graphics.newImageSheet( "widget_theme_ios7.png", require( "widget_theme_ios7_sheet" ):getSheet() )
		require( "widget_spinner" ).new( { sheet = sheet } )
	end },
	-- Through the library: number options that are not numbers, methods called with '.'.
	{ "slider value", function() require( "widget" ).newSlider{ value = "x" } end },
	{ "button width", function() require( "widget" ).newButton{ label = "a", width = {} } end },
	{ "stepper start", function() require( "widget" ).newStepper{ initialValue = "3" } end },
	{ "button dot call", function() local b = require( "widget" ).newButton{ label = "a" }; b.setLabel( "x" ) end },
	{ "slider dot call", function() local s = require( "widget" ).newSlider{}; s.setValue( 5 ) end },
	{ "switch dot removal", function() local s = require( "widget" ).newSwitch{}; s.removeSelf() end },
	{ "colon calls", function()
		local b = require( "widget" ).newButton{ label = "a", x = 10, y = 20 }
		b:setLabel( "b" )
		local s = require( "widget" ).newSlider{ value = 10 }
		s:setValue( 30 )
		print( "colon calls: " .. b:getLabel() .. " " .. s.value .. " " .. b.x .. " " .. b.y )
	end },
}
for _, c in ipairs( cases ) do
	local ok, message = pcall( c[2] )
	print( c[1] .. ": " .. ( ok and "no error" or tostring( message ) ) )
end

-- Odd values are brought into range rather than refused.
local slider = require( "widget_slider" ).new( { value = 0 / 0 }, ios7.slider )
slider:setValue( 250 )
local progress = require( "widget_progressView" ).new( {}, ios7.progressView )
progress:setProgress( -3 )
print( "slider " .. slider.value .. ", progress " .. progress:getProgress() )

for _, name in ipairs( { "widget_theme_ios7", "widget_theme_android" } ) do
	local path = system.pathForFile( name .. ".png", system.ResourceDirectory ) or "nil"
	print( name .. ": " .. ( path:find( "LumoraResources.bundle/", 1, true ) and "engine copy" or "game's own file" ) )
end
