#version 450 compatibility
// A billboard of a panorama capture: the rectangle of GlowGeometryBillboard.gs, turned to
// face u_focus (the camera position) with the room's up (+z) kept up, so that every face
// of the panorama sees the same rectangle.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
in float v_weight[];
uniform mat4 u_W;
uniform mat4 u_VP;
uniform vec3 u_focus;
uniform vec4 u_textureTransform;
out vec2 g_uv;

void main()
{
    vec3 centre = (u_W * vec4(v_pos[0], 1.0)).xyz;
    vec3 facing = u_focus - centre;
    if (dot(facing, facing) <= 0.0)
        return;
    facing = normalize(facing);
    vec3 right = cross(vec3(0.0, 0.0, 1.0), facing);
    right = dot(right, right) > 1e-8 ? normalize(right) : vec3(1.0, 0.0, 0.0);
    vec3 up = cross(facing, right);
    float unit = v_weight[0] * length(u_W[0].xyz);
    vec2 low = -u_textureTransform.zw * unit;
    vec2 high = (u_textureTransform.xy - u_textureTransform.zw) * unit;
    for (int i = 0; i < 4; ++i)
    {
        g_uv = vec2(float(i & 1), float(i >> 1));
        vec2 at = mix(low, high, g_uv);
        gl_Position = u_VP * vec4(centre + right * at.x + up * at.y, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
