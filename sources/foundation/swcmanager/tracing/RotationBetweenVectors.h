#pragma once
#include "common/VeApi.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

// The shortest-arc rotation that turns the direction of `from` onto that of `to`: with
// a, b the normalised vectors, d = a . b and k = sqrt(2 + 2d), the quaternion
// (x, y, z, w) = ((a x b) / k, k / 2). Opposite directions (k = 0) turn half a circle
// about an axis perpendicular to `from`; a vector of length 0 or not finite gives the
// identity.
VE_API glm::quat RotationBetweenVectors(glm::vec3 from, glm::vec3 to);
