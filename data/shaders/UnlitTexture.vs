#version 450 compatibility
in vec3 a_pos;
in vec2 a_uv;
uniform mat4 u_WVP;
uniform vec2 u_uv0;
uniform vec2 u_uvt;
out vec2 v_uv;

void main()
{
    v_uv = a_uv * u_uvt + u_uv0;
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}
