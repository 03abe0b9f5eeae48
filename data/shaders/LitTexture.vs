#version 450 compatibility
in vec3 a_pos;
in vec3 a_normal;
in vec2 a_uv;
uniform mat4 u_WVP;
uniform mat4 u_W;
uniform vec2 u_uv0;
uniform vec2 u_uvt;
out vec3 v_normal;
out vec2 v_uv;

void main()
{
    v_normal = mat3(u_W) * a_normal;
    v_uv = a_uv * u_uvt + u_uv0;
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}
