#version 450
// Histogram of one block: per channel, bins of the normalised voxel value counted over the
// voxels that lie within the thresholds, the region and (with a mask) the current mask ID.
// With 65536 bins a bin is the 16-bit value; otherwise bin = value x u_binScale, values
// beyond the last bin counted in it (the automatic window of 16-bit data measures the
// bottom of the range this way at more than `bins` per unit). Counter (block, channel, bin) = u_listItem x
// channels x bins + channel x bins + bin; the extra counter u_offset + u_listItem counts the
// voxels of channel 0 below its threshold.
//
// A work group covers 64 x 8 x 4 voxels (each invocation a run of 8 along x) and counts
// them in shared memory first, then adds each non-zero bin to the buffer once: every voxel
// adding into the buffer's few busy counters made the cores fight over them. Neighbours
// along the run that fall into the same bin are added at once, as a software renderer
// spends most of the pass on the atomic additions. The 65536 bins of the intensity list do
// not fit in shared memory and are counted in the buffer directly.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(std430, binding = 4) buffer Counters { uint counters[]; };

const uint kVoxelsPerInvocation = 8u;
const uint kSharedBins = 1024u;
const uint kInvocations = 256u;
const uint kNoCounter = 0xFFFFFFFFu;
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

void Add(bool inShared, uint block, uint counter, uint count)
{
    if (count == 0u)
        return;
    if (inShared)
        atomicAdd(s_bins[counter], count);
    else
        atomicAdd(counters[block + counter], count);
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
    ivec3 tile = ivec3(gl_WorkGroupSize) * ivec3(int(kVoxelsPerInvocation), 1, 1);
    ivec3 first = ivec3(gl_WorkGroupID) * tile +
                  ivec3(gl_LocalInvocationID) * ivec3(int(kVoxelsPerInvocation), 1, 1);
    // Without a region every voxel of the block lies inside it (the block boxes lie within
    // the volume's): the test is left out, as it cost a fifth of the pass.
    bool wholeVolume = u_roiITransform == mat4(1.0);
    uint below = 0u;
    // Per channel, the counter of the run and its length.
    uvec4 runCounter = uvec4(kNoCounter);
    uvec4 runLength = uvec4(0u);
    for (uint k = 0u; k < kVoxelsPerInvocation; ++k)
    {
        ivec3 gid = first + ivec3(int(k), 0, 0);
        if (any(greaterThanEqual(gid, size)))
            break;
        if (!wholeVolume)
        {
            vec3 position = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size));
            vec3 q = (u_roiITransform * vec4(position, 1.0)).xyz;
            if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0))))
                continue;
        }
        if (u_useMask != 0 && uint(round(texelFetch(u_mask, gid, 0).r * 65535.0)) != u_maskID)
            continue;
        vec4 v = texelFetch(u_voxels, gid, 0);
        for (int c = 0; c < 4; ++c)
        {
            if (c >= channels)
                break;
            if (v[c] < u_threshold_low[c] || v[c] > u_threshold_high[c])
                continue;
            // 65536 bins are the 16-bit values themselves (the intensity list): rounded, as a
            // product near the top would cross into the next bin.
            uint bin = bins == 65536u ? uint(v[c] * 65535.0 + 0.5)
                                      : uint(min(v[c] * u_binScale[c], float(bins - 1u)));
            uint counter = uint(c) * bins + bin;
            if (counter != runCounter[c])
            {
                Add(inShared, block, runCounter[c], runLength[c]);
                runCounter[c] = counter;
                runLength[c] = 0u;
            }
            ++runLength[c];
        }
        if (v.x < u_threshold_low.x)
            ++below;
    }
    for (int c = 0; c < 4; ++c)
        Add(inShared, block, runCounter[c], runLength[c]);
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
