application = { content = { width = 640, height = 480, scale = "letterbox", fps = 60 } }
