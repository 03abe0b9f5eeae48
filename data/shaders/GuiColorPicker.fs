#version 450 compatibility
// The colour square of a hue (u_color, full saturation and value, set by the menu): saturation grows to the
// right, value upwards; the pixel under the cursor is the colour picked.
uniform vec3 u_color;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float saturation = (v_local.x + 1.0) * 0.5;
    float value = (v_local.y + 1.0) * 0.5;
    fragColor = vec4(mix(vec3(1.0), u_color, saturation) * value, 1.0);
}
