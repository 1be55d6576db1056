application = {
	content = {
		width = 640,
		height = 480,
		fps = 60,
	},
}
