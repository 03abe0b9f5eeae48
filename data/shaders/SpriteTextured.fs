#version 450 compatibility
// A textured sprite tinted by u_color; u_focus brightens it toward white (0 leaves it).
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;
in vec2 v_uv;
out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_texture, v_uv) * u_color;
    fragColor = vec4(mix(texel.rgb, vec3(1.0), clamp(u_focus, 0.0, 1.0)), texel.a);
}
