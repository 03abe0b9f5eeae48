#version 450
// The tablet's board: one segment drawn into, or the whole board cleared. One invocation
// per pixel in 4 x 4 groups; the dispatch covers the rectangle that starts at u_offset
// (the segment's box, or the whole board for a clear). A pixel is drawn when its centre
// lies within u_radius of the segment from u_lineSegmentPoint1 to u_lineSegmentPoint2 (a
// dot when both are equal).
layout(local_size_x = 4, local_size_y = 4, local_size_z = 1) in;
layout(binding = 0, rgba8ui) uniform uimage2D u_board;

uniform ivec2 u_lineSegmentPoint1;
uniform ivec2 u_lineSegmentPoint2;
uniform float u_radius;
uniform ivec4 u_color;
uniform int u_clear;
uniform ivec2 u_offset;

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy) + u_offset;
    ivec2 size = imageSize(u_board);
    if (any(lessThan(pixel, ivec2(0))) || any(greaterThanEqual(pixel, size)))
        return;
    if (u_clear == 1)
    {
        imageStore(u_board, pixel, uvec4(255u));
        return;
    }
    vec2 a = vec2(u_lineSegmentPoint1);
    vec2 ab = vec2(u_lineSegmentPoint2 - u_lineSegmentPoint1);
    vec2 p = vec2(pixel);
    float length2 = dot(ab, ab);
    float t = length2 > 0.0 ? clamp(dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    vec2 d = p - (a + t * ab);
    if (dot(d, d) <= u_radius * u_radius)
        imageStore(u_board, pixel, uvec4(clamp(u_color, ivec4(0), ivec4(255))));
}
