#pragma once
#include <glm/glm.hpp>

// out = a x b for column-major 4x4 float matrices; returns out. out may be a or b.
glm::mat4& MultiplyMat4(const glm::mat4& a, const glm::mat4& b, glm::mat4& out);
