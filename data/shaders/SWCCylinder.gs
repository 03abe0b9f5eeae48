#version 450 compatibility
// A tube pair as a twelve-sided truncated cone from one vertex's radius to the other's,
// with smooth normals; the ends are open (the skeleton's spheres close them). A tube is
// never drawn narrower than three pixels, as the spheres, so that thin branches show.
layout(lines) in;
layout(triangle_strip, max_vertices = 26) out;
in vec3 v_pos[];
in float v_weight[];
in vec4 v_color[];
uniform mat4 u_WV;
uniform mat4 u_P;
uniform mat4 u_IWV;
uniform vec2 u_viewport;
out vec3 g_normal;
out vec3 g_view;
out vec3 g_local;
out vec4 g_color;

const int kSides = 12;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    float scale = length(u_WV[0].xyz);
    vec3 p[2] = vec3[2]((u_WV * vec4(v_pos[0], 1.0)).xyz, (u_WV * vec4(v_pos[1], 1.0)).xyz);
    float r[2] = float[2](v_weight[0] * scale, v_weight[1] * scale);
    for (int k = 0; k < 2; ++k)
    {
        float w = (u_P * vec4(p[k], 1.0)).w;
        if (w > 0.0 && r[k] >= 0.0)
            r[k] = max(r[k], 3.0 * w / (u_P[1][1] * max(u_viewport.y, 1.0)));
    }
    vec4 colour[2] = vec4[2](vec4(Linear(v_color[0].rgb / 255.0), v_color[0].a / 255.0),
                             vec4(Linear(v_color[1].rgb / 255.0), v_color[1].a / 255.0));
    vec3 axis = p[1] - p[0];
    float length_ = length(axis);
    if (!(length_ > 0.0))
        return;
    vec3 a = axis / length_;
    vec3 u = normalize(cross(a, abs(a.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0)));
    vec3 v = cross(a, u);
    float slope = (r[1] - r[0]) / length_;
    for (int i = 0; i <= kSides; ++i)
    {
        float angle = 6.2831853 * float(i % kSides) / float(kSides);
        vec3 e = cos(angle) * u + sin(angle) * v;
        vec3 n = normalize(e - slope * a);
        for (int k = 0; k < 2; ++k)
        {
            vec3 q = p[k] + r[k] * e;
            g_normal = n;
            g_view = q;
            g_local = (u_IWV * vec4(q, 1.0)).xyz;
            g_color = colour[k];
            gl_Position = u_P * vec4(q, 1.0);
            EmitVertex();
        }
    }
    EndPrimitive();
}
