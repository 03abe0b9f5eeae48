#version 450 compatibility
// The transfer-function editor's histogram: the volume's bins as grey bars, the function's
// colour filled up to its opacity, the opacity curve and its points on top. u_colors holds
// the sampled function (entry k at k / 255), u_opacityAnchors the opacity points (position,
// opacity) in stored order.
uniform vec4 u_color;
uniform vec4 u_histogram[256];
uniform vec4 u_colors[256];
uniform vec2 u_opacityAnchors[64];
uniform int u_numOpacityAnchors;
uniform vec4 u_opacityColor;
uniform vec2 u_dimensionsInPixels;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float t = (v_local.x + 1.0) * 0.5;
    float h = (v_local.y + 1.0) * 0.5;
    int k = clamp(int(t * 255.0 + 0.5), 0, 255);
    vec4 bin = u_histogram[clamp(int(t * 256.0), 0, 255)];
    float bar = max(max(bin.x, bin.y), max(bin.z, bin.w));
    vec3 color = u_color.rgb;
    if (h <= bar)
        color = mix(color, vec3(0.45), 0.6);
    vec4 sampled = u_colors[k];
    if (h <= sampled.a)
        color = mix(color, sampled.rgb, 0.75);
    vec2 pixel = vec2(t, h) * u_dimensionsInPixels;
    float line = abs(h - sampled.a) * u_dimensionsInPixels.y;
    if (line < 1.5)
        color = u_opacityColor.rgb;
    int count = min(u_numOpacityAnchors, 64);
    for (int i = 0; i < count; ++i)
    {
        vec2 anchor = u_opacityAnchors[i] * u_dimensionsInPixels;
        if (distance(anchor, pixel) < 7.0)
            color = distance(anchor, pixel) < 5.0 ? vec3(1.0) : u_opacityColor.rgb;
    }
    fragColor = vec4(color, 1.0);
}
