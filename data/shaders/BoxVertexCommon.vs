#version 450 compatibility
// A box instance: its transform arrives as four columns (a_tangent, a_binormal, a_normal,
// a_pos) and its colour; the geometry stage builds the box.
in vec4 a_tangent;
in vec4 a_binormal;
in vec4 a_normal;
in vec4 a_pos;
in vec4 a_color;
out mat4 v_transform;
out vec4 v_color;

void main()
{
    v_transform = mat4(a_tangent, a_binormal, a_normal, a_pos);
    v_color = a_color;
    gl_Position = a_pos;
}
