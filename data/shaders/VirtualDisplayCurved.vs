#version 450 compatibility
// A panel of the virtual display. a_uv is the grid coordinate in [0, 1]^2; the flat form
// spans the rectangle of half-width u_size.x * sin(u_angle) and half-height u_size.y about
// the model origin in its XY plane, facing +Z, (0, 0) at the lower-left corner. The curved
// form (the radial menus) bends the same width onto an arc of radius u_size.x about a
// vertical axis behind the panel.
in vec2 a_uv;
uniform mat4 u_WVP;
uniform vec2 u_size;
uniform float u_angle;
uniform int u_curved;
out vec2 v_uv;

void main()
{
    float across = 2.0 * a_uv.x - 1.0;
    float y = (2.0 * a_uv.y - 1.0) * u_size.y;
    vec3 p;
    if (u_curved == 0)
        p = vec3(across * u_size.x * sin(u_angle), y, 0.0);
    else
    {
        float phi = across * u_angle;
        p = vec3(u_size.x * sin(phi), y, u_size.x * (cos(phi) - 1.0));
    }
    v_uv = a_uv;
    gl_Position = u_WVP * vec4(p, 1.0);
}
