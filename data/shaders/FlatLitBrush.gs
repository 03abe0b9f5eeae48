#version 450 compatibility
// The brush surface of one segment of a stroke, from a line strip with adjacency (points
// a, b, c, d: the segment is b to c). Brush mode 0 lays a flat band, as wide as the point's
// weight, across the brush's orientation (the band's normal); mode 1 a square tube of that
// side around the segment. Sides at b and c follow the directions a to c and b to d, so
// that consecutive segments meet without gaps. The first primitive also lays a to b and the
// last one (u_lastPoint) c to d, so that a stroke is covered from its first point to its
// last.
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 48) out;
in vec3 v_pos[];
in float v_weight[];
in vec3 v_normal[];
in vec4 v_color[];
uniform mat4 u_WVP;
uniform int u_brushMode;
uniform int u_lastPoint;
out vec3 g_pos;
out vec3 g_normal;
out vec4 g_color;

vec3 Direction(vec3 from, vec3 to, vec3 fallback)
{
    vec3 d = to - from;
    return dot(d, d) > 1e-20 ? normalize(d) : fallback;
}

// A unit vector across the tangent, in the plane of the brush: perpendicular to the
// orientation where it can be, else to any axis the tangent is not along.
vec3 Across(vec3 tangent, vec3 orientation)
{
    vec3 side = cross(orientation, tangent);
    if (dot(side, side) < 1e-12)
        side = cross(abs(tangent.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0), tangent);
    return normalize(side);
}

void Emit(vec3 p, vec3 n, vec4 c)
{
    g_pos = p;
    g_normal = n;
    g_color = c;
    gl_Position = u_WVP * vec4(p, 1.0);
    EmitVertex();
}

// The segment from point i to point j with the tangents ti and tj.
void Segment(int i, int j, vec3 ti, vec3 tj)
{
    vec3 si = Across(ti, v_normal[i]) * (0.5 * v_weight[i]);
    vec3 sj = Across(tj, v_normal[j]) * (0.5 * v_weight[j]);
    if (u_brushMode == 0)
    {
        vec3 ni = normalize(cross(ti, si)), nj = normalize(cross(tj, sj));
        Emit(v_pos[i] - si, ni, v_color[i]);
        Emit(v_pos[i] + si, ni, v_color[i]);
        Emit(v_pos[j] - sj, nj, v_color[j]);
        Emit(v_pos[j] + sj, nj, v_color[j]);
        EndPrimitive();
        return;
    }
    // The tube's four sides, each a quad between the corners at i and at j.
    vec3 ui = cross(ti, si), uj = cross(tj, sj);
    vec3 ci[4] = vec3[4](si + ui, -si + ui, -si - ui, si - ui);
    vec3 cj[4] = vec3[4](sj + uj, -sj + uj, -sj - uj, sj - uj);
    for (int k = 0; k < 4; ++k)
    {
        int l = (k + 1) % 4;
        vec3 n = normalize(ci[k] + ci[l]);
        Emit(v_pos[i] + ci[k], n, v_color[i]);
        Emit(v_pos[i] + ci[l], n, v_color[i]);
        Emit(v_pos[j] + cj[k], n, v_color[j]);
        Emit(v_pos[j] + cj[l], n, v_color[j]);
        EndPrimitive();
    }
}

void main()
{
    vec3 along = Direction(v_pos[1], v_pos[2], vec3(1.0, 0.0, 0.0));
    vec3 tb = Direction(v_pos[0], v_pos[2], along);
    vec3 tc = Direction(v_pos[1], v_pos[3], along);
    if (gl_PrimitiveIDIn == 0 && distance(v_pos[0], v_pos[1]) > 0.0)
        Segment(0, 1, Direction(v_pos[0], v_pos[1], tb), tb);
    Segment(1, 2, tb, tc);
    if (gl_PrimitiveIDIn == u_lastPoint && distance(v_pos[2], v_pos[3]) > 0.0)
        Segment(2, 3, tc, Direction(v_pos[2], v_pos[3], tc));
}
