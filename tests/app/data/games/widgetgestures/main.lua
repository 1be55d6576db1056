-- The widgets of the theme sheets answering their gestures (input.jsonl): sliders dragged,
-- switches, radio buttons and a check box toggled (and the check box ignoring a touch once
-- disabled), segments and tabs selected, a stepper pressed and held (and removed while
-- held), picker wheel columns dragged slowly, flung and tapped, a search field typed into, a
-- spinner turning until it is removed. Every listener call is printed.
local theme = require( "widget_theme_ios7" )
local frame = 0

local function log( ... )
	print( frame .. "\t" .. table.concat( { ... }, " " ) )
end

local slider = require( "widget_slider" ).new( { x = 150, y = 40, width = 200, value = 50,
	listener = function( e ) log( "slider", e.phase, e.value ) end }, theme.slider )

local column = require( "widget_slider" ).new( { x = 460, y = 400, height = 200, orientation = "vertical", value = 0,
	listener = function( e ) log( "vertical slider", e.phase, e.value ) end }, theme.slider )

local function switchLog( name )
	return function( e ) log( name, e.phase, tostring( e.target.isOn ) ) end
end
local toggle = require( "widget_switch" ).new( { x = 60, y = 110, onRelease = switchLog( "onOff" ) }, theme.switch )
local radios = display.newGroup()
local radio1 = require( "widget_switch" ).new( { x = 150, y = 110, style = "radio", id = "r1", initialSwitchState = true }, theme.switch.radio )
local radio2 = require( "widget_switch" ).new( { x = 200, y = 110, style = "radio", id = "r2", onEvent = switchLog( "radio2" ) }, theme.switch.radio )
radios:insert( radio1 )
radios:insert( radio2 )
local box = require( "widget_switch" ).new( { x = 250, y = 110, style = "checkbox", onPress = switchLog( "checkbox" ) }, theme.switch )

local segments = require( "widget_segmentedControl" ).new( { x = 150, y = 170, segmentWidth = 50,
	segments = { "A", "B", "C", "D" },
	onPress = function( e ) log( "segment", e.target.segmentNumber, e.target.segmentLabel ) end }, theme.segmentedControl )

local stepper = require( "widget_stepper" ).new( { x = 350, y = 170, minimumValue = 0, maximumValue = 3,
	timerIncrementSpeed = 300, changeSpeedAtIncrement = 2,
	onPress = function( e ) log( "stepper", e.phase, e.value ) end }, theme.stepper )

local picker = require( "widget_pickerWheel" ).new( { x = 150, y = 360, width = 200,
	columns = { { labels = { "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8" } }, { labels = { "x", "y", "z" }, startIndex = 2 } },
	onValueSelected = function( e ) log( "picker", e.column, e.row ) end }, theme.pickerWheel )

local function tabPress( e ) log( "tab", e.target.id ) end
local tabs = require( "widget_tabbar" ).new( { left = 0, top = 588, width = 480, buttons = {
	{ id = "home", label = "Home", selected = true, onPress = tabPress },
	{ id = "list", label = "List", onPress = tabPress },
	{ id = "more", label = "More", onPress = tabPress } } }, theme.tabBar )

local search = require( "widget_searchField" ).new( { x = 350, y = 250, width = 200, placeholder = "Find",
	listener = function( e ) log( "search", e.phase, "[" .. e.text .. "]", e.newCharacters and ( "+[" .. e.newCharacters .. "]" ) or "" ) end },
	theme.searchField )

local spinner = require( "widget_spinner" ).new( { x = 420, y = 110 }, theme.spinner )
spinner:start()

local progress = require( "widget_progressView" ).new( { x = 350, y = 210, width = 200 }, theme.progressView )
progress:setProgress( 1.5 )

local function summary()
	local values = picker:getValues()
	log( "state", "slider=" .. slider.value, "vertical=" .. column.value, "onOff=" .. tostring( toggle.isOn ), "radio1=" .. tostring( radio1.isOn ),
		"radio2=" .. tostring( radio2.isOn ), "checkbox=" .. tostring( box.isOn ), "segment=" .. segments.segmentNumber,
		"stepper=" .. stepper:getValue(), "picker=" .. values[1].value .. "," .. values[2].value,
		"search=[" .. search:getText() .. "]", "progress=" .. progress:getProgress() )
end

local spun
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 1 or frame == 150 then summary() end
	if frame == 20 then
		log( "spinner turned", tostring( spinner[1].rotation ~= 0 ) )
	end
	if frame == 125 then
		box:setEnabled( false )
		stepper:setValue( 99 )
		log( "stepper set", stepper:getValue() )
		stepper:setValue( 1 )
	end
	if frame == 144 then
		log( "stepper removed while held" )
		stepper:removeSelf()
	end
	if frame == 151 then
		spun = spinner[1].rotation
		spinner:removeSelf()
	end
	if frame == 160 and spun then
		log( "spinner still after removal", tostring( spinner[1] == nil or spinner[1].rotation == spun ) )
	end
end )
