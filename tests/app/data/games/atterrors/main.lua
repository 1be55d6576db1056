-- Listeners of tracking answers that fail: each failure is reported as an unhandled error
-- and the run goes on to the next answer and the next frames.
local att = require "plugin.att"

Runtime:addEventListener( "unhandledError", function( e ) print( "reported: " .. e.errorMessage ) return true end )
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )

att.request( function( e ) error( "the listener of " .. e.status .. " failed", 0 ) end )
-- A table listener whose method is gone by the time the answer comes.
local holder = { att = function() print( "never" ) end }
att.request( holder )
holder.att = nil
att.request( function( e ) print( "frame " .. frame .. ": the next listener gets " .. e.status ) end )
timer.performWithDelay( 300, function() print( "frame " .. frame .. ": still running" ) end )
