#version 450 compatibility
// The sky cube around the viewer, drawn at the far plane.
layout(location = 0) in vec3 a_pos;
uniform mat4 u_VP;
out vec3 v_direction;

void main()
{
    v_direction = a_pos;
    vec4 position = u_VP * vec4(a_pos, 1.0);
    gl_Position = position.xyww;
}
