#version 450 compatibility
// The unit box [-1, 1]^3 through the instance's transform, six flat faces lit in the
// room's frame (u_W carries the draw's units into it).
layout(points) in;
layout(triangle_strip, max_vertices = 24) out;
in mat4 v_transform[];
in vec4 v_color[];
uniform mat4 u_W;
uniform mat4 u_WV;
uniform mat4 u_P;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
out vec4 g_color;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    mat4 model = v_transform[0];
    mat3 normalMatrix = transpose(inverse(mat3(u_W * model)));
    vec3 albedo = Linear(v_color[0].rgb / 255.0);
    vec3 sun = normalize(u_sunDirection);
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int sign_ = -1; sign_ <= 1; sign_ += 2)
        {
            vec3 normal = vec3(0.0);
            normal[axis] = float(sign_);
            vec3 n = normalize(normalMatrix * normal);
            vec3 light = u_sunLuminance * max(dot(n, sun), 0.0) +
                         u_skyLuminance * (0.25 + 0.25 * n.z);
            g_color = vec4(min(albedo * light, vec3(1.0)), v_color[0].a / 255.0);
            int s = (axis + 1) % 3, t = (axis + 2) % 3;
            for (int i = 0; i < 4; ++i)
            {
                vec3 corner = normal;
                corner[s] = float(i & 1) * 2.0 - 1.0;
                corner[t] = float(i >> 1) * 2.0 - 1.0;
                gl_Position = u_P * (u_WV * (model * vec4(corner, 1.0)));
                EmitVertex();
            }
            EndPrimitive();
        }
    }
}
