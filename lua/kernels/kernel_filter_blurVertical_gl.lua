-- Gaussian blur along y over blurSize texels with the given sigma.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "blurVertical"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{ name = "blurSize", default = 4, min = 2, max = 128, index = 0 },
	{ name = "sigma", default = 128, min = 2, max = 512, index = 1 },
}

kernel.fragment =
[[
// Gaussian weights computed incrementally: g(i + 1) / g(i) = e^(-(2i + 1) / (2 sigma^2)).
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float blurSize = LumoraVertexUserData.x;
	P_DEFAULT float sigma = max( LumoraVertexUserData.y, 0.001 );
	P_UV vec2 texelStep = vec2( 0.0, u_TexelSize.y );

	P_DEFAULT vec3 g;
	g.x = 1.0 / ( sqrt( 2.0 * 3.14159265 ) * sigma );
	g.y = exp( -0.5 / ( sigma * sigma ) );
	g.z = g.y * g.y;

	P_COLOR vec4 sum = texture2D( u_FillSampler0, texCoord ) * g.x;
	P_DEFAULT float total = g.x;
	g.xy *= g.yz;

	P_DEFAULT float samples = blurSize * 0.5;
	for ( int i = 1; i <= 64; i++ )
	{
		P_DEFAULT float offset = float( i );
		if ( offset > samples ) { break; }
		sum += texture2D( u_FillSampler0, texCoord - offset * texelStep ) * g.x;
		sum += texture2D( u_FillSampler0, texCoord + offset * texelStep ) * g.x;
		total += 2.0 * g.x;
		g.xy *= g.yz;
	}
	return LumoraColorScale( sum / total );
}
]]

return kernel
