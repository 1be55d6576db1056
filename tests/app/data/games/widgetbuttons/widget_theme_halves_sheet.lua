local M = { sheet = { frames = { { x = 0, y = 0, width = 8, height = 8 }, { x = 8, y = 0, width = 8, height = 8 } } } }
local names = { red = 1, green = 2 }
function M:getFrameIndex( name ) return names[name] end
return M
