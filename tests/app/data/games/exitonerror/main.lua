print( "before" )
error( "fatal" )
