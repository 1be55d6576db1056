-- Images written to the documents directory at run time, loaded back through every call
-- that takes a base directory. The sheet has four 16 x 16 cells: red, green, blue, yellow;
-- the mask's left half is black.
display.setDefault( "background", 0, 0, 0.5 )

local function copy( name, copyName )
	local source = assert( io.open( system.pathForFile( name ), "rb" ) )
	local bytes = source:read( "*a" )
	source:close()
	local path = system.pathForFile( copyName, system.DocumentsDirectory )
	local target = assert( io.open( path, "wb" ) )
	target:write( bytes )
	target:close()
	return path
end

local docs = system.DocumentsDirectory
print( "written", copy( "sheet.png", "saved-sheet.png" ) == system.pathForFile( "saved-sheet.png", docs, true ) )
copy( "mask.png", "saved-mask.png" )
print( "not a resource", system.pathForFile( "saved-sheet.png" ), system.pathForFile( "saved-sheet.png", system.ResourceDirectory, true ) )

local image = display.newImage( "saved-sheet.png", docs )
image.x, image.y = 32, 8
print( "newImage", image.width, image.height )

local rect = display.newImageRect( "saved-sheet.png", docs, 64, 16 )
rect.x, rect.y = 32, 40
print( "newImageRect", rect.width, rect.height )

local sheet = graphics.newImageSheet( "saved-sheet.png", docs, { width = 16, height = 16, numFrames = 4 } )
local cell = display.newImage( sheet, 3 )
cell.x, cell.y = 8, 72
print( "sheet frame", cell.width, cell.height )

local filled = display.newRect( 100, 100, 40, 40 )
filled.fill = { type = "image", filename = "saved-sheet.png", baseDir = docs }

local masked = display.newRect( 160, 160, 40, 40 )
masked:setMask( graphics.newMask( "saved-mask.png", docs ) )

local texture = graphics.newTexture( { type = "image", filename = "saved-sheet.png", baseDir = docs } )
print( "texture", texture.type, texture.baseDir == system.VirtualTexturesDirectory )
local fromTexture = display.newImage( texture.filename, texture.baseDir )
fromTexture.x, fromTexture.y = 232, 8
print( "from texture", fromTexture.width, fromTexture.height )
texture:releaseSelf()

-- The same name in the resource directory is not there.
print( "resource image", display.newImage( "saved-sheet.png" ) )
