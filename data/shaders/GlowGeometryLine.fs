#version 450 compatibility
// Full colour over the inner 60 % of the width, fading out towards the edges.
in float g_across;
in vec4 g_color;
out vec4 fragColor;

void main()
{
    fragColor = vec4(g_color.rgb, g_color.a * (1.0 - smoothstep(0.6, 1.0, abs(g_across))));
}
