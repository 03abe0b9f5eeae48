#version 450 compatibility
// Billboards of a panorama capture: positions in the draw's units, turned towards the
// camera position by the geometry stage (one panorama face's screen is not another's).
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
