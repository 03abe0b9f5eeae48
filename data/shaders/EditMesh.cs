#version 450
// The paint pass over one mesh's vertex buffer: u_stride 32-bit words per vertex, the
// position first, then the normal word whose top bit (bit 7 of the tag byte) marks a vertex
// painted for removal. With u_hide 1 the vertices inside the sphere u_stroke (centre xyz,
// radius w, the mesh's stored coordinates) are marked; with u_reset 1 every mark is cleared.
// Only that bit changes. The counter holds the number of marked vertices before the pass
// and, after it, the number marked then. Each group covers 64 vertices of the flattened
// grid; invocations at or past u_vertexCount do nothing.
layout(local_size_x = 64) in;
layout(binding = 2, offset = 0) uniform atomic_uint u_painted;
layout(std430, binding = 3) buffer MeshWords
{
    uint words[];
};

uniform uint u_vertexCount;
uniform uint u_stride;
uniform uint u_hide;
uniform uint u_reset;
uniform vec4 u_stroke;

const uint kMark = 0x80000000u;

void main()
{
    uvec3 g = gl_WorkGroupID;
    uvec3 n = gl_NumWorkGroups;
    uint group = g.x + n.x * (g.y + n.y * g.z);
    uint v = group * 64u + gl_LocalInvocationIndex;
    if (v >= u_vertexCount)
        return;
    uint base = v * u_stride;
    if (u_reset != 0u)
    {
        if ((atomicAnd(words[base + 3u], ~kMark) & kMark) != 0u)
            atomicCounterDecrement(u_painted);
        return;
    }
    if (u_hide == 0u)
        return;
    vec3 p = vec3(uintBitsToFloat(words[base]), uintBitsToFloat(words[base + 1u]),
                  uintBitsToFloat(words[base + 2u]));
    vec3 d = p - u_stroke.xyz;
    if (dot(d, d) <= u_stroke.w * u_stroke.w &&
        (atomicOr(words[base + 3u], kMark) & kMark) == 0u)
        atomicCounterIncrement(u_painted);
}
