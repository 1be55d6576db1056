-- The theme tables: every theme module is the table newTheme builds from its palette. Kept
-- apart from the front module "widget" because that module loads the default theme itself.
local M = {}

-- The frame names are those of the sheets drawn by tools/widget-themes/generate.py.

local function nineSlices( entry, prefix )
	local parts = { "topLeft", "topMiddle", "topRight", "middleLeft", "middle", "middleRight",
		"bottomLeft", "bottomMiddle", "bottomRight" }
	for _, part in ipairs( parts ) do
		entry[part .. "Frame"] = prefix .. part
		entry[part .. "OverFrame"] = prefix .. part .. "Over"
	end
	return entry
end

-- The sheet's file: the display's image suffix picks a larger version when the game has one.
local function sheetFile( name )
	local suffix = display.imageSuffix
	if type( suffix ) == "string" and suffix ~= "" then
		local file = name .. suffix .. ".png"
		if system.pathForFile( file, system.ResourceDirectory ) then
			return file
		end
	end
	return name .. ".png"
end

-- palette: accent, text, labelOver, font, fontSize, emboss, alphaFade (colours as { r, g, b }).
function M.newTheme( name, palette )
	local sheet, data = sheetFile( name ), name .. "_sheet"
	local function entry( t )
		t.sheet, t.data = sheet, data
		return t
	end
	local theme = {}

	theme.button = entry( nineSlices( {
		width = 180, height = 40,
		labelColor = { default = palette.accentText or palette.accent, over = palette.labelOver },
		font = palette.font or native.systemFont, fontSize = palette.fontSize or 14,
		emboss = palette.emboss or false, alphaFade = palette.alphaFade or false,
	}, "button_" ) )

	theme.scrollBar = entry( {
		width = 5, height = 5,
		topFrame = "scrollBar_top", middleFrame = "scrollBar_middle", bottomFrame = "scrollBar_bottom",
	} )

	theme.slider = entry( {
		frameWidth = 10, frameHeight = 10, handleWidth = 28, handleHeight = 28,
		leftFrame = "slider_leftFill", middleFrame = "slider_middle", rightFrame = "slider_right",
		fillFrame = "slider_fill", topFrame = "slider_top", middleVerticalFrame = "slider_middleVertical",
		bottomFrame = "slider_bottomFill", fillVerticalFrame = "slider_fillVertical",
		handleFrame = "slider_handle",
	} )

	local onOff = {
		onOffBackgroundFrame = "switch_onOffOn", onOffBackgroundOffFrame = "switch_onOffOff",
		onOffBackgroundWidth = 60, onOffBackgroundHeight = 30,
		onOffHandleDefaultFrame = "switch_handle", onOffHandleOverFrame = "switch_handleOver",
		onOffHandleWidth = 30, onOffHandleHeight = 30,
	}
	theme.switch = entry( {
		onOff = entry( onOff ),
		radio = entry( { width = 30, height = 30, frameOff = "switch_radioOff", frameOn = "switch_radioOn" } ),
		checkbox = entry( { width = 30, height = 30, frameOff = "switch_checkboxOff", frameOn = "switch_checkboxOn" } ),
	} )
	for k, v in pairs( onOff ) do
		theme.switch[k] = v
	end

	theme.segmentedControl = entry( {
		width = 12, height = 30, dividerFrameWidth = 1, dividerFrameHeight = 30,
		leftSegmentFrame = "segmentedControl_left", leftSegmentSelectedFrame = "segmentedControl_leftOn",
		middleSegmentFrame = "segmentedControl_middle", middleSegmentSelectedFrame = "segmentedControl_middleOn",
		rightSegmentFrame = "segmentedControl_right", rightSegmentSelectedFrame = "segmentedControl_rightOn",
		dividerFrame = "segmentedControl_divider",
		labelColor = { default = palette.accent, over = { 1, 1, 1 } },
		labelSize = palette.fontSize or 14, labelFont = palette.font or native.systemFont,
	} )

	theme.tabBar = entry( {
		backgroundFrame = "tabBar_background", backgroundFrameWidth = 8, backgroundFrameHeight = 52,
		tabSelectedLeftFrame = "tabBar_selectedLeft", tabSelectedMiddleFrame = "tabBar_selectedMiddle",
		tabSelectedRightFrame = "tabBar_selectedRight", tabSelectedFrameWidth = 8, tabSelectedFrameHeight = 52,
		iconDefaultFrame = "tabBar_iconDefault", iconOverFrame = "tabBar_iconOver", iconWidth = 32, iconHeight = 32,
		labelColor = { default = palette.tabLabel or { 0.56, 0.56, 0.56 }, over = palette.accent },
		labelSize = 10, labelFont = palette.font or native.systemFont,
	} )

	theme.stepper = entry( {
		width = 96, height = 30,
		defaultFrame = "stepper_default", noMinusFrame = "stepper_noMinus", noPlusFrame = "stepper_noPlus",
		minusActiveFrame = "stepper_minusActive", plusActiveFrame = "stepper_plusActive",
	} )

	theme.spinner = entry( {
		width = 40, height = 40, startFrame = "spinner_spinner", deltaAngle = 30, incrementEvery = 80,
	} )

	theme.progressView = entry( {
		fillOuterLeftFrame = "progressView_leftOuter", fillOuterMiddleFrame = "progressView_middleOuter",
		fillOuterRightFrame = "progressView_rightOuter", fillOuterWidth = 10, fillOuterHeight = 10,
		fillInnerLeftFrame = "progressView_leftFill", fillInnerMiddleFrame = "progressView_middleFill",
		fillInnerRightFrame = "progressView_rightFill", fillWidth = 10, fillHeight = 10,
	} )

	theme.searchField = entry( {
		leftFrame = "searchField_leftEdge", middleFrame = "searchField_middle", rightFrame = "searchField_rightEdge",
		magnifyingGlassFrame = "searchField_magnifyingGlass", cancelFrame = "searchField_remove",
		edgeWidth = 15, edgeHeight = 30, magnifyingGlassFrameWidth = 16, magnifyingGlassFrameHeight = 16,
		cancelFrameWidth = 16, cancelFrameHeight = 16,
		textColor = { 0, 0, 0 }, placeholderColor = { 0.6, 0.6, 0.6 },
	} )

	theme.pickerWheel = entry( {
		backgroundFrame = "pickerWheel_background", backgroundFrameWidth = 8, backgroundFrameHeight = 222,
		overlayFrame = "pickerWheel_overlay", overlayFrameWidth = 8, overlayFrameHeight = 222,
		separatorFrame = "pickerWheel_separator", separatorFrameWidth = 2, separatorFrameHeight = 222,
		rowHeight = 40, fontSize = 20, font = palette.font or native.systemFont,
		fontColor = palette.pickerText or { 0.6, 0.6, 0.6 }, fontColorSelected = palette.text,
	} )

	theme.tableView = entry( {
		rowColor = { default = palette.rowColor or { 1, 1, 1 }, over = palette.rowOver or { 0.82, 0.82, 0.82 } },
		lineColor = palette.lineColor or { 0.86, 0.86, 0.86 },
		categoryRowColor = palette.categoryColor or { 0.95, 0.95, 0.95 },
	} )

	return theme
end

return M
