#version 450
// One pass of the separable smoothing of automatic counting: a Gaussian of u_kernelSize
// taps (deviation a sixth of its length) along axis u_pass, borders repeating their last
// voxel. Pass 0 reads channel u_channel of the node texture from u_min on; passes 1 and 2
// read the tile itself. Results are normalised 8-bit values.
//
// A work group covers 4 x 4 x 4 voxels: each of its 16 invocations smooths a run of four
// of them along the pass's axis from one window of taps + 3 voxels read once.
layout(local_size_x = 16, local_size_y = 1, local_size_z = 1) in;
layout(r8, binding = 1) writeonly uniform image3D u_result;

uniform sampler3D u_voxels;
uniform ivec3 u_kernelSize;
uniform ivec3 u_resultSize;
uniform ivec3 u_inputSize;
uniform ivec3 u_min;
uniform int u_channel;
uniform int u_pass;

const int kMaxTaps = 127;

void main()
{
    int axis = clamp(u_pass, 0, 2);
    int taps = clamp(u_kernelSize[axis], 1, kMaxTaps);
    int halfTaps = taps / 2;
    float sigma = max(float(taps) / 6.0, 1e-3);
    ivec3 direction = ivec3(axis == 0, axis == 1, axis == 2);
    // The run's first voxel: the group's corner, the lane across the axis.
    int lane = int(gl_LocalInvocationID.x);
    ivec3 across = axis == 0 ? ivec3(0, lane % 4, lane / 4)
                 : axis == 1 ? ivec3(lane % 4, 0, lane / 4)
                             : ivec3(lane % 4, lane / 4, 0);
    ivec3 first = ivec3(gl_WorkGroupID) * 4 + across;
    if (any(greaterThanEqual(first, u_resultSize)))
        return;
    int channel = clamp(u_channel, 0, 3);

    float weights[kMaxTaps];
    float total = 0.0;
    for (int i = 0; i < taps; ++i)
    {
        float d = float(i - halfTaps);
        weights[i] = exp(-0.5 * d * d / (sigma * sigma));
        total += weights[i];
    }
    float window[kMaxTaps + 3];
    for (int i = 0; i < taps + 3; ++i)
    {
        ivec3 q = clamp(u_min + first + direction * (i - halfTaps), ivec3(0), u_inputSize - 1);
        window[i] = texelFetch(u_voxels, q, 0)[channel];
    }
    for (int k = 0; k < 4; ++k)
    {
        ivec3 p = first + direction * k;
        if (p[axis] >= u_resultSize[axis])
            break;
        float sum = 0.0;
        for (int i = 0; i < taps; ++i)
            sum += weights[i] * window[i + k];
        imageStore(u_result, p, vec4(sum / total));
    }
}
