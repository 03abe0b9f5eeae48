#version 450 compatibility
// A button: its colour, lighter under the pointer, with a bright rim while checked and
// greyed out while disabled.
uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform float u_enabled;
uniform vec2 u_dimensionsInPixels;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    vec3 color = u_color.rgb + 0.15 * u_focus;
    vec2 fromEdge = (1.0 - abs(v_local)) * u_dimensionsInPixels;
    if (u_checked > 0.5 && min(fromEdge.x, fromEdge.y) < 3.0)
        color = vec3(1.0);
    float grey = dot(color, vec3(0.3, 0.59, 0.11));
    color = mix(vec3(grey * 0.5), color, u_enabled);
    fragColor = vec4(color, u_color.a);
}
