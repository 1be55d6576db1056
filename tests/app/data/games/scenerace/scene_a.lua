return require( "makescene" )( "A", 1, 0, 0 )
