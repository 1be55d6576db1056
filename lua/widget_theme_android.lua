-- Widget theme: raised grey surfaces, orange accents.
-- Its image sheet is widget_theme_android.png, laid out by widget_theme_android_sheet.
return require( "widget_kit" ).newTheme( "widget_theme_android", {
	accent = { 1, 0.6, 0 }, accentText = { 0, 0, 0 }, labelOver = { 0, 0, 0 }, text = { 0, 0, 0 }, fontSize = 14,
} )
