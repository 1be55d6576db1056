-- The web pop-up: a bundled page shown over the scene navigates to another page by itself.
-- The first listener lets it go; the second answers false, which closes the pop-up, and
-- calls the pop-up functions from inside (refused with errors). A missing page reaches the
-- listener with its error: answering true keeps the pop-up open, false closes it.
display.setDefault( "background", 0, 0, 1 )

local function name( url ) return url and url:match( "[^/]*$" ) or "nil" end
local function listener( answer, inside )
	return function( event )
		print( "urlRequest", name( event.url ), event.errorCode ~= nil, "answer", answer )
		if inside then
			native.showWebPopup( "page.html" )
			print( "cancel inside", native.cancelWebPopup() )
		end
		return answer
	end
end
local function show( page, answer, inside )
	native.showWebPopup( 20, 40, 200, 100, page, { baseUrl = system.ResourceDirectory, urlRequest = listener( answer, inside ) } )
end

show( "page.html", true )
native.showWebPopup( 10, 10, 0, 100, "page.html" )
native.showWebPopup( 10, 10, 10, 100, {} )

local frame = 1
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 8 then
		show( "page.html", false, true )
	elseif frame == 14 then
		print( "cancel after the refusal", native.cancelWebPopup() )
		show( "missing.html", true )
	elseif frame == 20 then
		print( "cancel the kept pop-up", native.cancelWebPopup() )
		print( "cancel again", native.cancelWebPopup() )
		show( "missing.html", false )
	elseif frame == 24 then
		print( "cancel after the failure", native.cancelWebPopup() )
	end
end )
