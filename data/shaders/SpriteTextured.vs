#version 450 compatibility
// A textured sprite: the unit quad placed by the 2-D transform, then through u_WVP.
in vec2 a_pos;
in vec2 a_uv;
uniform mat3 u_local2dTransform;
uniform mat4 u_WVP;
out vec2 v_uv;

void main()
{
    vec3 p = u_local2dTransform * vec3(a_pos, 1.0);
    v_uv = a_uv;
    gl_Position = u_WVP * vec4(p.xy, 0.0, 1.0);
}
