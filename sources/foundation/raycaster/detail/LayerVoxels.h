#pragma once
#include "common/VeApi.h"
#include "projectfileio/Project.h"
#include "qeframework/qescene/collision/MeshCollider.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

// Where the voxels of a measured layer lie: inside the closed mesh of the layer (its entry
// and exit surfaces and side walls), within its middle three quarters, or only inside the
// frame's box. Shared by the ray caster's analysis and by the benchmark that sets it beside
// another point-in-mesh test on the same points.
namespace LayerVoxels
{
struct Meshes
{
    MeshCollider sample;
    MeshCollider box;
    // The half-line of every query: the layer's mean normal.
    glm::vec3 normal{0.0f, -1.0f, 0.0f};
    // The average thickness (project units).
    float thickness = 0.0f;
    // Hits closer than this along a half-line are one crossing.
    float tolerance = 1e-6f;
};

enum Place : uint8_t
{
    Outside = 0,
    InBox = 1,
    InLayer = 2,
    // Inside the layer, between 1/8 and 7/8 of its thickness from the entry side.
    InMiddle = 3,
};

// Full-resolution voxel indices lo .. hi of a volume of `extent` voxels of voxelSize.
struct Region
{
    glm::vec3 voxelSize{1.0f};
    glm::vec3 extent{0.0f};
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
};

struct Counts
{
    // Voxel values inside the layer or the box, scaled back to full resolution.
    double sampleSum = 0.0;
    // Of the non-zero voxels of the layer's middle.
    double solidSum = 0.0;
    uint64_t solid = 0;
    uint64_t pore = 0;
    // The resolution level read below full resolution (0: full resolution).
    int level = 0;
};

void Append(std::vector<float>& positions, const glm::vec3& p);
// The triangles of a g x g grid of vertices (row-major), offset added to every index.
VE_API void SurfaceTriangles(int g, std::vector<int32_t>& out, int32_t offset);
// The closed mesh of a layer whose entry and exit surfaces have g x g vertices each.
VE_API void SampleMesh(int g, const std::vector<glm::vec3>& entry,
                       const std::vector<glm::vec3>& exit, std::vector<float>& positions,
                       std::vector<int32_t>& indices);
VE_API Place Locate(const Meshes& meshes, const glm::vec3& point);
// Locate for every point, on several threads.
VE_API std::vector<uint8_t> LocatePoints(const Meshes& meshes,
                                         const std::vector<glm::vec3>& points);
// Reads the region at the coarsest level that keeps it within about a megabyte (cut to the
// volume: what lies outside is no voxel of the sample) and counts its voxels by their
// value of channel 0 in the project's data type.
VE_API Counts Classify(ProjectIO::Project project, const Region& region, const Meshes& meshes);
} // namespace LayerVoxels
