return require( "makescene" )( "C", 0, 1, 0 )
