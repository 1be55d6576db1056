-- Keys are named from their keyboard codes whatever the modifiers; the flags say which
-- modifiers were held (caps lock counts as shift); a key going down that types printable
-- text gives a character event, a release never does; a code without a name has the empty
-- name; a remote's presses are named after their type with code 0, and are dropped while a
-- game controller is connected.
Runtime:addEventListener( "key", function( e )
	print( string.format( "key %s %q #%d %s%s%s%s", e.phase, e.keyName, e.nativeKeyCode, e.isShiftDown and "S" or "-",
		e.isAltDown and "A" or "-", e.isCtrlDown and "C" or "-", e.isCommandDown and "M" or "-" ) )
end )
Runtime:addEventListener( "character", function( e )
	print( string.format( "character %q", e.character ) )
end )
