error( "this scene module cannot load", 0 )
