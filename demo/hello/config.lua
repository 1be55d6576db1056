-- The demo's configuration: a portrait content area at 60 frames a second.
application = {
	content = {
		width = 320,
		height = 480,
		scale = "letterbox",
		fps = 60,
	},
}
