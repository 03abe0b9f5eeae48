#include "qeframework/qevr/detail/MultiplyMat4.h"

glm::mat4& MultiplyMat4(const glm::mat4& a, const glm::mat4& b, glm::mat4& out)
{
    // Computed whole before it is stored, so that out may alias either operand.
    const glm::mat4 product = a * b;
    out = product;
    return out;
}
