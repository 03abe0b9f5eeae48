#version 450 compatibility
// Skeleton spheres and tubes: the vertex in the draw's units with its radius and colour,
// expanded by the geometry stage.
in vec3 a_pos;
in float a_weight;
in vec4 a_color;
out vec3 v_pos;
out float v_weight;
out vec4 v_color;

void main()
{
    v_pos = a_pos;
    v_weight = a_weight;
    v_color = a_color;
    gl_Position = vec4(a_pos, 1.0);
}
