#version 450
// Classification of the voxels of a raster (u_rasterSize, voxels on u_voxels, its mask on
// u_mask) for mask meshes and mask trimming. A voxel is inside when it lies within the
// voxel range (bounds of -1 are open), in the region (u_roiITransform maps the volume
// position, 0..1 from u_bbMin to u_bbMax, into the unit box), in a mask when
// u_positiveMask and u_maskType are set, and shows: with u_useColorMap its displayed
// intensity (u_intensity x windowed value ^ u_contrast, within u_threshold) reaches one
// step of 16-bit data; otherwise its value of channel u_channel lies within
// u_nativeThreshold, or, when that is empty, any channel lies within u_nativeThresholdLow ..
// u_nativeThresholdHigh.
// Outputs: u_cullPaint 1 trims the mask in image unit 2 to what shows (voxels that do not
// show become 0; with a readable mask, u_maskType 1, only those of u_cullValue).
// u_splitByID 1 writes to image unit 2 the voxel's mask ID (u_cullOnly 0) or its 16-bit
// value (u_cullOnly 1), 0 outside; otherwise image unit 1 (the raster's bytes) gets 255 at
// the first byte of channel u_channel of inside voxels and 0 elsewhere.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(binding = 1, r8) uniform writeonly image3D u_bytes;
layout(binding = 2, r16) uniform writeonly image3D u_labels;

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform ivec3 u_rasterSize;
uniform ivec3 u_rangeMin;
uniform ivec3 u_rangeMax;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
uniform float u_positiveMask;
uniform float u_maskType;
uniform int u_channel;
uniform int u_bpChn;
uniform int u_channelCount;
uniform int u_splitByID;
uniform int u_cullOnly;
uniform int u_cullPaint;
uniform uint u_cullValue;
uniform int u_useColorMap;
uniform float u_contrast;
uniform float u_intensity;
uniform vec2 u_threshold;
uniform vec2 u_window;
uniform vec2 u_nativeThreshold;
uniform vec4 u_nativeThresholdLow;
uniform vec4 u_nativeThresholdHigh;

bool Shows(vec4 v)
{
    int c = clamp(u_channel, 0, 3);
    if (u_useColorMap != 0)
    {
        if (v[c] < u_threshold.x || v[c] > u_threshold.y)
            return false;
        float t = clamp((v[c] - u_window.x) / max(u_window.y - u_window.x, 1e-6), 0.0, 1.0);
        return t > 0.0 && u_intensity * pow(t, u_contrast) >= 1.5259022e-05;
    }
    if (u_nativeThreshold.y > u_nativeThreshold.x)
        return v[c] >= u_nativeThreshold.x && v[c] <= u_nativeThreshold.y;
    for (int k = 0; k < 4; ++k)
    {
        if (u_nativeThresholdHigh[k] > u_nativeThresholdLow[k] && v[k] >= u_nativeThresholdLow[k] &&
            v[k] <= u_nativeThresholdHigh[k])
            return true;
    }
    return false;
}

void main()
{
    ivec3 gid = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(gid, u_rasterSize)))
        return;
    vec3 position = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(u_rasterSize));
    vec4 v = texelFetch(u_voxels, gid, 0);
    bool readableMask = u_maskType > 0.5;
    uint id = readableMask ? uint(round(texelFetch(u_mask, gid, 0).r * 65535.0)) : 0u;

    bool inside = Shows(v);
    for (int a = 0; a < 3; ++a)
    {
        if ((u_rangeMin[a] != -1 && gid[a] < u_rangeMin[a]) ||
            (u_rangeMax[a] != -1 && gid[a] > u_rangeMax[a]))
            inside = false;
    }
    vec3 q = (u_roiITransform * vec4(position, 1.0)).xyz;
    if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0))))
        inside = false;

    if (u_cullPaint != 0)
    {
        ivec3 target = readableMask ? gid
                                    : min(ivec3(position * vec3(imageSize(u_labels))),
                                          imageSize(u_labels) - 1);
        if (!Shows(v) && (!readableMask || id == u_cullValue))
            imageStore(u_labels, target, vec4(0.0));
        return;
    }
    if (u_positiveMask > 0.5 && readableMask && id == 0u)
        inside = false;
    if (u_splitByID != 0)
    {
        float value = u_cullOnly != 0 ? v[clamp(u_channel, 0, 3)] : float(id) / 65535.0;
        imageStore(u_labels, gid, vec4(inside ? value : 0.0));
        return;
    }
    int bytesPerVoxel = max(u_bpChn, 1) * max(u_channelCount, 1);
    int x = gid.x * bytesPerVoxel + clamp(u_channel, 0, 3) * max(u_bpChn, 1);
    imageStore(u_bytes, ivec3(x, gid.yz), vec4(inside ? 1.0 : 0.0));
}
