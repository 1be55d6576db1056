return require( "makescene" )( "B", 0, 0, 1 )
