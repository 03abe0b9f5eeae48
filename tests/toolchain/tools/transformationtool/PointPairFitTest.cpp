// The least-squares similarity of point pairs: an exact similarity comes back, a mirrored
// layout still gives a proper rotation, degenerate sets are refused, and noisy pairs give
// what NumPy's Umeyama gives.
#include "support/CommandOutput.h"
#include "support/TempDir.h"

#include "toolchain/tools/transformationtool/PointPairFit.h"

#include <cmath>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::vector<glm::vec3> kPoints = {{0.1f, 0.2f, 0.3f},  {1.0f, -0.4f, 0.2f},
                                        {-0.5f, 0.9f, 0.7f}, {0.3f, 0.3f, -1.2f},
                                        {0.8f, 1.1f, 0.05f}, {-0.9f, -0.6f, 0.4f}};

glm::mat4 KnownSimilarity()
{
    const glm::mat4 turn =
        glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::normalize(glm::vec3(1, 2, 3)));
    return glm::translate(glm::mat4(1.0f), glm::vec3(0.4f, -1.3f, 2.2f)) * turn *
           glm::scale(glm::mat4(1.0f), glm::vec3(1.7f));
}

std::vector<PointPair> Mapped(const std::vector<glm::vec3>& points, const glm::mat4& m)
{
    std::vector<PointPair> pairs;
    for (const glm::vec3& p : points)
        pairs.emplace_back(p, glm::vec3(m * glm::vec4(p, 1.0f)));
    return pairs;
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
}

float Determinant3(const glm::mat4& m)
{
    return glm::determinant(glm::mat3(m));
}
} // namespace

TEST(PointPairFit, AnExactSimilarityComesBack)
{
    const glm::mat4 known = KnownSimilarity();
    const std::optional<glm::mat4> fit = FitPointPairs(Mapped(kPoints, known));
    ASSERT_TRUE(fit.has_value());
    ExpectNear(*fit, known, 1e-5f);
}

TEST(PointPairFit, AMirroredLayoutGivesAProperRotation)
{
    // The second points are the first mirrored in the plane x = 0: no rotation takes one
    // set onto the other, and the fit must not answer with a reflection.
    std::vector<PointPair> pairs;
    for (const glm::vec3& p : kPoints)
        pairs.emplace_back(p, glm::vec3(-p.x, p.y, p.z));
    const std::optional<glm::mat4> fit = FitPointPairs(pairs);
    ASSERT_TRUE(fit.has_value());
    EXPECT_GT(Determinant3(*fit), 0.0f);
    const glm::mat3 part(*fit);
    const float scale = std::cbrt(Determinant3(*fit));
    const glm::mat3 rotation = part / scale;
    const glm::mat3 product = glm::transpose(rotation) * rotation;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
}

TEST(PointPairFit, DegenerateSetsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 a(0.2f, 0.1f, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<PointPair> pairs;
    };
    const std::vector<Case> cases = {
        {"two pairs", {{a, a}, {a * 2.0f, a * 3.0f}}},
        {"coincident first points", {{a, a}, {a, a * 2.0f}, {a, glm::vec3(1.0f)}, {a, -a}}},
        {"coincident second points",
         {{a, a}, {a * 2.0f, a}, {glm::vec3(1.0f), a}, {glm::vec3(0.0f, 1.0f, 3.0f), a}}},
        {"collinear points",
         {{a, a}, {a * 2.0f, a * 2.0f}, {a * 3.0f, a * 3.0f}, {a * -1.0f, a * -1.0f}}},
        {"a point that is not a number",
         {{a, a}, {glm::vec3(nan), a}, {glm::vec3(1.0f), a}, {glm::vec3(0, 1, 3), a}}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(FitPointPairs(c.pairs).has_value()) << c.name;
}

// NumPy's Umeyama (the least-squares similarity with the sign correction), run beside ours
// on noisy pairs.
TEST(PointPairFit, NoisyPairsGiveNumPysUmeyama)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<PointPair> pairs = Mapped(kPoints, KnownSimilarity());
    for (PointPair& pair : pairs)
        pair.second += glm::vec3(noise(random), noise(random), noise(random));

    VeTest::TempDir folder;
    const std::string script = (folder.Path() / "umeyama.py").string();
    std::ofstream out(script);
    out << "import sys\nimport numpy as np\n"
           "v = np.array([float(x) for x in sys.argv[1:]]).reshape(-1, 6)\n"
           "src, dst = v[:, :3], v[:, 3:]\n"
           "ms, md = src.mean(0), dst.mean(0)\n"
           "a, b = src - ms, dst - md\n"
           "cov = b.T @ a / len(v)\n"
           "u, d, vt = np.linalg.svd(cov)\n"
           "s = np.ones(3)\n"
           "if np.linalg.det(u) * np.linalg.det(vt) < 0: s[2] = -1\n"
           "r = u @ np.diag(s) @ vt\n"
           "c = (d * s).sum() / ((a ** 2).sum() / len(v))\n"
           "t = md - c * r @ ms\n"
           "m = np.eye(4); m[:3, :3] = c * r; m[:3, 3] = t\n"
           "print(' '.join('%.9g' % x for x in m.T.ravel()))\n";
    out.close();
    std::ostringstream command;
    command.precision(9);
    command << "/usr/bin/python3 " << script;
    for (const PointPair& pair : pairs)
        for (const glm::vec3& p : {pair.first, pair.second})
            command << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    bool ok = false;
    const std::string answer = VeTest::CommandOutput(command.str() + " 2>/dev/null", &ok);
    if (!ok)
        GTEST_SKIP() << "NumPy is not available";
    std::istringstream in(answer);
    glm::mat4 numpy(0.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            in >> numpy[c][r];
    ASSERT_FALSE(in.fail());
    const std::optional<glm::mat4> fit = FitPointPairs(pairs);
    ASSERT_TRUE(fit.has_value());
    ExpectNear(*fit, numpy, 1e-5f);
}

TEST(PointPairFit, RotationBetweenAndItsHalfTurn)
{
    // Unnormalised vectors: the quaternion is still of unit length.
    const glm::vec4 q = RotationBetween(glm::vec3(2.0f, 0.0f, 0.0f), glm::vec3(0.0f, 3.0f, 0.0f));
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    const glm::vec3 turned = glm::mat3(QuatToMatrix(q)) * glm::vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(glm::distance(turned, glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
    const glm::vec4 half = QuatMix(q, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), 0.5f);
    const glm::vec3 halfway = glm::mat3(QuatToMatrix(half)) * glm::vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(glm::degrees(std::atan2(halfway.y, halfway.x)), 45.0f, 1e-4f);
    // Opposite or zero vectors have no single turn: the identity.
    EXPECT_EQ(RotationBetween(glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0)), glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(RotationBetween(glm::vec3(0.0f), glm::vec3(1, 0, 0)), glm::vec4(0, 0, 0, 1));
}
