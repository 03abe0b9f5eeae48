#version 450 compatibility
// A flat panel in the element's colour, a little lighter while a pointer is on it.
uniform vec4 u_color;
uniform float u_focus;
out vec4 fragColor;

void main()
{
    fragColor = vec4(u_color.rgb + 0.15 * u_focus, u_color.a);
}
