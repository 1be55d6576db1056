-- Frame rectangles of the widget themes' image sheets (widget_theme_*.png), which are
-- all laid out alike, and a frame's index by name.
-- Written by tools/widget-themes/generate.py; run it again instead of editing.
local sheet = {
	frames = {
		{ x = 1, y = 1, width = 8, height = 8 }, -- button_topLeft
		{ x = 11, y = 1, width = 8, height = 8 }, -- button_topMiddle
		{ x = 21, y = 1, width = 8, height = 8 }, -- button_topRight
		{ x = 31, y = 1, width = 8, height = 8 }, -- button_middleLeft
		{ x = 41, y = 1, width = 8, height = 8 }, -- button_middle
		{ x = 51, y = 1, width = 8, height = 8 }, -- button_middleRight
		{ x = 61, y = 1, width = 8, height = 8 }, -- button_bottomLeft
		{ x = 71, y = 1, width = 8, height = 8 }, -- button_bottomMiddle
		{ x = 81, y = 1, width = 8, height = 8 }, -- button_bottomRight
		{ x = 91, y = 1, width = 8, height = 8 }, -- button_topLeftOver
		{ x = 101, y = 1, width = 8, height = 8 }, -- button_topMiddleOver
		{ x = 111, y = 1, width = 8, height = 8 }, -- button_topRightOver
		{ x = 121, y = 1, width = 8, height = 8 }, -- button_middleLeftOver
		{ x = 131, y = 1, width = 8, height = 8 }, -- button_middleOver
		{ x = 141, y = 1, width = 8, height = 8 }, -- button_middleRightOver
		{ x = 151, y = 1, width = 8, height = 8 }, -- button_bottomLeftOver
		{ x = 161, y = 1, width = 8, height = 8 }, -- button_bottomMiddleOver
		{ x = 171, y = 1, width = 8, height = 8 }, -- button_bottomRightOver
		{ x = 181, y = 1, width = 5, height = 5 }, -- scrollBar_top
		{ x = 188, y = 1, width = 5, height = 5 }, -- scrollBar_middle
		{ x = 195, y = 1, width = 5, height = 5 }, -- scrollBar_bottom
		{ x = 202, y = 1, width = 10, height = 10 }, -- slider_leftFill
		{ x = 214, y = 1, width = 10, height = 10 }, -- slider_middle
		{ x = 226, y = 1, width = 10, height = 10 }, -- slider_right
		{ x = 238, y = 1, width = 10, height = 10 }, -- slider_fill
		{ x = 1, y = 13, width = 10, height = 10 }, -- slider_top
		{ x = 13, y = 13, width = 10, height = 10 }, -- slider_middleVertical
		{ x = 25, y = 13, width = 10, height = 10 }, -- slider_bottomFill
		{ x = 37, y = 13, width = 10, height = 10 }, -- slider_fillVertical
		{ x = 49, y = 13, width = 28, height = 28 }, -- slider_handle
		{ x = 79, y = 13, width = 60, height = 30 }, -- switch_onOffOn
		{ x = 141, y = 13, width = 60, height = 30 }, -- switch_onOffOff
		{ x = 203, y = 13, width = 30, height = 30 }, -- switch_handle
		{ x = 1, y = 45, width = 30, height = 30 }, -- switch_handleOver
		{ x = 33, y = 45, width = 30, height = 30 }, -- switch_radioOff
		{ x = 65, y = 45, width = 30, height = 30 }, -- switch_radioOn
		{ x = 97, y = 45, width = 30, height = 30 }, -- switch_checkboxOff
		{ x = 129, y = 45, width = 30, height = 30 }, -- switch_checkboxOn
		{ x = 161, y = 45, width = 12, height = 30 }, -- segmentedControl_left
		{ x = 175, y = 45, width = 12, height = 30 }, -- segmentedControl_middle
		{ x = 189, y = 45, width = 12, height = 30 }, -- segmentedControl_right
		{ x = 203, y = 45, width = 12, height = 30 }, -- segmentedControl_leftOn
		{ x = 217, y = 45, width = 12, height = 30 }, -- segmentedControl_middleOn
		{ x = 231, y = 45, width = 12, height = 30 }, -- segmentedControl_rightOn
		{ x = 245, y = 45, width = 1, height = 30 }, -- segmentedControl_divider
		{ x = 1, y = 77, width = 8, height = 52 }, -- tabBar_background
		{ x = 11, y = 77, width = 8, height = 52 }, -- tabBar_selectedLeft
		{ x = 21, y = 77, width = 8, height = 52 }, -- tabBar_selectedMiddle
		{ x = 31, y = 77, width = 8, height = 52 }, -- tabBar_selectedRight
		{ x = 41, y = 77, width = 32, height = 32 }, -- tabBar_iconDefault
		{ x = 75, y = 77, width = 32, height = 32 }, -- tabBar_iconOver
		{ x = 109, y = 77, width = 96, height = 30 }, -- stepper_default
		{ x = 1, y = 131, width = 96, height = 30 }, -- stepper_noMinus
		{ x = 99, y = 131, width = 96, height = 30 }, -- stepper_noPlus
		{ x = 1, y = 163, width = 96, height = 30 }, -- stepper_minusActive
		{ x = 99, y = 163, width = 96, height = 30 }, -- stepper_plusActive
		{ x = 197, y = 163, width = 40, height = 40 }, -- spinner_spinner
		{ x = 239, y = 163, width = 10, height = 10 }, -- progressView_leftOuter
		{ x = 1, y = 205, width = 10, height = 10 }, -- progressView_middleOuter
		{ x = 13, y = 205, width = 10, height = 10 }, -- progressView_rightOuter
		{ x = 25, y = 205, width = 10, height = 10 }, -- progressView_leftFill
		{ x = 37, y = 205, width = 10, height = 10 }, -- progressView_middleFill
		{ x = 49, y = 205, width = 10, height = 10 }, -- progressView_rightFill
		{ x = 61, y = 205, width = 15, height = 30 }, -- searchField_leftEdge
		{ x = 78, y = 205, width = 15, height = 30 }, -- searchField_middle
		{ x = 95, y = 205, width = 15, height = 30 }, -- searchField_rightEdge
		{ x = 112, y = 205, width = 16, height = 16 }, -- searchField_magnifyingGlass
		{ x = 130, y = 205, width = 16, height = 16 }, -- searchField_remove
		{ x = 148, y = 205, width = 8, height = 222 }, -- pickerWheel_background
		{ x = 158, y = 205, width = 8, height = 222 }, -- pickerWheel_overlay
		{ x = 168, y = 205, width = 2, height = 222 }, -- pickerWheel_separator
	},
	sheetContentWidth = 256,
	sheetContentHeight = 428,
}

local frameIndex = {
	["button_topLeft"] = 1,
	["button_topMiddle"] = 2,
	["button_topRight"] = 3,
	["button_middleLeft"] = 4,
	["button_middle"] = 5,
	["button_middleRight"] = 6,
	["button_bottomLeft"] = 7,
	["button_bottomMiddle"] = 8,
	["button_bottomRight"] = 9,
	["button_topLeftOver"] = 10,
	["button_topMiddleOver"] = 11,
	["button_topRightOver"] = 12,
	["button_middleLeftOver"] = 13,
	["button_middleOver"] = 14,
	["button_middleRightOver"] = 15,
	["button_bottomLeftOver"] = 16,
	["button_bottomMiddleOver"] = 17,
	["button_bottomRightOver"] = 18,
	["scrollBar_top"] = 19,
	["scrollBar_middle"] = 20,
	["scrollBar_bottom"] = 21,
	["slider_leftFill"] = 22,
	["slider_middle"] = 23,
	["slider_right"] = 24,
	["slider_fill"] = 25,
	["slider_top"] = 26,
	["slider_middleVertical"] = 27,
	["slider_bottomFill"] = 28,
	["slider_fillVertical"] = 29,
	["slider_handle"] = 30,
	["switch_onOffOn"] = 31,
	["switch_onOffOff"] = 32,
	["switch_handle"] = 33,
	["switch_handleOver"] = 34,
	["switch_radioOff"] = 35,
	["switch_radioOn"] = 36,
	["switch_checkboxOff"] = 37,
	["switch_checkboxOn"] = 38,
	["segmentedControl_left"] = 39,
	["segmentedControl_middle"] = 40,
	["segmentedControl_right"] = 41,
	["segmentedControl_leftOn"] = 42,
	["segmentedControl_middleOn"] = 43,
	["segmentedControl_rightOn"] = 44,
	["segmentedControl_divider"] = 45,
	["tabBar_background"] = 46,
	["tabBar_selectedLeft"] = 47,
	["tabBar_selectedMiddle"] = 48,
	["tabBar_selectedRight"] = 49,
	["tabBar_iconDefault"] = 50,
	["tabBar_iconOver"] = 51,
	["stepper_default"] = 52,
	["stepper_noMinus"] = 53,
	["stepper_noPlus"] = 54,
	["stepper_minusActive"] = 55,
	["stepper_plusActive"] = 56,
	["spinner_spinner"] = 57,
	["progressView_leftOuter"] = 58,
	["progressView_middleOuter"] = 59,
	["progressView_rightOuter"] = 60,
	["progressView_leftFill"] = 61,
	["progressView_middleFill"] = 62,
	["progressView_rightFill"] = 63,
	["searchField_leftEdge"] = 64,
	["searchField_middle"] = 65,
	["searchField_rightEdge"] = 66,
	["searchField_magnifyingGlass"] = 67,
	["searchField_remove"] = 68,
	["pickerWheel_background"] = 69,
	["pickerWheel_overlay"] = 70,
	["pickerWheel_separator"] = 71,
}

-- The layout is also the module's field sheet (sheet.frames), for games that read it.
local M = { sheet = sheet }

function M:getSheet()
	return sheet
end

function M:getFrameIndex( name )
	return frameIndex[name]
end

return M
