#version 450
// Histogram of one block: per channel, bins of the normalised voxel value counted over the
// voxels that lie within the thresholds, the region and (with a mask) the current mask ID.
// With 65536 bins a bin is the 16-bit value; otherwise bin = value x u_binScale, values
// beyond the last bin counted in it (the automatic window of 16-bit data measures the
// bottom of the range this way at more than `bins` per unit). Counter (block, channel, bin) = u_listItem x
// channels x bins + channel x bins + bin; the extra counter u_offset + u_listItem counts the
// voxels of channel 0 below its threshold.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(std430, binding = 4) buffer Counters { uint counters[]; };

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

void main()
{
    ivec3 size = textureSize(u_voxels, 0);
    ivec3 gid = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(gid, size)))
        return;
    vec3 position = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size));
    vec3 q = (u_roiITransform * vec4(position, 1.0)).xyz;
    if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0))))
        return;
    if (u_useMask != 0 && uint(round(texelFetch(u_mask, gid, 0).r * 65535.0)) != u_maskID)
        return;
    vec4 v = texelFetch(u_voxels, gid, 0);
    uint bins = uint(max(u_resolution, 1));
    uint block = uint(u_listItem) * uint(u_channelCount) * bins;
    for (int c = 0; c < min(u_channelCount, 4); ++c)
    {
        if (v[c] < u_threshold_low[c] || v[c] > u_threshold_high[c])
            continue;
        // 65536 bins are the 16-bit values themselves (the intensity list): rounded, as a
        // product near the top would cross into the next bin.
        uint bin = bins == 65536u ? uint(v[c] * 65535.0 + 0.5)
                                  : uint(min(v[c] * u_binScale[c], float(bins - 1u)));
        atomicAdd(counters[block + uint(c) * bins + bin], 1u);
    }
    if (v.x < u_threshold_low.x)
        atomicAdd(counters[u_offset + uint(u_listItem)], 1u);
}
