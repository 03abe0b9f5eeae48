#version 450 compatibility
// A highlighted mesh drawn over everything: positions only.
in vec3 a_pos;
uniform mat4 u_WVP;
uniform float u_instanced;

void main()
{
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}
