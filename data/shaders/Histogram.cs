#version 450
// Histogram of one block: per channel, bins of the normalised voxel value counted over the
// voxels that lie within the thresholds, the region and (with a mask) the current mask ID.
// With 65536 bins a bin is the 16-bit value; otherwise bin = value x u_binScale, values
// beyond the last bin counted in it (the automatic window of 16-bit data measures the
// bottom of the range this way at more than `bins` per unit). Counter (block, channel, bin) = u_listItem x
// channels x bins + channel x bins + bin; the extra counter u_offset + u_listItem counts the
// voxels of channel 0 below its threshold.
//
// A work group covers 64 x 8 x 32 voxels: each invocation walks 8 voxels along x, 8 apart
// (neighbouring invocations read neighbouring voxels), in 8 rows along z, 4 apart, one
// channel after the other. It holds the counts of the last 8 bins it met in registers and
// adds a bin's count to the shared counters only when the bin gives up its place or at the
// end, as a software renderer performs every atomic addition one lane at a time. The group
// then adds each non-zero shared bin to the buffer once: every voxel adding into the
// buffer's few busy counters made the cores fight over them. The 65536 bins of the
// intensity list do not fit in shared memory and are added to the buffer directly.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(std430, binding = 4) buffer Counters { uint counters[]; };

const int kSteps = 8;
const int kRows = 8;
const uint kSharedBins = 1024u;
const uint kInvocations = 256u;
const uint kNoBin = 0xFFFFFFFFu;
shared uint s_bins[kSharedBins];
shared uint s_below;

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;
uniform int u_useMask;
uniform uint u_maskID;
uniform int u_channelCount;
uniform uint u_offset;
uniform int u_resolution;
uniform vec4 u_binScale;
uniform int u_listItem;
uniform mat4 u_roiITransform;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;

// The last eight counters met and their counts; slots fill in order, then give way in turn.
struct Held
{
    uvec4 binsLow;
    uvec4 binsHigh;
    uvec4 countsLow;
    uvec4 countsHigh;
    uint used;
    uint next;
};

void Add(bool inShared, uint block, uint counter, uint count)
{
    if (count == 0u)
        return;
    if (inShared)
        atomicAdd(s_bins[counter], count);
    else
        atomicAdd(counters[block + counter], count);
}

// Counts the bin when a slot holds it or one is free; false when a slot must give way.
bool Hold(inout Held h, uint bin)
{
    bvec4 low = equal(h.binsLow, uvec4(bin));
    bvec4 high = equal(h.binsHigh, uvec4(bin));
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
    h.binsLow = mix(h.binsLow, uvec4(bin), low);
    h.binsHigh = mix(h.binsHigh, uvec4(bin), high);
    h.countsLow += uvec4(low);
    h.countsHigh += uvec4(high);
    ++h.used;
    return true;
}

// The slot whose turn it is adds its count and holds the bin with a count of one.
void GiveWay(inout Held h, uint bin, bool inShared, uint block)
{
    bvec4 low = equal(uvec4(0u, 1u, 2u, 3u), uvec4(h.next));
    bvec4 high = equal(uvec4(4u, 5u, 6u, 7u), uvec4(h.next));
    uvec4 pickLow = uvec4(low);
    uvec4 pickHigh = uvec4(high);
    uvec4 bins = pickLow * h.binsLow + pickHigh * h.binsHigh;
    uvec4 counts = pickLow * h.countsLow + pickHigh * h.countsHigh;
    Add(inShared, block, bins.x + bins.y + bins.z + bins.w,
        counts.x + counts.y + counts.z + counts.w);
    h.binsLow = mix(h.binsLow, uvec4(bin), low);
    h.binsHigh = mix(h.binsHigh, uvec4(bin), high);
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

// The invocation's voxels of channel c; the voxels of channel 0 below its threshold are
// counted in `below`. Called with constant flags, so that the region and mask tests are left
// out of the loops that do not need them: a software renderer runs both sides of every
// branch.
void Walk(inout Held h, inout uint below, bool region, bool masked, int c, ivec3 first,
          ivec3 size, bool inShared, uint block)
{
    uint bins = uint(max(u_resolution, 1));
    float low = u_threshold_low[c];
    float high = u_threshold_high[c];
    float belowLow = u_threshold_low.x;
    float scale = u_binScale[c];
    float last = float(bins - 1u);
    bool list = bins == 65536u;
    uint channelBase = uint(c) * bins;
    ivec3 stride = ivec3(gl_WorkGroupSize);
    int total = first.y < size.y ? kSteps * kRows : 0;
    int i = 0;
    while (i < total)
    {
        uint counter = kNoBin;
        for (; i < total; ++i)
        {
            ivec3 gid = first + stride * ivec3(i % kSteps, 0, i / kSteps);
            if (gid.x >= size.x || gid.z >= size.z)
                continue;
            if (region && !InRegion(gid, size))
                continue;
            if (masked && uint(round(texelFetch(u_mask, gid, 0).r * 65535.0)) != u_maskID)
                continue;
            float v = texelFetch(u_voxels, gid, 0)[c];
            below += uint(c == 0 && v < belowLow);
            bool shown = !(v < low || v > high);
            // 65536 bins are the 16-bit values themselves (the intensity list): rounded, as a
            // product near the top would cross into the next bin.
            uint bin = list ? uint(v * 65535.0 + 0.5) : uint(min(v * scale, last));
            counter = channelBase + bin;
            if (shown && !Hold(h, counter))
                break;
        }
        if (i < total)
        {
            GiveWay(h, counter, inShared, block);
            ++i;
        }
    }
}

void main()
{
    uint bins = uint(max(u_resolution, 1));
    int channels = clamp(u_channelCount, 0, 4);
    uint perBlock = uint(channels) * bins;
    bool inShared = perBlock <= kSharedBins;
    uint block = uint(u_listItem) * perBlock;
    uint lid = gl_LocalInvocationIndex;
    if (inShared)
        for (uint i = lid; i < perBlock; i += kInvocations)
            s_bins[i] = 0u;
    if (lid == 0u)
        s_below = 0u;
    barrier();

    ivec3 size = textureSize(u_voxels, 0);
    ivec3 first = ivec3(gl_WorkGroupID) * ivec3(gl_WorkGroupSize) * ivec3(kSteps, 1, kRows) +
                  ivec3(gl_LocalInvocationID);
    // Without a region every voxel of the block lies inside it (the block boxes lie within
    // the volume's): the test is left out, as it cost a fifth of the pass.
    bool region = u_roiITransform != mat4(1.0);
    bool masked = u_useMask != 0;
    uint below = 0u;
    for (int c = 0; c < channels; ++c)
    {
        Held h = Held(uvec4(kNoBin), uvec4(kNoBin), uvec4(0u), uvec4(0u), 0u, 0u);
        if (region && masked)
            Walk(h, below, true, true, c, first, size, inShared, block);
        else if (region)
            Walk(h, below, true, false, c, first, size, inShared, block);
        else if (masked)
            Walk(h, below, false, true, c, first, size, inShared, block);
        else
            Walk(h, below, false, false, c, first, size, inShared, block);
        for (int s = 0; s < 4; ++s)
        {
            Add(inShared, block, h.binsLow[s], h.countsLow[s]);
            Add(inShared, block, h.binsHigh[s], h.countsHigh[s]);
        }
    }
    if (below != 0u)
        atomicAdd(s_below, below);
    barrier();

    if (inShared)
        for (uint i = lid; i < perBlock; i += kInvocations)
            if (s_bins[i] != 0u)
                atomicAdd(counters[block + i], s_bins[i]);
    if (lid == 0u && s_below != 0u)
        atomicAdd(counters[u_offset + uint(u_listItem)], s_below);
}
