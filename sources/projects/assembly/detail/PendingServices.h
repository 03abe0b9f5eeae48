#pragma once
// What the volume project asks of the octree driver's analysis passes, of the volume
// renderer's mask inputs and of the project storage, where those operations are not
// built yet. Each is one small function here, so that the project's code already calls
// them by their final names and only these bodies change when the operations arrive.
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/Project.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class DenseVoxelRenderer;
class OctreeDriver;
namespace Qe
{
class Texture;
}

namespace VoxelProjectServices
{
// Histogram, colocalisation and intensity-against-distance passes of the driver (its
// compute programs). Not built: the requests are dropped and no result ever becomes ready.
inline void SetCreateHistogram(OctreeDriver&, bool /*on*/, int /*mode*/, bool /*perMask*/) {}
inline void SetAutoWindowSaturatedPercentage(OctreeDriver&, float /*low*/, float /*high*/) {}
inline void SetCalculateColoc(OctreeDriver&, bool /*on*/) {}
inline void SetGetIntenVsDis(OctreeDriver&, bool /*on*/) {}
inline void SetCountVolume(OctreeDriver&, bool /*on*/) {}
inline void ResetHistogram(OctreeDriver&) {}
inline void SetHistogramReady(OctreeDriver&, bool /*ready*/) {}
inline bool IsHistogramReady(const OctreeDriver&)
{
    return false;
}
inline bool IsColocReady(const OctreeDriver&)
{
    return false;
}
inline uint64_t GetMaskedVolumeByID(const OctreeDriver&, uint16_t /*id*/)
{
    return 0;
}

// The mask blocks the driver has painted and not saved yet (its mask octree).
inline bool HasMaskBlocksToSave(const OctreeDriver&)
{
    return false;
}
// The mask id the driver's mask pass and its statistics use.
inline void SetDriverMaskID(OctreeDriver&, uint16_t /*id*/) {}

// The volume renderer's mask inputs (mask id and the 256 x 256 mask colour map).
inline void SetRendererMaskID(DenseVoxelRenderer&, uint16_t /*id*/) {}
inline void SetRendererMaskColorMap(DenseVoxelRenderer&, const std::shared_ptr<Qe::Texture>&) {}

// Lists of four-float records under the current experiment (the planes and colours of the
// cut planes). The store reads them with its record helper; it has no writer for them yet,
// so they are written in the same serialisation.
inline std::vector<glm::vec4> ReadVec4List(const ProjectIO::DBAccessor& store, const char* name)
{
    std::string key;
    return store.FormKey(name, key) ? ReadDBVec4List(store, key, {}) : std::vector<glm::vec4>();
}
inline bool WriteVec4List(ProjectIO::DBAccessor& store, const char* name,
                          const std::vector<glm::vec4>& list)
{
    return store.SetNamedValue<std::vector<glm::vec4>>(name, list);
}
} // namespace VoxelProjectServices
