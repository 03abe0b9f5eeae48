#version 450 compatibility
// A DVID slice: its 8-bit image as grey, opaque.
in vec2 g_uv;
uniform sampler2D u_texture;
out vec4 fragColor;

void main()
{
    float grey = texture(u_texture, g_uv).r;
    fragColor = vec4(grey, grey, grey, 1.0);
}
