#version 450 compatibility
// A point as a textured rectangle facing the viewer: u_textureTransform holds the
// texture's size and the anchor pixel (x, y, anchor x, anchor y), the anchor lies on the
// vertex and one texture pixel measures the vertex's size in the draw's units. Texture
// row 0 is the bottom.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
in float v_weight[];
uniform mat4 u_WV;
uniform mat4 u_P;
uniform vec4 u_textureTransform;
out vec2 g_uv;

void main()
{
    vec4 centre = u_WV * vec4(v_pos[0], 1.0);
    float unit = v_weight[0] * length(u_WV[0].xyz);
    vec2 low = -u_textureTransform.zw * unit;
    vec2 high = (u_textureTransform.xy - u_textureTransform.zw) * unit;
    for (int i = 0; i < 4; ++i)
    {
        g_uv = vec2(float(i & 1), float(i >> 1));
        gl_Position = u_P * (centre + vec4(mix(low, high, g_uv), 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
