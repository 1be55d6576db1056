-- Full-screen ads. A rewarded video plays to its end (began, ended, reward, hidden) and is
-- loaded again by itself; a second rewarded load with another unit keeps the first ad. An
-- interstitial shown with a placement is clicked and closed by script lines and is not
-- loaded again; the next one fails to display and is loaded again at once. Each event is
-- printed with the frame it arrived in. The rewarded
-- video shown last is finished early by a "reward" line and closed by a "hide" line.
local ads = require "plugin.applovinMax"
local describe = require "describe"

display.setDefault( "background", 0, 0, 0 )
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
local counts = {}
local function listener( event )
	print( "event", frame, describe( event ) )
	local key = tostring( event.type ) .. "." .. event.phase
	counts[key] = ( counts[key] or 0 ) + 1
	local n = counts[key]
	if key == "rewardedVideo.loaded" then
		if n == 1 then
			ads.load( "rewardedVideo", { iOSUnitId = "reward-b" } )
		elseif n == 2 then
			ads.show( "rewardedVideo" )
		elseif n == 3 then
			ads.show( "interstitial", { placement = "level-end" } )
		end
	elseif key == "interstitial.hidden" then
		-- Not loaded again by itself: the game loads the next one a second later.
		print( "interstitial ready after it was hidden", ads.isLoaded( "interstitial" ) )
		timer.performWithDelay( 1000, function() ads.load( "interstitial", { iOSUnitId = "inter" } ) end )
	elseif key == "interstitial.loaded" and n == 2 then
		ads.show( "interstitial", "second" )
	elseif key == "interstitial.loaded" and n == 3 then
		ads.show( true )
	end
end

ads.init( listener, {} )
ads.load( true, { iOSUnitId = "reward-a" } )
ads.load( "interstitial", { iOSUnitId = "inter" } )
