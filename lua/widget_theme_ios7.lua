-- Widget theme: the flat light look, blue accents.
-- Its image sheet is widget_theme_ios7.png, laid out by widget_theme_ios7_sheet.
return require( "widget_kit" ).newTheme( "widget_theme_ios7", {
	accent = { 0, 0.478, 1 }, labelOver = { 0, 0.478, 1, 0.4 }, text = { 0, 0, 0 }, fontSize = 17, alphaFade = true,
} )
