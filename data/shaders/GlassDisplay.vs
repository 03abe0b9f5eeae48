#version 450 compatibility
in vec3 a_pos;
in vec3 a_normal;
uniform mat4 u_WVP;
uniform mat4 u_W;
out vec3 v_normal;
out vec3 v_world;

void main()
{
    v_normal = mat3(u_W) * a_normal;
    v_world = (u_W * vec4(a_pos, 1.0)).xyz;
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}
