#version 450 compatibility
// Corners of a plane, passed on to the geometry stage in world units.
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
