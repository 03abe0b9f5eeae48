#version 450
// Intensity against distance along the rays of the ray caster's sampling box. The box
// (u_boxITransform maps volume-centred positions into it, -0.5 .. 0.5 per axis) is seen
// as u_planeRes.x x u_planeRes.y rays along its y axis, each cut into u_disIntervalCount
// intervals, interval 0 at the box's y = -0.5. Only the rays u_rayFirst .. u_rayFirst +
// u_rayCount - 1 are counted (the buffer holds one band of rays): counter 3 x ((ray -
// u_rayFirst) x intervals + interval) + 0 sums the weighted intensity (0 .. 255), + 1 the
// voxels and + 2 the voxels that show (channel 0 within its thresholds), each voxel
// counting u_voxelWeight finest voxels.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(std430, binding = 1) buffer Counters { uint counters[]; };

uniform sampler3D u_voxels;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;
uniform int u_disIntervalCount;
uniform mat4 u_boxITransform;
uniform vec3 u_objectDimensions;
uniform vec2 u_planeRes;
uniform vec4 u_weights;
uniform uint u_voxelWeight;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform int u_rayFirst;
uniform int u_rayCount;

void main()
{
    ivec3 size = textureSize(u_voxels, 0);
    ivec3 gid = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(gid, size)) || u_disIntervalCount <= 0)
        return;
    vec3 position = (mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size)) - 0.5) * u_objectDimensions;
    vec3 q = (u_boxITransform * vec4(position, 1.0)).xyz + 0.5;
    if (any(lessThan(q, vec3(0.0))) || any(greaterThanEqual(q, vec3(1.0))))
        return;
    ivec2 plane = ivec2(u_planeRes);
    int ray = int(q.z * float(plane.y)) * plane.x + int(q.x * float(plane.x));
    if (ray < u_rayFirst || ray >= u_rayFirst + u_rayCount)
        return;
    int interval = int(q.y * float(u_disIntervalCount));
    uint index = 3u * uint((ray - u_rayFirst) * u_disIntervalCount + interval);
    vec4 v = texelFetch(u_voxels, gid, 0);
    atomicAdd(counters[index], uint(dot(v, u_weights) * 255.0 + 0.5) * u_voxelWeight);
    atomicAdd(counters[index + 1u], u_voxelWeight);
    if (v.x >= u_threshold_low.x && v.x <= u_threshold_high.x)
        atomicAdd(counters[index + 2u], u_voxelWeight);
}
