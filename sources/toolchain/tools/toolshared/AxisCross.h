#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>

class GeometryRenderer;
class UserGeometrySync;

// A cross of three segments through the centre along the world x, y and z axes, each from
// centre - halfLength to centre + halfLength, shared with the session (null sync: not
// shared) and emitted as lines. A null renderer draws nothing.
VE_API void DrawAxisCross(GeometryRenderer* renderer, UserGeometrySync* sync,
                          const glm::vec3& centre, float halfLength, float vertexSize,
                          const glm::ivec4& color);
