#version 450 compatibility
// The texture blended by its alpha; with u_ignoreDepth at the front of the depth range,
// so that panels in front of the viewer cover the scene and the volume stops behind them.
// Fully transparent texels leave colour and depth alone.
in vec2 g_uv;
uniform sampler2D u_texture;
uniform int u_ignoreDepth;
out vec4 fragColor;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    vec4 texel = texture(u_texture, g_uv);
    if (texel.a < 0.5 / 255.0)
        discard;
    fragColor = vec4(Linear(texel.rgb), texel.a);
    gl_FragDepth = u_ignoreDepth != 0 ? gl_DepthRange.near : gl_FragCoord.z;
}
