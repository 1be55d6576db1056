-- Every widget kind of the theme sheets, drawn with each theme in turn: theme k is on screen
-- from frame 10k - 9 to frame 10k (k = 1..5), so a capture of frame 10k - 5 shows it. Each
-- widget's answers that depend on its theme's sizes are printed.
local themes = { "widget_theme_ios7", "widget_theme_ios", "widget_theme_android",
	"widget_theme_android_holo_dark", "widget_theme_android_holo_light" }

-- Every frame a theme names (for every widget kind, the button, scroll bar and table view
-- included) must be in its sheet; answers how many it names and those missing.
local function checkFrames( theme )
	local count, missing = 0, {}
	local function visit( entry, path )
		for key, value in pairs( entry ) do
			if type( value ) == "table" then
				visit( value, path .. "." .. key )
			elseif type( value ) == "string" and ( key:find( "Frame$" ) or key:find( "^frame" ) ) then
				count = count + 1
				if not require( entry.data ):getFrameIndex( value ) then
					missing[#missing + 1] = path .. "." .. key .. "=" .. value
				end
			end
		end
	end
	visit( theme, "" )
	table.sort( missing )
	return count, missing
end

local function build( themeName )
	local theme = require( themeName )
	local count, missing = checkFrames( theme )
	print( themeName .. ": " .. count .. " frames named, missing: [" .. table.concat( missing, " " ) .. "]" )
	local g = display.newGroup()
	local function add( w ) g:insert( w ) return w end
	local picker = add( require( "widget_pickerWheel" ).new( { left = 10, top = 10, width = 200,
		columns = { { labels = { "a", "b", "c", "d" }, startIndex = 2 }, { labels = { "1", "2", "3" }, startIndex = 3 } } },
		theme.pickerWheel ) )
	local slider = add( require( "widget_slider" ).new( { left = 230, top = 20, width = 200, value = 50 }, theme.slider ) )
	local on = add( require( "widget_switch" ).new( { x = 260, y = 90, initialSwitchState = true }, theme.switch ) )
	local radio = add( require( "widget_switch" ).new( { x = 330, y = 90, style = "radio", initialSwitchState = true }, theme.switch.radio ) )
	local box = add( require( "widget_switch" ).new( { x = 380, y = 90, style = "checkbox" }, theme.switch ) )
	local segments = add( require( "widget_segmentedControl" ).new( { left = 230, top = 120, segmentWidth = 60,
		segments = { "One", "Two", "Three" }, defaultSegment = 2 }, theme.segmentedControl ) )
	local stepper = add( require( "widget_stepper" ).new( { left = 230, top = 170, initialValue = 3 }, theme.stepper ) )
	local spinner = add( require( "widget_spinner" ).new( { x = 440, y = 185 }, theme.spinner ) )
	local progress = add( require( "widget_progressView" ).new( { left = 230, top = 225, width = 200 }, theme.progressView ) )
	progress:setProgress( 0.5 )
	local search = add( require( "widget_searchField" ).new( { left = 10, top = 250, width = 200, placeholder = "Search" }, theme.searchField ) )
	local tabs = add( require( "widget_tabbar" ).new( { left = 0, top = 588, width = 480,
		buttons = { { id = "home", label = "Home", selected = true }, { id = "list", label = "List" }, { id = "more", label = "More" } } },
		theme.tabBar ) )
	local vertical = add( require( "widget_slider" ).new( { x = 460, y = 400, orientation = "vertical", height = 200, value = 25 }, theme.slider ) )
	local kinds = { picker, slider, on, radio, box, segments, stepper, spinner, progress, search, tabs, vertical }
	local line = { themeName }
	for _, w in ipairs( kinds ) do
		line[#line + 1] = string.format( "%s %dx%d", w._widgetType, math.floor( w.contentWidth + 0.5 ), math.floor( w.contentHeight + 0.5 ) )
	end
	print( table.concat( line, "\t" ) )
	return g
end

-- Each widget goes by its own removeSelf, which runs its _finalize.
local function clear( g )
	for i = g.numChildren, 1, -1 do
		g[i]:removeSelf()
	end
	g:removeSelf()
end

local current
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if ( frame - 1 ) % 10 == 0 then
		if current then clear( current ) end
		current = themes[( frame - 1 ) / 10 + 1] and build( themes[( frame - 1 ) / 10 + 1] )
	end
end )
