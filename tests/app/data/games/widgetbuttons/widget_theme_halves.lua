-- A theme for the tests: every button slice is the red half of halves.png, pressed the green
-- half; the scroll bar is red.
local button = { sheet = "halves.png", data = "widget_theme_halves_sheet" }
for _, slice in ipairs( { "topLeft", "topMiddle", "topRight", "middleLeft", "middle", "middleRight",
	"bottomLeft", "bottomMiddle", "bottomRight" } ) do
	button[slice .. "Frame"] = "red"
	button[slice .. "OverFrame"] = "green"
end
return {
	button = button,
	scrollBar = { sheet = "halves.png", data = "widget_theme_halves_sheet", width = 4, height = 4,
		topFrame = "red", middleFrame = "red", bottomFrame = "red" },
}
