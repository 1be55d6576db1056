-- Photo and video pickers answered by "picker" script lines: picked photos as image
-- objects or written to a destination by its ending, cancels, picked videos with their
-- URL, duration and size, the camera, and the photo album.
local frame = 1
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )

local function dump( label, e )
	local keys = {}
	for k in pairs( e ) do keys[#keys + 1] = k end
	table.sort( keys )
	local parts = {}
	for _, k in ipairs( keys ) do
		local v = e[k]
		if k == "url" then v = v:gsub( "^file://.*/", "file://.../" ) end
		if k == "fileSize" and e.url:find( "recorded" ) then v = v > 1000 and "over 1000" or v end
		if k == "target" then v = string.format( "image %dx%d", v.width, v.height ) end
		parts[#parts + 1] = k .. "=" .. tostring( v )
	end
	print( "frame " .. frame .. " " .. label, table.concat( parts, " " ) )
end

local function firstBytes( name )
	local path = system.pathForFile( name, system.DocumentsDirectory )
	local f = io.open( path, "rb" )
	if not f then return "no file" end
	local b = f:read( 2 )
	f:close()
	return string.format( "%02X %02X", b:byte( 1 ), b:byte( 2 ) )
end

print( "camera", media.hasSource( media.Camera ) )
print( "library", media.hasSource( media.PhotoLibrary ) )

local steps
local function nextStep()
	local step = table.remove( steps, 1 )
	if step then step() end
end
local function listener( label, after )
	return function( e )
		dump( label, e )
		if after then after() end
		nextStep()
	end
end

steps = {
	function() media.selectPhoto( { mediaSource = media.PhotoLibrary, listener = listener( "photo 2" ) } ) end,
	function()
		media.selectPhoto( { listener = listener( "to JPG", function() print( "out.JPG starts", firstBytes( "out.JPG" ) ) end ),
			destination = { baseDir = system.DocumentsDirectory, filename = "out.JPG" } } )
	end,
	function()
		media.selectPhoto( { listener = listener( "to gif", function() print( "out.gif", firstBytes( "out.gif" ) ) end ),
			destination = { baseDir = system.DocumentsDirectory, filename = "out.gif" } } )
	end,
	function() media.selectPhoto( { listener = { completion = function( self, e ) dump( "cancelled photo", e ) nextStep() end } } ) end,
	function() media.selectVideo( { listener = listener( "video 1" ) } ) end,
	function() media.selectVideo( { listener = listener( "short video" ) } ) end,
	function() media.captureVideo( { preferredQuality = "medium", preferredMaxDuration = 1, listener = listener( "medium camera video" ) } ) end,
	function() media.captureVideo( { preferredQuality = "best", listener = listener( "unknown quality" ) } ) end,
	function() media.capturePhoto( { listener = listener( "camera photo" ) } ) end,
	function() media.show( media.SavedPhotosAlbum, listener( "shown" ) ) end,
	function()
		media.save( "picks/a.png" )
		media.save( "picks/b.png", system.ResourceDirectory )
		media.save( "nothing.png" )
		print( "saved" )
	end,
}
nextStep()
