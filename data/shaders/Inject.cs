#version 450
// Marks the mask texel of every counting point: invocation x + 512 (y + 512 z) takes point
// of that index, maps it into texel indices of the mask volume and writes mask id 1.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16, binding = 2) uniform writeonly image3D u_mask;
layout(std430, binding = 3) readonly buffer Points
{
    float u_points[];
};

uniform int u_pointCount;
uniform mat4 u_iTransform;

void main()
{
    uvec3 id = gl_GlobalInvocationID;
    if (id.x >= 512u || id.y >= 512u)
        return;
    uint index = id.x + 512u * (id.y + 512u * id.z);
    if (index >= uint(u_pointCount))
        return;
    vec3 p = vec3(u_points[3u * index], u_points[3u * index + 1u], u_points[3u * index + 2u]);
    vec3 texel = floor((u_iTransform * vec4(p, 1.0)).xyz);
    ivec3 size = imageSize(u_mask);
    if (any(lessThan(texel, vec3(0.0))) || any(greaterThanEqual(texel, vec3(size))))
        return;
    imageStore(u_mask, ivec3(texel), vec4(1.0 / 65535.0));
}
