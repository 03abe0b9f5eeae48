#include "projectfileio/VoxelSize.h"

#include "projectfileio/DBHelpers.h"

#include <cmath>

glm::vec3 ReadStoreVoxelSize(const ProjectIO::DBAccessor& db)
{
    const glm::vec3 size = ReadDBVec3(db, "voxelSize", glm::vec3(1.0f));
    for (int c = 0; c < 3; ++c)
        if (!(size[c] > 0.0f) || !std::isfinite(size[c]))
            return glm::vec3(1.0f);
    return size;
}
