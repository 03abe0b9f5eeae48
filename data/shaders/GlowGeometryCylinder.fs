#version 450 compatibility
// Brightest along the axis as a lit tube, fading out towards the silhouette.
in float g_across;
in vec4 g_color;
out vec4 fragColor;

void main()
{
    float a = abs(g_across);
    float shade = 0.6 + 0.4 * sqrt(max(1.0 - a * a, 0.0));
    fragColor = vec4(g_color.rgb * shade, g_color.a * (1.0 - smoothstep(0.6, 1.0, a)));
}
