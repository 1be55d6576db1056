application = { content = { width = 400, height = 360, fps = 30 } }
