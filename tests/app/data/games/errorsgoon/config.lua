-- A configuration that fails half way: the defaults stand.
application = { content = { fps = 60 } }
local broken = nil
broken.field = 1
