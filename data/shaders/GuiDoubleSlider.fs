#version 450 compatibility
// A two-value slider's track: filled between the two values.
uniform vec4 u_color;
uniform float u_valueA;
uniform float u_valueB;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float t = (v_local.x + 1.0) * 0.5;
    bool inside = t >= min(u_valueA, u_valueB) && t <= max(u_valueA, u_valueB);
    fragColor = vec4(inside ? u_color.rgb : u_color.rgb * 0.25, u_color.a);
}
