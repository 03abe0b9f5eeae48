#version 450 compatibility
// Full colour over the inner 60 % of the radius, fading out towards the rim.
in vec2 g_offset;
in vec4 g_color;
out vec4 fragColor;

void main()
{
    float d = length(g_offset);
    if (d > 1.0)
        discard;
    fragColor = vec4(g_color.rgb, g_color.a * (1.0 - smoothstep(0.6, 1.0, d)));
}
