#version 450 compatibility
// A textured rectangle from three of its corners: the corner where two edges meet (the
// first, unless the first's edges are far from square and another corner's are square),
// the end of its first edge and the end of its second; the fourth corner completes it.
// The image runs from (0, 0) at the meeting corner along the first edge to (1, 0) and
// along the second to (0, 1).
layout(triangles) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 v_pos[];
uniform mat4 u_WV;
uniform mat4 u_P;
out vec2 g_uv;

void Corner(vec3 p, vec2 uv)
{
    g_uv = uv;
    gl_Position = u_P * u_WV * vec4(p, 1.0);
    EmitVertex();
}

// How far from square the two edges meeting at corner i are (|cosine|; 1 for a
// degenerate edge).
float Skew(int i)
{
    vec3 a = v_pos[(i + 1) % 3] - v_pos[i];
    vec3 b = v_pos[(i + 2) % 3] - v_pos[i];
    float lengths = length(a) * length(b);
    return lengths > 0.0 ? abs(dot(a, b)) / lengths : 1.0;
}

void main()
{
    int meet = 0;
    if (Skew(0) > 0.2)
    {
        float best = Skew(0);
        for (int i = 1; i < 3; ++i)
        {
            float s = Skew(i);
            if (s < best)
            {
                best = s;
                meet = i;
            }
        }
    }
    // The other two corners in their given order.
    int first = meet == 0 ? 1 : 0;
    int second = meet == 2 ? 1 : 2;
    vec3 m = v_pos[meet];
    Corner(m, vec2(0.0, 0.0));
    Corner(v_pos[first], vec2(1.0, 0.0));
    Corner(v_pos[second], vec2(0.0, 1.0));
    Corner(v_pos[first] + v_pos[second] - m, vec2(1.0, 1.0));
    EndPrimitive();
}
