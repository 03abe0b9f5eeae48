#version 450 compatibility
// The scene depth of the frame, drawn through the same grid as the volume pass so that the
// depth target and the volume target share their pixels.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;

void main()
{
    v_uv = a_uv;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
