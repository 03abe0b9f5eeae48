#version 450 compatibility
// A point as a disc facing the viewer, of the vertex's radius in the draw's units, never
// narrower than four pixels so that far markers (counting points seen with their whole
// volume) stay visible.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
in float v_weight[];
in vec4 v_color[];
uniform mat4 u_WV;
uniform mat4 u_P;
uniform vec2 u_viewport;
out vec2 g_offset;
out vec4 g_color;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    vec4 centre = u_WV * vec4(v_pos[0], 1.0);
    vec4 clip = u_P * centre;
    if (clip.w <= 0.0)
        return;
    float pixel = 2.0 * clip.w / (u_P[1][1] * u_viewport.y);
    float r = max(v_weight[0] * length(u_WV[0].xyz), 2.0 * pixel);
    g_color = vec4(Linear(v_color[0].rgb / 255.0), v_color[0].a / 255.0);
    for (int i = 0; i < 4; ++i)
    {
        g_offset = vec2(float(i & 1) * 2.0 - 1.0, float(i >> 1) * 2.0 - 1.0);
        gl_Position = u_P * (centre + vec4(g_offset * r, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
