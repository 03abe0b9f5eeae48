#version 450
// One peak climber per result texel, seeded at the texel times u_climberSpacingStride in
// the distance field: each step moves to the rounded centre of the voxels holding the
// largest value of the window of the stride around the climber (never farther than
// u_kernelSize), until it stands still or 200 steps were taken. Writes the end voxel as
// raw 16-bit values and, in alpha, whether it lies inside a cell (a value of 128 or more).
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(rgba16, binding = 1) writeonly uniform image3D u_result;

uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_climberSpacingStride;
uniform ivec3 u_kernelSize;
uniform ivec3 inRasterSize;
uniform int u_channel;

int Value(ivec3 v)
{
    return int(round(texelFetch(u_voxels, v, 0)[clamp(u_channel, 0, 3)] * 255.0));
}

void main()
{
    ivec3 c = ivec3(gl_WorkGroupID);
    if (any(greaterThanEqual(c, u_resultSize)))
        return;
    ivec3 reach = min(max(u_climberSpacingStride, ivec3(1)), max(u_kernelSize, ivec3(1)));
    ivec3 p = c * max(u_climberSpacingStride, ivec3(1));
    ivec3 q = p;
    for (int steps = 0;; ++steps)
    {
        ivec3 lo = max(p - reach, ivec3(0));
        ivec3 hi = min(p + reach + 1, inRasterSize);
        int best = 0;
        int count = 0;
        ivec3 sum = ivec3(0);
        for (int z = lo.z; z < hi.z; ++z)
            for (int y = lo.y; y < hi.y; ++y)
                for (int x = lo.x; x < hi.x; ++x)
                {
                    int v = Value(ivec3(x, y, z));
                    if (v < best)
                        continue;
                    if (v > best)
                    {
                        best = v;
                        count = 0;
                        sum = ivec3(0);
                    }
                    ++count;
                    sum += ivec3(x, y, z);
                }
        q = (2 * sum + count) / (2 * count);
        if (q == p || steps >= 200)
            break;
        p = q;
    }
    float inside = Value(q) >= 128 ? 1.0 : 0.0;
    imageStore(u_result, c, vec4(vec3(q) / 65535.0, inside));
}
