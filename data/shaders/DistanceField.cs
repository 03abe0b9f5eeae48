#version 450
// One jump-flooding pass of the distance field: every voxel that is not background takes,
// of the nearest background voxels known to itself and to its 26 neighbours at
// u_neighborStride, the one nearest to it, distances measured with u_voxelSize. Texels:
// coordinates of the known voxel / 255 and a flag in alpha.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(rgba8, binding = 1) writeonly uniform image3D u_result;

uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_neighborStride;
uniform vec3 u_voxelSize;

void main()
{
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(p, u_resultSize)))
        return;
    vec4 own = texelFetch(u_voxels, p, 0);
    ivec3 ownSeed = ivec3(round(own.rgb * 255.0));
    // Background voxels are their own nearest background voxel for good.
    if (own.a > 0.5 && ownSeed == p)
    {
        imageStore(u_result, p, own);
        return;
    }
    vec4 best = own;
    float bestDistance = 1e30;
    if (own.a > 0.5)
    {
        vec3 d = vec3(ownSeed - p) * u_voxelSize;
        bestDistance = dot(d, d);
    }
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
            {
                ivec3 q = p + ivec3(x, y, z) * u_neighborStride;
                if (any(lessThan(q, ivec3(0))) || any(greaterThanEqual(q, u_resultSize)))
                    continue;
                vec4 other = texelFetch(u_voxels, q, 0);
                if (other.a < 0.5)
                    continue;
                vec3 d = (round(other.rgb * 255.0) - vec3(p)) * u_voxelSize;
                float d2 = dot(d, d);
                if (d2 < bestDistance)
                {
                    bestDistance = d2;
                    best = other;
                }
            }
    imageStore(u_result, p, best);
}
