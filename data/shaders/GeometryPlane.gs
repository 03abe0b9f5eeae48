#version 450 compatibility
// The square of a plane from three corners: first, second (the first row's end) and third
// (the first column's end); the fourth is second + third - first. The image runs from
// (0, 0) at the first corner to (1, 1) at the fourth.
layout(triangles) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
uniform mat4 u_WV;
uniform mat4 u_P;
out vec2 g_uv;

void Corner(vec3 p, vec2 uv)
{
    g_uv = uv;
    gl_Position = u_P * u_WV * vec4(p, 1.0);
    EmitVertex();
}

void main()
{
    Corner(v_pos[0], vec2(0.0, 0.0));
    Corner(v_pos[1], vec2(1.0, 0.0));
    Corner(v_pos[2], vec2(0.0, 1.0));
    Corner(v_pos[1] + v_pos[2] - v_pos[0], vec2(1.0, 1.0));
    EndPrimitive();
}
