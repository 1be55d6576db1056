-- Game controllers as the game sees them: their devices, status changes, buttons, axes,
-- the pause button and motion, each line stamped with the frame it arrived in.
local frame = 1
local firstSeen = {} -- descriptor -> the device object first seen under it

local function text( value )
	if type( value ) == "number" then return string.format( "%.3f", value ) end
	return tostring( value )
end

local function describe( device )
	local same = firstSeen[device.descriptor]
	if same == nil then
		firstSeen[device.descriptor] = device
		same = "new"
	else
		same = ( same == device ) and "same" or "other"
	end
	local axes = {}
	for _, axis in ipairs( device:getAxes() ) do
		axes[#axes + 1] = string.format( "%d:%s:%g..%g", axis.number, axis.type, axis.minValue, axis.maxValue )
	end
	return string.format( "%s [%s] state=%s player=%s driver=%s name=%s product=%s profile=%s type=%s axes={%s}",
		device.descriptor, same, device.connectionState, tostring( device.playerNumber ), text( device.driver ),
		text( device.displayName ), text( device.productName ), text( device.MFiProfile ), device.type,
		table.concat( axes, "," ) )
end

Runtime:addEventListener( "inputDeviceStatus", function( e )
	print( string.format( "%d status changed=%s reconfigured=%s %s", frame, tostring( e.connectionStateChanged ),
		tostring( e.reconfigured ), describe( e.device ) ) )
end )

Runtime:addEventListener( "key", function( e )
	print( string.format( "%d key %s %s %s code=%d modifiers=%s", frame, e.descriptor, e.keyName, e.phase,
		e.nativeKeyCode, tostring( e.isShiftDown or e.isAltDown or e.isCtrlDown or e.isCommandDown ) ) )
end )

Runtime:addEventListener( "axis", function( e )
	print( string.format( "%d axis %s %d:%s raw=%s normalized=%s", frame, e.device.descriptor, e.axis.number,
		e.axis.type, text( e.rawValue ), text( e.normalizedValue ) ) )
end )

local function accelerometer( e )
	print( string.format( "%d accelerometer %s gravity=%s,%s,%s instant=%s,%s,%s raw=%s,%s,%s shake=%s dt=%s", frame,
		e.device and e.device.descriptor or "none", text( e.xGravity ), text( e.yGravity ), text( e.zGravity ),
		text( e.xInstant ), text( e.yInstant ), text( e.zInstant ), text( e.xRaw ), text( e.yRaw ), text( e.zRaw ),
		tostring( e.isShake ), text( e.deltaTime ) ) )
end
Runtime:addEventListener( "accelerometer", accelerometer )

Runtime:addEventListener( "enterFrame", function()
	if frame == 2 then
		for _, device in ipairs( system.getInputDevices() ) do
			print( "2 listed " .. describe( device ) )
		end
	elseif frame == 30 then
		Runtime:removeEventListener( "accelerometer", accelerometer )
		print( "30 accelerometer off" )
	elseif frame == 32 then
		Runtime:addEventListener( "accelerometer", accelerometer )
		print( "32 accelerometer on" )
	end
	frame = frame + 1
end )
