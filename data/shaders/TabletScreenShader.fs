#version 450 compatibility
// The screen's picture (texture unit 0) as it was rendered, opaque.
uniform sampler2D u_texture;
in vec2 v_uv;
out vec4 fragColor;

void main()
{
    fragColor = vec4(texture(u_texture, v_uv).rgb, 1.0);
}
