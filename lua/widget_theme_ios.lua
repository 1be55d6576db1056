-- Widget theme: raised light surfaces with soft gradients, blue accents.
-- Its image sheet is widget_theme_ios.png, laid out by widget_theme_ios_sheet.
return require( "widget_kit" ).newTheme( "widget_theme_ios", {
	accent = { 0.2, 0.47, 0.96 }, accentText = { 0, 0, 0 }, labelOver = { 1, 1, 1 }, text = { 0, 0, 0 }, emboss = true, fontSize = 14,
} )
