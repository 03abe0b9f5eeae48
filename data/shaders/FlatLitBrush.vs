#version 450 compatibility
// One point of a brush stroke, passed on to the geometry stage in the draw's model space:
// its width, the brush's orientation and its colour (components 0-255).
in vec3 a_pos;
in float a_weight;
in vec3 a_normal;
in vec4 a_color;
out vec3 v_pos;
out float v_weight;
out vec3 v_normal;
out vec4 v_color;

void main()
{
    v_pos = a_pos;
    v_weight = a_weight;
    v_normal = a_normal;
    v_color = a_color / 255.0;
    gl_Position = vec4(a_pos, 1.0);
}
