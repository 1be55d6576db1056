-- Every read-only property of the display library, one per line as "name value"; the test
-- writes config.lua with the content settings and checks each value against its formula.
local names = {
	"contentWidth", "contentHeight", "viewableContentWidth", "viewableContentHeight", "statusBarHeight", "fps",
	"screenOriginX", "screenOriginY", "contentScaleX", "contentScaleY", "contentCenterX", "contentCenterY",
	"pixelWidth", "pixelHeight", "actualContentWidth", "actualContentHeight", "topStatusBarContentHeight",
	"bottomStatusBarContentHeight", "safeScreenOriginX", "safeScreenOriginY", "safeActualContentWidth",
	"safeActualContentHeight", "stageWidth", "stageHeight",
}
for _, name in ipairs( names ) do
	print( name, string.format( "%.6f", display[name] ) )
end
print( "imageSuffix", tostring( display.imageSuffix ) )
print( "currentStage", display.currentStage == display.getCurrentStage() )
print( "unknown", display.noSuchProperty )
