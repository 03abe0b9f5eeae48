#version 450 compatibility
// A GUI quad: the unit square [-1, 1]^2 placed by the element's 2-D transform in GUI units,
// then through the GUI projection.
in vec2 a_pos;
in vec2 a_uv;
uniform mat3 u_local2dTransform;
uniform mat4 u_WVP;
uniform vec2 u_uv0;
uniform vec2 u_uvt;
out vec2 v_uv;
out vec2 v_local;

void main()
{
    vec3 p = u_local2dTransform * vec3(a_pos, 1.0);
    v_uv = a_uv * u_uvt + u_uv0;
    v_local = a_pos;
    gl_Position = u_WVP * vec4(p.xy, 0.0, 1.0);
}
