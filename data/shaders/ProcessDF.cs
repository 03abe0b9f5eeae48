#version 450
// Before the distance propagation (u_preProcess 1): every voxel of the 8-bit tile below
// u_threshold is its own nearest background voxel (its coordinates, flag 1); the others
// know none yet (flag 0). After it (u_preProcess 0): the 8-bit distance value of every
// voxel: 0 for background, else 128 plus the distance to the nearest background voxel in
// half steps of the smallest voxel side (at most 127), 255 where none was found.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r8, binding = 1) uniform image3D u_tile;
layout(rgba8, binding = 2) uniform image3D u_field;

uniform ivec3 u_resultSize;
uniform float u_threshold;
uniform int u_preProcess;
uniform vec3 u_voxelSize;

void main()
{
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(p, u_resultSize)))
        return;
    if (u_preProcess != 0)
    {
        // The stored byte, compared as the threshold's own 8-bit scale does.
        float value = imageLoad(u_tile, p).r;
        bool background = value < u_threshold;
        imageStore(u_field, p, background ? vec4(vec3(p) / 255.0, 1.0) : vec4(0.0));
        return;
    }
    vec4 f = imageLoad(u_field, p);
    ivec3 seed = ivec3(round(f.rgb * 255.0));
    float result;
    if (f.a < 0.5)
        result = 1.0;
    else if (seed == p)
        result = 0.0;
    else
    {
        vec3 voxel = max(u_voxelSize, vec3(1e-30));
        float unit = min(voxel.x, min(voxel.y, voxel.z));
        float d = length(vec3(seed - p) * voxel) / unit;
        result = (128.0 + min(127.0, round(2.0 * d))) / 255.0;
    }
    imageStore(u_tile, p, vec4(result));
}
