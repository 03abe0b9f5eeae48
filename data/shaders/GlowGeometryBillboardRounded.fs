#version 450 compatibility
// The texture on a card with rounded corners (a tenth of each side), blended by its alpha.
in vec2 g_uv;
uniform sampler2D u_texture;
out vec4 fragColor;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    vec2 corner = max(abs(g_uv - 0.5) - 0.4, 0.0) / 0.1;
    if (dot(corner, corner) > 1.0)
        discard;
    vec4 texel = texture(u_texture, g_uv);
    if (texel.a < 0.5 / 255.0)
        discard;
    fragColor = vec4(Linear(texel.rgb), texel.a);
}
