#version 450
// One step of mask dilation: the mask on u_mask is copied into image unit 0, and an
// unmasked voxel whose value in u_channel lies within u_thresholds takes the ID of its
// first masked face neighbour (-x, +x, -y, +y, -z, +z).
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(binding = 0, r16ui) uniform uimage3D u_target;

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform int u_channel;
uniform vec2 u_thresholds;

uint IdAt(ivec3 voxel, ivec3 size)
{
    if (any(lessThan(voxel, ivec3(0))) || any(greaterThanEqual(voxel, size)))
        return 0u;
    return uint(round(texelFetch(u_mask, voxel, 0).r * 65535.0));
}

void main()
{
    ivec3 size = textureSize(u_mask, 0);
    ivec3 gid = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(gid, size)))
        return;
    uint id = IdAt(gid, size);
    float v = texelFetch(u_voxels, gid * textureSize(u_voxels, 0) / size, 0)[clamp(u_channel, 0, 3)];
    if (id == 0u && v >= u_thresholds.x && v <= u_thresholds.y)
    {
        const ivec3 steps[6] = ivec3[6](ivec3(-1, 0, 0), ivec3(1, 0, 0), ivec3(0, -1, 0),
                                        ivec3(0, 1, 0), ivec3(0, 0, -1), ivec3(0, 0, 1));
        for (int i = 0; i < 6 && id == 0u; ++i)
            id = IdAt(gid + steps[i], size);
    }
    imageStore(u_target, gid, uvec4(id));
}
