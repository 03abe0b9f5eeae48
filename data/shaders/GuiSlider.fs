#version 450 compatibility
// A slider's track: filled in the element's colour up to the value, dark beyond it.
uniform vec4 u_color;
uniform float u_focus;
uniform float u_value;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float t = (v_local.x + 1.0) * 0.5;
    vec3 color = t <= u_value ? u_color.rgb : u_color.rgb * 0.25;
    fragColor = vec4(color + 0.1 * u_focus, u_color.a);
}
