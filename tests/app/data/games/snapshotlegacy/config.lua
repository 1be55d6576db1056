application = { content = { graphicsCompatibility = 1 } }
