-- Widget theme: flat dark surfaces, cyan accents.
-- Its image sheet is widget_theme_android_holo_dark.png, laid out by widget_theme_android_holo_dark_sheet.
return require( "widget_kit" ).newTheme( "widget_theme_android_holo_dark", {
	accent = { 0.2, 0.71, 0.9 }, accentText = { 1, 1, 1 }, labelOver = { 1, 1, 1 }, text = { 1, 1, 1 }, fontSize = 14, tabLabel = { 0.7, 0.7, 0.7 }, rowColor = { 0.13, 0.13, 0.13 }, rowOver = { 0.2, 0.71, 0.9 }, lineColor = { 0.25, 0.25, 0.25 }, categoryColor = { 0.2, 0.2, 0.2 }, pickerText = { 0.55, 0.55, 0.55 },
} )
