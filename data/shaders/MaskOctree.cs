#version 450
// Edits of the 16-bit mask in image unit 0 (a block of the mask octree or the mask volume).
// u_sampleMode 0: brush, clear and merge edits, and probes. Positions: the voxel's place
// in the volume n (0..1, from u_bbMin .. u_bbMax); the brush centre u_position and the cut
// planes are relative to the volume centre, in volume units (n - 0.5) / u_scale.
//   u_clear 1: voxels holding u_maskID become 0.
//   u_idPair (a, b) not zero: voxels holding b take a (merge).
//   otherwise the brush: a sphere of u_radius, or (brush type 1 in u_iCubeRotation[3][3]) a
//   cube of half side u_radius turned by u_iCubeRotation; u_flatStrokeScale > 0 flattens it
//   to that thickness along z. Inside the region box and, with u_considerPlanes, on the
//   kept side of the cut planes, it paints u_maskID or erases (u_erase). u_paintVisible
//   paints only voxels within the native thresholds; u_editPainted only voxels already
//   masked; u_editCurrent erases only u_maskID. With u_probe 1 nothing is written: every
//   voxel under the brush adds one to the counter of its ID (binding 5).
// u_sampleMode 1: the children bound on u_mask0 .. u_mask7 (bits of u_bitMask) are halved
// into their octants of the parent (u_treeK 4: z is not split); each parent voxel takes the
// most frequent ID of its children's voxels.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(binding = 0, r16ui) uniform uimage3D u_image;
layout(std430, binding = 5) buffer ProbeCounters { uint probeCounters[]; };

uniform uint u_sampleMode;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform vec3 u_roibbMin;
uniform vec3 u_roibbMax;
uniform int u_clear;
uniform uint u_maskID;
uniform uvec2 u_idPair;
uniform vec3 u_position;
uniform vec3 u_scale;
uniform float u_radius;
uniform int u_erase;
uniform sampler3D u_voxels;
uniform mat4 u_iCubeRotation;
uniform float u_flatStrokeScale;
uniform int u_planeSize;
uniform vec4 u_planeList[10];
uniform int u_probe;
uniform int u_editCurrent;
uniform int u_paintVisible;
uniform int u_considerPlanes;
uniform int u_editPainted;
uniform vec4 u_nativeThresholdLow;
uniform vec4 u_nativeThresholdHigh;

uniform uint u_bitMask;
uniform int u_treeK;
uniform sampler3D u_mask0;
uniform sampler3D u_mask1;
uniform sampler3D u_mask2;
uniform sampler3D u_mask3;
uniform sampler3D u_mask4;
uniform sampler3D u_mask5;
uniform sampler3D u_mask6;
uniform sampler3D u_mask7;

uint ChildId(int child, ivec3 voxel)
{
    float v = 0.0;
    switch (child)
    {
    case 0: v = texelFetch(u_mask0, voxel, 0).r; break;
    case 1: v = texelFetch(u_mask1, voxel, 0).r; break;
    case 2: v = texelFetch(u_mask2, voxel, 0).r; break;
    case 3: v = texelFetch(u_mask3, voxel, 0).r; break;
    case 4: v = texelFetch(u_mask4, voxel, 0).r; break;
    case 5: v = texelFetch(u_mask5, voxel, 0).r; break;
    case 6: v = texelFetch(u_mask6, voxel, 0).r; break;
    default: v = texelFetch(u_mask7, voxel, 0).r; break;
    }
    return uint(round(v * 65535.0));
}

void DownSample(ivec3 gid, ivec3 size)
{
    bool octree = u_treeK == 8;
    ivec3 half_ = octree ? size / 2 : ivec3(size.xy / 2, size.z);
    ivec3 octant = ivec3(gid.x >= half_.x ? 1 : 0, gid.y >= half_.y ? 1 : 0,
                         octree && gid.z >= half_.z ? 1 : 0);
    int child = octant.x + 2 * octant.y + 4 * octant.z;
    if ((u_bitMask & (1u << uint(child))) == 0u)
        return;
    ivec3 base = (gid - octant * half_) * ivec3(2, 2, octree ? 2 : 1);
    uint ids[8];
    int count = 0;
    for (int z = 0; z < (octree ? 2 : 1); ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ids[count++] = ChildId(child, min(base + ivec3(x, y, z), size - 1));
    uint best = ids[0];
    int bestCount = 0;
    for (int i = 0; i < count; ++i)
    {
        int n = 0;
        for (int j = 0; j < count; ++j)
            n += ids[j] == ids[i] ? 1 : 0;
        if (n > bestCount)
        {
            best = ids[i];
            bestCount = n;
        }
    }
    imageStore(u_image, gid, uvec4(best));
}

bool UnderBrush(vec3 local)
{
    vec3 d = local - u_position;
    if (u_flatStrokeScale > 0.0 && abs(d.z) > u_flatStrokeScale * 0.5)
        return false;
    if (u_flatStrokeScale > 0.0)
        d.z = 0.0;
    if (u_iCubeRotation[3][3] > 0.5)
    {
        vec3 q = mat3(u_iCubeRotation) * d;
        return all(lessThanEqual(abs(q), vec3(u_radius)));
    }
    return dot(d, d) <= u_radius * u_radius;
}

bool Visible(ivec3 gid, ivec3 size)
{
    ivec3 voxel = gid * textureSize(u_voxels, 0) / size;
    vec4 v = texelFetch(u_voxels, voxel, 0);
    for (int c = 0; c < 4; ++c)
    {
        if (u_nativeThresholdHigh[c] > u_nativeThresholdLow[c] && v[c] >= u_nativeThresholdLow[c] &&
            v[c] <= u_nativeThresholdHigh[c])
            return true;
    }
    return false;
}

void main()
{
    ivec3 size = imageSize(u_image);
    ivec3 gid = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(gid, size)))
        return;
    if (u_sampleMode == 1u)
    {
        DownSample(gid, size);
        return;
    }
    uint id = imageLoad(u_image, gid).r;
    if (u_clear != 0)
    {
        if (id == u_maskID && u_probe == 0)
            imageStore(u_image, gid, uvec4(0u));
        return;
    }
    if (u_idPair != uvec2(0u))
    {
        if (id == u_idPair.y && u_probe == 0)
            imageStore(u_image, gid, uvec4(u_idPair.x));
        return;
    }
    vec3 n = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size));
    if (any(lessThan(n, u_roibbMin)) || any(greaterThan(n, u_roibbMax)))
        return;
    vec3 local = (n - 0.5) / u_scale;
    if (!UnderBrush(local))
        return;
    if (u_probe != 0)
    {
        atomicAdd(probeCounters[id], 1u);
        return;
    }
    if (u_considerPlanes != 0)
    {
        for (int i = 0; i < min(u_planeSize, 10); ++i)
        {
            if (dot(u_planeList[i].xyz, local) + u_planeList[i].w < 0.0)
                return;
        }
    }
    if (u_erase != 0)
    {
        if (u_editCurrent == 0 || id == u_maskID)
            imageStore(u_image, gid, uvec4(0u));
        return;
    }
    if (u_editPainted != 0 && id == 0u)
        return;
    if (u_paintVisible != 0 && !Visible(gid, size))
        return;
    imageStore(u_image, gid, uvec4(u_maskID));
}
