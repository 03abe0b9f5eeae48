#version 450 compatibility
// The hue slider: hues 0 to 360 degrees from left to right at full saturation and value.
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float h = (v_local.x + 1.0) * 3.0;
    vec3 rgb = clamp(abs(mod(h + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    fragColor = vec4(rgb, 1.0);
}
