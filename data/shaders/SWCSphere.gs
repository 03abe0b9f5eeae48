#version 450 compatibility
// A sphere as the square facing the eye that covers its silhouette; the fragment stage
// traces the sphere. Spheres around the eye are not drawn. A sphere is never drawn
// narrower than three pixels, so that a skeleton or a molecule at its true radii still
// shows where it lies when the scene is seen whole.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
in float v_weight[];
in vec4 v_color[];
uniform mat4 u_WV;
uniform mat4 u_P;
uniform vec2 u_viewport;
out vec3 g_view;
flat out vec3 g_centre;
flat out float g_radius;
flat out vec4 g_color;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    vec3 centre = (u_WV * vec4(v_pos[0], 1.0)).xyz;
    float w = (u_P * vec4(centre, 1.0)).w;
    if (!(v_weight[0] >= 0.0) || !(w > 0.0))
        return;
    float pixel = 2.0 * w / (u_P[1][1] * max(u_viewport.y, 1.0));
    float r = max(v_weight[0] * length(u_WV[0].xyz), 1.5 * pixel);
    float d = length(centre);
    if (!(r > 0.0) || d <= r * 1.001)
        return;
    vec3 f = centre / d;
    vec3 right = normalize(cross(f, abs(f.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 up = cross(right, f);
    float h = r * d / sqrt(d * d - r * r) * 1.001;
    g_centre = centre;
    g_radius = r;
    g_color = vec4(Linear(v_color[0].rgb / 255.0), v_color[0].a / 255.0);
    for (int i = 0; i < 4; ++i)
    {
        vec2 corner = vec2(float(i & 1) * 2.0 - 1.0, float(i >> 1) * 2.0 - 1.0) * h;
        g_view = centre + right * corner.x + up * corner.y;
        gl_Position = u_P * vec4(g_view, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
