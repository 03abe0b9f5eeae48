#version 450 compatibility
// The screen grid of the volume pass: a_pos places a vertex in the volume target (pulled
// together when foveated), a_uv is the screen position whose ray it carries.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;

void main()
{
    v_uv = a_uv;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
