#version 450 compatibility
// Fast approximate anti-aliasing: find the local edge direction from the luma of the four
// diagonal neighbours, then blend along it, falling back to the shorter blend when the
// longer one strays outside the neighbourhood's luma range.
uniform sampler2D u_filterTexture;
uniform vec3 u_inverseFilterTextureSize;
uniform float u_fxaaSpanMax;
uniform float u_fxaaReduceMin;
uniform float u_fxaaReduceMul;
in vec2 v_uv;
out vec4 fragColor;

float Luma(vec3 rgb)
{
    return dot(rgb, vec3(0.299, 0.587, 0.114));
}

void main()
{
    vec2 texel = u_inverseFilterTextureSize.xy;
    vec3 rgbNW = texture(u_filterTexture, v_uv + vec2(-1.0, -1.0) * texel).rgb;
    vec3 rgbNE = texture(u_filterTexture, v_uv + vec2(1.0, -1.0) * texel).rgb;
    vec3 rgbSW = texture(u_filterTexture, v_uv + vec2(-1.0, 1.0) * texel).rgb;
    vec3 rgbSE = texture(u_filterTexture, v_uv + vec2(1.0, 1.0) * texel).rgb;
    vec4 centre = texture(u_filterTexture, v_uv);

    float lumaNW = Luma(rgbNW);
    float lumaNE = Luma(rgbNE);
    float lumaSW = Luma(rgbSW);
    float lumaSE = Luma(rgbSE);
    float lumaM = Luma(centre.rgb);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    vec2 direction = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)),
                          (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * u_fxaaReduceMul,
                       u_fxaaReduceMin);
    float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + reduce);
    direction = clamp(direction * scale, vec2(-u_fxaaSpanMax), vec2(u_fxaaSpanMax)) * texel;

    vec3 rgbA = 0.5 * (texture(u_filterTexture, v_uv + direction * (1.0 / 3.0 - 0.5)).rgb +
                       texture(u_filterTexture, v_uv + direction * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(u_filterTexture, v_uv - direction * 0.5).rgb +
                                     texture(u_filterTexture, v_uv + direction * 0.5).rgb);
    float lumaB = Luma(rgbB);
    fragColor = vec4((lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB, centre.a);
}
