#version 450
// Voxels per mask ID in one block: counter u_listItem x 65536 + ID, over the voxels of the
// region. The block's 16-bit mask is bound as image unit 3 and read as its IDs, which a
// software renderer does at less than half the cost of sampling it as a texture.
//
// A work group covers 64 x 8 x 32 voxels: each invocation walks 8 voxels along x, 8 apart
// (neighbouring invocations read neighbouring voxels), in 8 rows along z, 4 apart. It
// holds the counts of the last 8 IDs it met in registers and adds an ID's count to the
// shared counters only when the ID gives up its place or at the end: masks hold a few IDs
// over long runs, and a software renderer performs every atomic addition one lane at a
// time. IDs below 1024 have a shared counter each, which the group adds to the buffer once
// (every voxel adding into the buffer made the cores fight over the few IDs a block
// holds); the others are added to the buffer directly.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(std430, binding = 3) buffer Counters { uint counters[]; };

const int kSteps = 8;
const int kRows = 8;
const uint kDirectIds = 1024u;
const uint kInvocations = 256u;
const uint kNoId = 0xFFFFFFFFu;
shared uint s_direct[kDirectIds];

uniform sampler3D u_voxels;
layout(binding = 3, r16ui) readonly uniform uimage3D u_maskIds;
uniform int u_listItem;
uniform mat4 u_roiITransform;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;

// The last eight IDs met and their counts; slots fill in order, then give way in turn.
struct Held
{
    uvec4 idsLow;
    uvec4 idsHigh;
    uvec4 countsLow;
    uvec4 countsHigh;
    uint used;
    uint next;
};

void Add(uint id, uint count, uint block)
{
    if (count == 0u)
        return;
    if (id < kDirectIds)
        atomicAdd(s_direct[id], count);
    else
        atomicAdd(counters[block + id], count);
}

// Counts the ID when a slot holds it or one is free; false when a slot must give way.
bool Hold(inout Held h, uint id)
{
    bvec4 low = equal(h.idsLow, uvec4(id));
    bvec4 high = equal(h.idsHigh, uvec4(id));
    if (any(low) || any(high))
    {
        h.countsLow += uvec4(low);
        h.countsHigh += uvec4(high);
        return true;
    }
    if (h.used == 8u)
        return false;
    low = equal(uvec4(0u, 1u, 2u, 3u), uvec4(h.used));
    high = equal(uvec4(4u, 5u, 6u, 7u), uvec4(h.used));
    h.idsLow = mix(h.idsLow, uvec4(id), low);
    h.idsHigh = mix(h.idsHigh, uvec4(id), high);
    h.countsLow += uvec4(low);
    h.countsHigh += uvec4(high);
    ++h.used;
    return true;
}

// The slot whose turn it is adds its count and holds the ID with a count of one.
void GiveWay(inout Held h, uint id, uint block)
{
    bvec4 low = equal(uvec4(0u, 1u, 2u, 3u), uvec4(h.next));
    bvec4 high = equal(uvec4(4u, 5u, 6u, 7u), uvec4(h.next));
    uvec4 pickLow = uvec4(low);
    uvec4 pickHigh = uvec4(high);
    uvec4 ids = pickLow * h.idsLow + pickHigh * h.idsHigh;
    uvec4 counts = pickLow * h.countsLow + pickHigh * h.countsHigh;
    Add(ids.x + ids.y + ids.z + ids.w, counts.x + counts.y + counts.z + counts.w, block);
    h.idsLow = mix(h.idsLow, uvec4(id), low);
    h.idsHigh = mix(h.idsHigh, uvec4(id), high);
    h.countsLow = mix(h.countsLow, uvec4(1u), low);
    h.countsHigh = mix(h.countsHigh, uvec4(1u), high);
    h.next = (h.next + 1u) & 7u;
}

bool InRegion(ivec3 gid, ivec3 size)
{
    vec3 position = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size));
    vec3 q = (u_roiITransform * vec4(position, 1.0)).xyz;
    return all(greaterThanEqual(q, vec3(0.0))) && all(lessThanEqual(q, vec3(1.0)));
}

// The invocation's voxels. Called with constant flags, so that the region test and the
// scaling of the mask index are left out of the loops that do not need them: a software
// renderer runs both sides of every branch.
void Walk(inout Held h, bool region, bool scaled, ivec3 first, ivec3 size, ivec3 maskSize,
          uint block)
{
    ivec3 stride = ivec3(gl_WorkGroupSize);
    int total = first.y < size.y ? kSteps * kRows : 0;
    int i = 0;
    while (i < total)
    {
        uint id = kNoId;
        for (; i < total; ++i)
        {
            ivec3 gid = first + stride * ivec3(i % kSteps, 0, i / kSteps);
            if (gid.x >= size.x || gid.z >= size.z)
                continue;
            if (region && !InRegion(gid, size))
                continue;
            ivec3 maskVoxel = scaled ? min(gid * maskSize / size, maskSize - 1) : gid;
            id = imageLoad(u_maskIds, maskVoxel).r;
            if (!Hold(h, id))
                break;
        }
        if (i < total)
        {
            GiveWay(h, id, block);
            ++i;
        }
    }
}

void main()
{
    uint lid = gl_LocalInvocationIndex;
    for (uint i = lid; i < kDirectIds; i += kInvocations)
        s_direct[i] = 0u;
    barrier();

    uint block = uint(u_listItem) * 65536u;
    ivec3 size = textureSize(u_voxels, 0);
    ivec3 maskSize = max(imageSize(u_maskIds), ivec3(1));
    ivec3 first = ivec3(gl_WorkGroupID) * ivec3(gl_WorkGroupSize) * ivec3(kSteps, 1, kRows) +
                  ivec3(gl_LocalInvocationID);
    Held h = Held(uvec4(kNoId), uvec4(kNoId), uvec4(0u), uvec4(0u), 0u, 0u);
    // Without a region every voxel of the block lies inside it (the block boxes lie within
    // the volume's), and a mask of the block's size needs no scaling of the voxel index.
    bool region = u_roiITransform != mat4(1.0);
    bool scaled = maskSize != size;
    if (region && scaled)
        Walk(h, true, true, first, size, maskSize, block);
    else if (region)
        Walk(h, true, false, first, size, maskSize, block);
    else if (scaled)
        Walk(h, false, true, first, size, maskSize, block);
    else
        Walk(h, false, false, first, size, maskSize, block);
    for (int s = 0; s < 4; ++s)
    {
        Add(h.idsLow[s], h.countsLow[s], block);
        Add(h.idsHigh[s], h.countsHigh[s], block);
    }
    barrier();

    for (uint i = lid; i < kDirectIds; i += kInvocations)
        if (s_direct[i] != 0u)
            atomicAdd(counters[block + i], s_direct[i]);
}
