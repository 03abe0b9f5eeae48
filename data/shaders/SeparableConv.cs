#version 450
// One pass of the separable smoothing of automatic counting: a Gaussian of u_kernelSize
// taps (deviation a sixth of its length) along axis u_pass, borders repeating their last
// voxel. Pass 0 reads channel u_channel of the node texture from u_min on; passes 1 and 2
// read the tile itself. Results are normalised 8-bit values.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r8, binding = 1) writeonly uniform image3D u_result;

uniform sampler3D u_voxels;
uniform ivec3 u_kernelSize;
uniform ivec3 u_resultSize;
uniform ivec3 u_inputSize;
uniform ivec3 u_min;
uniform int u_channel;
uniform int u_pass;

void main()
{
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(p, u_resultSize)))
        return;
    int axis = clamp(u_pass, 0, 2);
    int taps = max(u_kernelSize[axis], 1);
    int halfTaps = taps / 2;
    float sigma = max(float(taps) / 6.0, 1e-3);
    ivec3 direction = ivec3(axis == 0, axis == 1, axis == 2);
    int channel = clamp(u_channel, 0, 3);
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -halfTaps; i <= halfTaps; ++i)
    {
        float w = exp(-0.5 * float(i * i) / (sigma * sigma));
        ivec3 q = clamp(u_min + p + direction * i, ivec3(0), u_inputSize - 1);
        sum += w * texelFetch(u_voxels, q, 0)[channel];
        weights += w;
    }
    imageStore(u_result, p, vec4(sum / weights));
}
