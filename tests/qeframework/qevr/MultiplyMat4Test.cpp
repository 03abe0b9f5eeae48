#include "qeframework/qevr/detail/MultiplyMat4.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
// The product written out over column-major storage: out[c][r] = sum a[k][r] b[c][k].
glm::mat4 Product(const glm::mat4& a, const glm::mat4& b)
{
    glm::mat4 out(0.0f);
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                sum += a[k][r] * b[c][k];
            }
            out[c][r] = sum;
        }
    }
    return out;
}

void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-5f * (1.0f + std::abs(expected[c][r])))
                << what << " [" << c << "][" << r << "]";
        }
    }
}

glm::mat4 Counting(float start)
{
    glm::mat4 m;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            m[c][r] = start + float(c * 4 + r);
        }
    }
    return m;
}
} // namespace

TEST(MultiplyMat4, IsTheColumnMajorProductAndMayOverwriteAnOperand)
{
    const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), 0.8f, glm::vec3(0, 0, 1));
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.2f, 1.5f)) *
                           glm::rotate(glm::mat4(1.0f), -0.4f, glm::vec3(1, 0, 0));
    const std::pair<glm::mat4, glm::mat4> cases[] = {
        {glm::mat4(1.0f), Counting(1.0f)},
        {Counting(1.0f), glm::mat4(1.0f)},
        {Counting(-3.0f), Counting(0.5f)},
        {rotation, pose},
    };
    for (const auto& [a, b] : cases)
    {
        glm::mat4 out(7.0f);
        EXPECT_EQ(&MultiplyMat4(a, b, out), &out);
        ExpectMatrixNear(out, Product(a, b), "out apart");

        glm::mat4 left = a;
        MultiplyMat4(left, b, left);
        ExpectMatrixNear(left, Product(a, b), "out is a");
        glm::mat4 right = b;
        MultiplyMat4(a, right, right);
        ExpectMatrixNear(right, Product(a, b), "out is b");
    }
}
