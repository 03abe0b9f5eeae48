#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <optional>
#include <utility>
#include <vector>

// One pair of corresponding points: the first is carried onto the second.
using PointPair = std::pair<glm::vec3, glm::vec3>;

// The similarity (uniform scale, rotation, translation) that takes the first points onto the
// second ones best in the least-squares sense (Umeyama's solution: the rotation from the
// singular value decomposition of the cross-covariance with its sign corrected, so a mirrored
// layout still gives a proper rotation). Refused (nothing) for fewer than three pairs, for
// non-finite points, when either set has no spread, or when the points span less than a
// plane, where the turn about their line is not determined.
VE_API std::optional<glm::mat4> FitPointPairs(const std::vector<PointPair>& pairs);

// The shortest quaternion that turns a onto b (the vectors need not be unit length); the
// identity when they are opposite or zero.
VE_API glm::vec4 RotationBetween(const glm::vec3& a, const glm::vec3& b);
// The spherical interpolation of two quaternions (x, y, z, w) without a sign flip; the linear
// one when they are nearly equal.
VE_API glm::vec4 QuatMix(const glm::vec4& x, const glm::vec4& y, float t);
// The rotation matrix of a unit quaternion (x, y, z, w).
VE_API glm::mat4 QuatToMatrix(const glm::vec4& q);
