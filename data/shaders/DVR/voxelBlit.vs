#version 450 compatibility
// Composite of the volume target over the screen: every grid vertex sits at its screen
// position (a_uv) and reads the target where the volume pass drew it (a_pos).
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
out vec2 v_target;

void main()
{
    v_uv = a_uv;
    v_target = a_pos * 0.5 + 0.5;
    gl_Position = vec4(a_uv, 0.0, 1.0);
}
