#version 450
// Fills a mask block (image unit 1) from the region u_bbMin .. u_bbMax (unit cube of the
// source) of an ancestor's mask (image unit 0), nearest voxel.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(binding = 0, r16ui) uniform readonly uimage3D u_source;
layout(binding = 1, r16ui) uniform writeonly uimage3D u_target;

uniform vec3 u_bbMin;
uniform vec3 u_bbMax;

void main()
{
    ivec3 size = imageSize(u_target);
    ivec3 gid = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(gid, size)))
        return;
    ivec3 sourceSize = imageSize(u_source);
    vec3 position = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size));
    ivec3 voxel = clamp(ivec3(floor(position * vec3(sourceSize))), ivec3(0), sourceSize - 1);
    imageStore(u_target, gid, imageLoad(u_source, voxel));
}
