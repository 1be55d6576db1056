configRuns = ( configRuns or 0 ) + 1
application = { notification = { iphone = { types = { "badge", "sound", "alert" } } } }
