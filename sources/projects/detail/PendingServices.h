#pragma once
// What the volume project asks of the project storage where the storage has no
// operation for it yet, so that only these bodies change when the operations arrive.
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/Project.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace VoxelProjectServices
{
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
