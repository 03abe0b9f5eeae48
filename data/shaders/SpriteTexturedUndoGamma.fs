#version 450 compatibility
// An icon on a radial menu section. Icons load as sRGB textures, so they sample as linear
// colours; the panels are drawn into plain targets, so the gamma goes back on here.
uniform sampler2D u_texture;
uniform vec4 u_color;
in vec2 v_uv;
out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_texture, v_uv) * u_color;
    fragColor = vec4(pow(max(texel.rgb, vec3(0.0)), vec3(1.0 / 2.2)), texel.a);
}
