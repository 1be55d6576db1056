-- Sobel edge magnitude of the luminance, with samples 0.0028125 apart in texture coordinates.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "sobel"

kernel.fragment =
[[
P_COLOR float LumAt( P_UV vec2 p )
{
	return dot( texture2D( u_FillSampler0, p ).rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	const P_UV float o = 0.0028125;
	P_COLOR float tl = LumAt( texCoord + vec2( -o, -o ) );
	P_COLOR float t = LumAt( texCoord + vec2( 0.0, -o ) );
	P_COLOR float tr = LumAt( texCoord + vec2( o, -o ) );
	P_COLOR float l = LumAt( texCoord + vec2( -o, 0.0 ) );
	P_COLOR float r = LumAt( texCoord + vec2( o, 0.0 ) );
	P_COLOR float bl = LumAt( texCoord + vec2( -o, o ) );
	P_COLOR float b = LumAt( texCoord + vec2( 0.0, o ) );
	P_COLOR float br = LumAt( texCoord + vec2( o, o ) );
	P_COLOR float gx = ( tr + 2.0 * r + br ) - ( tl + 2.0 * l + bl );
	P_COLOR float gy = ( bl + 2.0 * b + br ) - ( tl + 2.0 * t + tr );
	P_COLOR float edge = clamp( length( vec2( gx, gy ) ), 0.0, 1.0 );
	P_COLOR float alpha = texture2D( u_FillSampler0, texCoord ).a;
	return LumoraColorScale( vec4( vec3( edge ), 1.0 ) * alpha );
}
]]

return kernel
