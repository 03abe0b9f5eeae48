#version 450
// Voxels per mask ID in one block: counter u_listItem x 65536 + ID, over the voxels of the
// region. The block's 16-bit mask is bound on u_mask.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(std430, binding = 3) buffer Counters { uint counters[]; };

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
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
    ivec3 maskSize = max(textureSize(u_mask, 0), ivec3(1));
    ivec3 maskVoxel = min(gid * maskSize / size, maskSize - 1);
    uint id = uint(round(texelFetch(u_mask, maskVoxel, 0).r * 65535.0));
    atomicAdd(counters[uint(u_listItem) * 65536u + id], 1u);
}
