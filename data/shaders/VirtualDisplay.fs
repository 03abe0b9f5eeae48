#version 450 compatibility
// A panel's render target: u_color carries the menu brightness in rgb and the panel's
// opacity in a.
uniform sampler2D u_texture;
uniform vec4 u_color;
in vec2 v_uv;
out vec4 fragColor;

void main()
{
    fragColor = texture(u_texture, v_uv) * u_color;
}
