-- The web view: a bundled page requested relative to the resource folder shows at the
-- object's place; a jump to "#x" of the same page changes no loading state; a navigation
-- reports "history" after back(); an HTML string shows with its base; a missing file
-- reports its error; writing a method key raises nothing; a tap on the link (input.jsonl)
-- reports "link".
display.setDefault( "background", 0, 0, 1 )

local function name( url ) return url and url:match( "[^/]*$" ) or "nil" end
local frame = 1
local web = native.newWebView( 160, 120, 200, 100 )
web:addEventListener( "urlRequest", function( e )
	print( "urlRequest", name( e.url ), e.type, e.errorCode ~= nil, e.errorMessage ~= nil )
end )
print( "fresh back", web:back(), web.canGoBack, web.canGoForward )
web.request = 5
web:resize()
print( "bounces", web.bounces )
web:request( "a.html", system.ResourceDirectory )

Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 8 then
		web:request( "a.html#x", system.ResourceDirectory )
	elseif frame == 10 then
		web:request( "b.html", system.ResourceDirectory )
	elseif frame == 16 then
		print( "back", web:back() )
	elseif frame == 22 then
		web:load( "<html><body style='margin:0;background:#ffff00'>s</body></html>", system.ResourceDirectory )
	elseif frame == 28 then
		web:request( "missing.html", system.ResourceDirectory )
	elseif frame == 29 then
		web:request( "a.html", system.ResourceDirectory )
	end
end )
