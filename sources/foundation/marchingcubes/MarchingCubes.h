#pragma once
#include "common/VeApi.h"
#include "foundation/marchingcubes/MarchingCubesMesh.h"
#include "foundation/marchingcubes/PartialMeshCollector.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

// Surfaces of segmented voxels by marching cubes without interpolation: one vertex on the
// midpoint of every voxel edge that crosses the surface, so the surface follows the voxel
// boundaries. Rasters are marched independently (any order, any thread) into a
// `PartialMeshCollector`; vertices are welded by edge key, an exact integer that every
// raster computes alike for a shared edge, so the merge needs no tolerance.
//
// Grid coordinates: raster voxel v lies at grid point v + grid offset, and the corner at
// grid point (i, j, k) sits at (i + 0.5, j + 0.5, k + 0.5). Keys stay unique while every
// grid x is below DX and every grid y below DY (the grid dimensions).
namespace MarchingCubes
{
// The cube range is [start, end) in raster voxels; cubes read voxels up to end, so the
// range is cut to the raster (end at most size - 1). Pushes into slot 1 when anything was
// found. The voxel's byte at channelOffset decides (inside when non-zero).
VE_API void MarchBinaryBlock(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end,
                             const glm::ivec3& gridOffset, const glm::ivec3& gridDims,
                             PartialMeshCollector& collector, int channelOffset = 0);
// An unsigned 16-bit raster marched once per label, each result into the label's slot.
// With labelsAreBits, label n (1..16) tests bit n - 1; otherwise a voxel is inside when it
// equals the label. Label 0 and labels outside the collector's slots are skipped.
VE_API void MarchLabelBlock(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end,
                            const std::vector<uint16_t>& labels, const glm::ivec3& gridOffset,
                            const glm::ivec3& gridDims, PartialMeshCollector& collector,
                            bool labelsAreBits);

// The cube-by-cube form of the march: the vertices of the edges this cube owns (its lower
// edges 3, 0, 8, and its upper ones when it is the last cube of the raster along an axis,
// gridEnd being the raster's end in grid points) and its triangles.
VE_API void PolygoniseCube(BlockResult& result, int cubeIndex, const glm::ivec3& cubePosition,
                           const glm::ivec3& gridDims, const glm::ivec3& gridEnd);
VE_API glm::vec3 EdgeMidpoint(const glm::ivec3& cubePosition, int edge);
// All bits set for an edge outside 0..11.
VE_API uint64_t EdgeKey(const glm::ivec3& cubePosition, int edge, int64_t dx, int64_t dy);

VE_API void AddBlockResult(PartialMeshCollector& collector, BlockResult result, uint32_t slot);

// One indexed mesh of a slot; vertices numbered in ascending key order, triangles in push
// order. With components, the connected components of more than 99 vertices and more than
// 99 triangles are recorded. A large slot is merged by up to `threads` threads (0: one per
// hardware thread); the mesh is the same whatever their number.
VE_API MarchingCubesMeshPtr MergeLabelMesh(const PartialMeshCollector& collector, bool components,
                                           uint32_t slot, unsigned threads = 0);
// The same, then reduced to a third of its triangles by the quadric simplifier.
VE_API MarchingCubesMeshPtr MergeLabelMeshSimplified(const PartialMeshCollector& collector,
                                                     bool components, uint32_t slot,
                                                     unsigned threads = 0);

// Records the components of a mesh (union-find over its triangles) as the merges do.
VE_API void FindComponents(MarchingCubesMesh& mesh);
// One new mesh per kept component, with the component's vertices, normals and box.
VE_API std::vector<MarchingCubesMeshPtr> SplitComponents(const MarchingCubesMesh& mesh);
// Laplacian smoothing (each vertex to the mean of itself and its neighbours), in place.
VE_API void SmoothMesh(MarchingCubesMesh& mesh, int iterations);
// Area-weighted vertex normals, packed.
VE_API void ComputePackedNormals(MarchingCubesMesh& mesh);
VE_API void TransformMesh(MarchingCubesMesh& mesh, const glm::mat4& matrix, bool updateBox);
} // namespace MarchingCubes
