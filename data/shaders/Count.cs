#version 450
// Voxels per mask ID in one block: counter u_listItem x 65536 + ID, over the voxels of the
// region. The block's 16-bit mask is bound on u_mask.
//
// A work group covers 64 x 8 x 4 voxels (each invocation a run of 8 along x) and counts
// them in shared memory first, then adds each ID's count to the buffer once: every voxel
// adding into the buffer's counter of its ID made the cores fight over the few IDs a block
// holds. Neighbours along the run with the same ID are added at once, as a software
// renderer spends most of the pass on the atomic additions. IDs below 1024 have a shared
// counter each; the others share a small open-addressed table, and an ID that finds no free
// slot in it within a few probes is counted in the buffer directly.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 4) in;
layout(std430, binding = 3) buffer Counters { uint counters[]; };

const uint kVoxelsPerInvocation = 8u;
const uint kDirectIds = 1024u;
const uint kSlots = 256u;
const uint kProbes = 8u;
const uint kInvocations = 256u;
const uint kFree = 0xFFFFFFFFu;
const uint kNoId = 0xFFFFFFFFu;
shared uint s_direct[kDirectIds];
shared uint s_ids[kSlots];
shared uint s_counts[kSlots];

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform int u_listItem;
uniform mat4 u_roiITransform;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;

void Add(uint id, uint count, uint block)
{
    bool counted = count == 0u;
    if (!counted && id < kDirectIds)
    {
        atomicAdd(s_direct[id], count);
        counted = true;
    }
    for (uint p = 0u; p < kProbes && !counted; ++p)
    {
        uint slot = (id + p) & (kSlots - 1u);
        // A slot once taken keeps its ID, so a plain read that finds the ID is final.
        uint held = s_ids[slot];
        if (held == kFree)
            held = atomicCompSwap(s_ids[slot], kFree, id);
        if (held == kFree || held == id)
        {
            atomicAdd(s_counts[slot], count);
            counted = true;
        }
    }
    if (!counted)
        atomicAdd(counters[block + id], count);
}

void main()
{
    uint lid = gl_LocalInvocationIndex;
    for (uint i = lid; i < kDirectIds; i += kInvocations)
        s_direct[i] = 0u;
    for (uint i = lid; i < kSlots; i += kInvocations)
    {
        s_ids[i] = kFree;
        s_counts[i] = 0u;
    }
    barrier();

    uint block = uint(u_listItem) * 65536u;
    ivec3 size = textureSize(u_voxels, 0);
    ivec3 maskSize = max(textureSize(u_mask, 0), ivec3(1));
    // Without a region every voxel of the block lies inside it (the block boxes lie within
    // the volume's), and a mask of the block's size needs no scaling of the voxel index.
    bool wholeVolume = u_roiITransform == mat4(1.0);
    bool sameSize = maskSize == size;
    ivec3 tile = ivec3(gl_WorkGroupSize) * ivec3(int(kVoxelsPerInvocation), 1, 1);
    ivec3 first = ivec3(gl_WorkGroupID) * tile +
                  ivec3(gl_LocalInvocationID) * ivec3(int(kVoxelsPerInvocation), 1, 1);
    uint runId = kNoId;
    uint runLength = 0u;
    for (uint k = 0u; k < kVoxelsPerInvocation; ++k)
    {
        ivec3 gid = first + ivec3(int(k), 0, 0);
        if (any(greaterThanEqual(gid, size)))
            break;
        if (!wholeVolume)
        {
            vec3 position = mix(u_bbMin, u_bbMax, (vec3(gid) + 0.5) / vec3(size));
            vec3 q = (u_roiITransform * vec4(position, 1.0)).xyz;
            if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0))))
                continue;
        }
        ivec3 maskVoxel = sameSize ? gid : min(gid * maskSize / size, maskSize - 1);
        uint id = uint(round(texelFetch(u_mask, maskVoxel, 0).r * 65535.0));
        if (id != runId)
        {
            Add(runId, runLength, block);
            runId = id;
            runLength = 0u;
        }
        ++runLength;
    }
    Add(runId, runLength, block);
    barrier();

    for (uint i = lid; i < kDirectIds; i += kInvocations)
        if (s_direct[i] != 0u)
            atomicAdd(counters[block + i], s_direct[i]);
    for (uint i = lid; i < kSlots; i += kInvocations)
        if (s_counts[i] != 0u)
            atomicAdd(counters[block + s_ids[i]], s_counts[i]);
}
