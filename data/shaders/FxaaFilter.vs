#version 450 compatibility
// A full-target quad; the image to filter is sampled with texture coordinates whose v
// runs downwards on the quad, so it is flipped back here.
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_uv;

void main()
{
    v_uv = vec2(a_uv.x, 1.0 - a_uv.y);
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
