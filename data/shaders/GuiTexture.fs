#version 450 compatibility
// A textured panel tinted with the element's colour.
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;
in vec2 v_uv;
out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_texture, v_uv) * u_color;
    fragColor = vec4(texel.rgb + 0.15 * u_focus * texel.a, texel.a);
}
