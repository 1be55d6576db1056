-- Frame rectangles of the image sheet widget_theme_ios.png.
-- Written by tools/widget-themes/generate.py; run it again instead of editing.
return require( "widget_sheetLayout" )
