-- Widget theme: flat light surfaces, cyan accents.
-- Its image sheet is widget_theme_android_holo_light.png, laid out by widget_theme_android_holo_light_sheet.
return require( "widget_kit" ).newTheme( "widget_theme_android_holo_light", {
	accent = { 0.2, 0.71, 0.9 }, accentText = { 0, 0, 0 }, labelOver = { 1, 1, 1 }, text = { 0, 0, 0 }, fontSize = 14, rowOver = { 0.2, 0.71, 0.9 },
} )
