#version 450 compatibility
// The atlas holds the outline in red and the glyph in green (both the glyph without an
// outline): the glyph takes the text colour, the ring around it is black.
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;

void main()
{
    vec2 texel = texture(u_texture, v_uv).rg;
    float outline = texel.r;
    float glyph = texel.g;
    float coverage = max(outline, glyph);
    vec3 color = v_color.rgb * (glyph / max(coverage, 1e-4));
    fragColor = vec4(color, coverage * v_color.a);
}
