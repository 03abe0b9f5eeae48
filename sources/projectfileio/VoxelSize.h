#pragma once
#include "projectfileio/DBAccessor.h"

#include <glm/vec3.hpp>

// The raw "voxelSize" of a store; (1, 1, 1) when absent or not a positive finite size, so
// that a damaged size never turns stored positions into infinities.
glm::vec3 ReadStoreVoxelSize(const ProjectIO::DBAccessor& db);
