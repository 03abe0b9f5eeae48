#version 450 compatibility
// A render-mode check box of the volume menu: its icon on the button colour, lighter under
// the pointer, the icon in the accent colour and a bright rim while checked.
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform vec2 u_dimensionsInPixels;
in vec2 v_uv;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    vec4 icon = texture(u_texture, v_uv);
    vec3 base = u_color.rgb + 0.15 * u_focus;
    vec3 mark = mix(vec3(0.9), vec3(0.02, 0.23, 1.0), u_checked);
    vec3 color = mix(base, mark, icon.a);
    vec2 fromEdge = (1.0 - abs(v_local)) * u_dimensionsInPixels;
    if (u_checked > 0.5 && min(fromEdge.x, fromEdge.y) < 3.0)
        color = vec3(1.0);
    fragColor = vec4(color, max(u_color.a, icon.a));
}
