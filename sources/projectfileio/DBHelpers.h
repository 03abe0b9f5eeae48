#pragma once
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <glm/vec3.hpp>

// Small typed reads and writes of the metadata store that many managers share.

// The int32 under experiment::name: the first four bytes of the stored value,
// little-endian; the default when absent or shorter.
int32_t ReadDBInt(const ProjectIO::DBAccessor& db, const char* name, const int32_t& defaultValue);
// Four bytes under experiment::name.
bool WriteDBInt(ProjectIO::DBAccessor& db, const char* name, int32_t value);

// Three float32 x, y, z under a key used exactly as given ("voxelSize" is read this
// way); the default when absent or shorter than twelve bytes.
glm::vec3 ReadDBVec3(const ProjectIO::DBAccessor& db, const char* key,
                     const glm::vec3& defaultValue);
bool WriteDBVec3(ProjectIO::DBAccessor& db, const char* key, const glm::vec3& value);
