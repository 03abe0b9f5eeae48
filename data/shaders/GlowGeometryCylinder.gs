#version 450 compatibility
// A cylinder pair as a band facing the viewer: the radius of each end is its vertex size
// in the draw's units, never narrower than a pixel and a half. The part behind the
// near plane is cut off.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
in float v_weight[];
in vec4 v_color[];
uniform mat4 u_WV;
uniform mat4 u_P;
uniform vec2 u_viewport;
out float g_across;
out vec4 g_color;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    float scale = length(u_WV[0].xyz);
    vec4 c0 = u_P * (u_WV * vec4(v_pos[0], 1.0));
    vec4 c1 = u_P * (u_WV * vec4(v_pos[1], 1.0));
    float r0 = v_weight[0] * scale, r1 = v_weight[1] * scale;
    vec4 k0 = v_color[0], k1 = v_color[1];
    float d0 = c0.z + c0.w, d1 = c1.z + c1.w;
    if (d0 < 0.0 && d1 < 0.0)
        return;
    if (d0 < 0.0 || d1 < 0.0)
    {
        float t = d0 / (d0 - d1);
        vec4 c = mix(c0, c1, t);
        float r = mix(r0, r1, t);
        vec4 k = mix(k0, k1, t);
        if (d0 < 0.0)
        {
            c0 = c;
            r0 = r;
            k0 = k;
        }
        else
        {
            c1 = c;
            r1 = r;
            k1 = k;
        }
    }
    vec2 half_ = 0.5 * u_viewport;
    vec2 s = c1.xy / c1.w * half_ - c0.xy / c0.w * half_;
    float length_ = length(s);
    vec2 along = length_ > 1e-6 ? s / length_ : vec2(1.0, 0.0);
    vec2 normal = vec2(-along.y, along.x);
    float ppu = u_P[1][1] * half_.y;
    float w0 = max(r0 * ppu / c0.w, 0.75), w1 = max(r1 * ppu / c1.w, 0.75);
    vec4 ends[2] = vec4[2](c0, c1);
    float widths[2] = float[2](w0, w1);
    vec4 colours[2] = vec4[2](k0, k1);
    for (int i = 0; i < 4; ++i)
    {
        int end = i >> 1;
        float side = float(i & 1) * 2.0 - 1.0;
        vec4 c = ends[end];
        g_across = side;
        g_color = vec4(Linear(colours[end].rgb / 255.0), colours[end].a / 255.0);
        gl_Position = c + vec4(normal * side * widths[end] / half_ * c.w, 0.0, 0.0);
        EmitVertex();
    }
    EndPrimitive();
}
