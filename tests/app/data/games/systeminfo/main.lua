-- system.getInfo, event sources, sensor rates and the other device entry points of the
-- system library. Values that describe this machine are printed on "machine" lines for
-- the test to compare with the machine; everything else is fixed.

local function show( ... )
	local parts = {}
	for i = 1, select( '#', ... ) do parts[#parts + 1] = tostring( ( select( i, ... ) ) ) end
	print( table.concat( parts, "\t" ) )
end

-- Keys and the type of their value.
local keys = {
	"name", "manufacturer", "model", "deviceID", "hardwareId", "osId", "macId", "udid",
	"iosAdvertisingIdentifier", "iosIdentifierForVendor", "environment", "platformName", "platform",
	"platformVersion", "graphicsPipelineVersion", "graphicsBackend", "architectureInfo", "textureMemoryUsed",
	"maxTextureSize", "supportsScreenCapture", "targetAppStore", "version", "build", "credits", "copyright",
	"GL_VENDOR", "GL_RENDERER", "GL_VERSION", "GL_SHADING_LANGUAGE_VERSION", "GL_EXTENSIONS",
	"gpuSupportsHighPrecisionFragmentShaders", "gpuSupportsScaledCaptures", "maxUniformVectorsCount",
	"maxVertexTextureUnits", "maxVertexAttributes", "appName", "bundleID", "noSuchKey",
}
for _, key in ipairs( keys ) do
	show( "type", key, type( system.getInfo( key ) ) )
end

-- Values the platform layer fixes.
for _, key in ipairs( { "environment", "platformName", "platform", "graphicsPipelineVersion",
		"supportsScreenCapture", "targetAppStore", "version", "build" } ) do
	show( "value", key, system.getInfo( key ) )
end

-- Values of this machine.
for _, key in ipairs( { "name", "manufacturer", "model", "platformVersion", "architectureInfo" } ) do
	show( "machine", key, system.getInfo( key ) )
end

-- The device identifier: 32 lower-case hex digits, the same on every call, digesting the
-- stored identifier default.
local id = system.getInfo( "deviceID" )
show( "deviceID form", #id, id:match( "^[0-9a-f]+$" ) ~= nil, id == system.getInfo( "deviceID" ),
	id == system.getInfo( "hardwareId" ) )
show( "machine", "deviceID", id )
show( "machine", "stored", system.getPreference( "app", "LumoraID" ) )

-- Numbers are integers where they count things.
local used = system.getInfo( "textureMemoryUsed" )
show( "counts", used >= 0 and used % 1 == 0, system.getInfo( "maxTextureSize" ) % 1 == 0 )
local units = system.getInfo( "maxVertexTextureUnits" )
show( "vertex texture units", units == 0 or units == 2 )
local instancing = system.getInfo( "instancingSupport" )
show( "instancing", instancing == false or ( type( instancing ) == "table" and type( instancing.vertexReplication ) == "string"
	and type( instancing.hasInstanceID ) == "boolean" ) )

-- Bad keys.
show( "no key", select( '#', system.getInfo() ) )
show( "table key", select( '#', system.getInfo( {} ) ) )

-- Event sources: the last argument names one.
for _, name in ipairs( { "orientation", "accelerometer", "gyroscope", "location", "heading", "multitouch",
		"collision", "preCollision", "postCollision", "particleCollision", "key", "inputDeviceStatus",
		"mouse", "Orientation", "touch" } ) do
	show( "source", name, system.hasEventSource( name ), Runtime:hasEventSource( name ) )
end
show( "source", "last argument", system.hasEventSource( "mouse", "key" ) )
show( "source", "number", system.hasEventSource( 5 ) )
show( "source", "none", system.hasEventSource() )

-- Sensor rates are clamped to 10..100 samples a second.
for _, hz in ipairs( { 5, 10, 60, 100, 200, -3 } ) do
	show( "accelerometer", hz )
	system.setAccelerometerInterval( hz )
	show( "gyroscope", hz )
	system.setGyroscopeInterval( hz )
end

-- Haptics: an unknown type warns and vibrates; known ones do not warn.
system.vibrate()
system.vibrate( "impact", "heavy" )
system.vibrate( "selection" )
system.vibrate( "notification", "error" )
show( "vibrate", "bogus" )
system.vibrate( "bogus" )
show( "vibrate", "not a string" )
system.vibrate( 5 ) -- no type: no warning

-- Notifications: deprecated; the notifications plug-in schedules them.
show( "schedule", type( system.scheduleNotification( 60, { alert = "hi" } ) ) )
system.cancelNotification()
system.cancelNotification( 5 )
show( "cancel nil", pcall( system.cancelNotification, nil ) )

-- Orientation and input devices.
show( "orientation", system.orientation, system.launchOrientation, system.nothing )
show( "input devices", #system.getInputDevices(), system.getInputDevices() ~= system.getInputDevices() )
system.orientation = "changed" -- a plain field of the table from now on
show( "assigned", system.orientation )

-- Listener switches and features answer nothing.
show( "switches", select( '#', system.activate( "multitouch" ) ), select( '#', system.deactivate( "multitouch" ) ),
	select( '#', system.beginListener( "bogus" ) ), select( '#', system.setTapDelay( -1 ) ),
	select( '#', system.setLocationAccuracy( 9.9 ) ), select( '#', system.setLocationThreshold( 3 ) ) )
