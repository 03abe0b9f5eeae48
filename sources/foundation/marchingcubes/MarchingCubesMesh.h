#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <memory>
#include <vector>

// A vertex of an extracted surface: the position, then the unit normal packed as three
// signed bytes (x lowest, each times 127) and a zero byte; 0 until normals are computed.
struct MarchingCubesVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t packedNormal = 0;
};
static_assert(sizeof(MarchingCubesVertex) == 16);

// One indexed surface, optionally with its connected components. The box starts inverted
// (these exact values) so that the first position widens it.
struct VE_API MarchingCubesMesh
{
    uint64_t vertexCount = 0;
    std::vector<MarchingCubesVertex> vertices;
    uint64_t triangleCount = 0;
    std::vector<uint64_t> indices; // three per triangle
    uint64_t componentCount = 0;   // kept components
    std::vector<uint64_t> componentRoots;
    std::vector<uint64_t> triangleComponents; // root of every triangle, when computed
    float boxMin[3] = {1e12f, 1e12f, 1e12f};
    float boxMax[3] = {-1e24f, -1e24f, -1e24f};
    std::vector<uint64_t> componentVertexCounts;
    std::vector<uint64_t> componentTriangleCounts;
};

using MarchingCubesMeshPtr = std::shared_ptr<MarchingCubesMesh>;
