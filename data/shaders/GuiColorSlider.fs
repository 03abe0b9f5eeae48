#version 450 compatibility
// The transfer function's colour slider: the sampled colours from left (0) to right (1).
uniform vec4 u_colors[256];
uniform vec4 u_color;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float t = (v_local.x + 1.0) * 0.5;
    vec4 sampled = u_colors[clamp(int(t * 255.0 + 0.5), 0, 255)];
    fragColor = vec4(sampled.rgb, u_color.a);
}
