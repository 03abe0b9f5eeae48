#version 450
// Colocalisation of two channels in one block: counter 3 x u_listItem counts the voxels
// where both channels show, + 1 where channel u_chn1 shows, + 2 where u_chn2 shows. A
// channel shows where its value lies within its thresholds and its displayed intensity
// (brightness x windowed value ^ contrast) reaches one step of 16-bit data.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(std430, binding = 2) buffer Counters { uint counters[]; };

uniform sampler3D u_voxels;
uniform vec4 u_intensity;
uniform vec4 u_contrast;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;
uniform vec4 u_window_low;
uniform vec4 u_window_high;
uniform int u_chn1;
uniform int u_chn2;
uniform int u_listItem;
uniform mat4 u_roiITransform;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;

bool Shows(vec4 v, int c)
{
    if (c < 0 || c > 3 || v[c] < u_threshold_low[c] || v[c] > u_threshold_high[c])
        return false;
    float t = clamp((v[c] - u_window_low[c]) / max(u_window_high[c] - u_window_low[c], 1e-6), 0.0, 1.0);
    return t > 0.0 && u_intensity[c] * pow(t, u_contrast[c]) >= 1.5259022e-05;
}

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
    vec4 v = texelFetch(u_voxels, gid, 0);
    bool first = Shows(v, u_chn1);
    bool second = Shows(v, u_chn2);
    uint base = 3u * uint(u_listItem);
    if (first && second)
        atomicAdd(counters[base], 1u);
    if (first)
        atomicAdd(counters[base + 1u], 1u);
    if (second)
        atomicAdd(counters[base + 2u], 1u);
}
