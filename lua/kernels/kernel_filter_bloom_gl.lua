-- Bloom: the bright parts of the paint (levels), blurred, added back onto the paint.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "bloom"

kernel.graph =
{
	nodes =
	{
		levels = { effect = "filter.levels", input1 = "paint1" },
		blur = { effect = "filter.blurGaussian", input1 = "levels" },
		add = { effect = "composite.add", input1 = "blur", input2 = "paint1" },
	},
	output = "add",
}

return kernel
