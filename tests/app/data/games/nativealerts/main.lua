-- Alerts, the activity indicator, system pop-ups and the request to exit, driven by the
-- input script; what the listeners hear is printed.
display.setDefault( "background", 0, 0, 1 )

local function listener( event )
	print( "completion", event.name, event.index, event.action )
end

local first = native.showAlert( "T", "M", { "a", "b", {}, "c" }, listener )
print( "alert", type( first ) )
-- A second alert is refused while one shows: its userdata has no alert, and cancelling it
-- leaves the first one up.
local refused = native.showAlert( "U", "N", { "x" } )
print( "second while one shows", type( refused ) )
native.cancelAlert( refused, 1 )
print( "bad title", native.showAlert( {}, "M" ) )

local second
Runtime:addEventListener( "enterFrame", function( event )
	local frame = event.frame
	if frame == 4 then
		-- The script pressed a missing button 3 of the first alert, then button 2.
		second = native.showAlert( "V", "W", { "one", "two" }, { completion = function( self, event ) listener( event ) end } )
		print( "second alert", type( second ) )
	elseif frame == 5 then
		native.cancelAlert( second, 1 )
		native.cancelAlert( second, 1 )
		print( "cancelled twice" )
		print( "cancel a non-alert", pcall( native.cancelAlert, {} ) )
	elseif frame == 6 then
		native.setActivityIndicator( true )
	elseif frame == 8 then
		native.setActivityIndicator( false )
	elseif frame == 9 then
		print( "showPopup mail 5", native.showPopup( "mail", 5 ) )
		print( "showPopup appStore", native.showPopup( "appStore" ) )
		print( "showPopup rateApp", native.showPopup( "rateApp", { iOSAppId = "123" } ) )
		print( "canShowPopup", native.canShowPopup( "rateApp" ), native.canShowPopup( "sms" ) )
		print( "setProperty", pcall( native.setProperty, {}, 1 ) )
		print( "getProperty", pcall( native.getProperty ) )
		native.hidePopup( 5 )
		native.hidePopup( "mail" )
	elseif frame == 10 then
		native.requestExit()
	end
end )

Runtime:addEventListener( "system", function( event ) print( "system", event.type ) end )
