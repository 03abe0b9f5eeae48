#include "panoramaprojection/PanoramaProjection.h"
#include "support/LogCapture.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

struct Dir
{
    double x, y, z;
};

Dir Normalised(Dir d)
{
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / n, d.y / n, d.z / n};
}

// The direction seen at position (u, v) of a face of size n: the inverse of the face
// mapping, written out face by face from the cube's geometry (x forward, y up, z right).
Dir FaceDirection(int face, double u, double v, int n)
{
    const double s = n / 2.0;
    const double p1 = u - s;
    const double q1 = v - s;
    // Undo the face's rotation.
    const double angle = face == 2                  ? 0.0
                         : face == 3                ? kPi / 2
                         : (face == 4 || face == 5) ? -kPi / 2
                                                    : kPi;
    const double p = (p1 * std::cos(angle) + q1 * std::sin(angle)) / s;
    const double q = (-p1 * std::sin(angle) + q1 * std::cos(angle)) / s;
    switch (face)
    {
    case 2: // forward, x > 0: p = z / x, q = y / x
        return Normalised({1, q, p});
    case 1: // left, z < 0: p = x / z, q = y / z
        return Normalised({-p, -q, -1});
    case 3: // right, z > 0: p = y / z, q = x / z
        return Normalised({q, p, 1});
    case 4: // back, x < 0: p = y / x, q = z / x
        return Normalised({-1, -p, -q});
    case 5: // up, y > 0: p = x / y, q = z / y
        return Normalised({p, 1, q});
    default: // down, y < 0: p = z / y, q = x / y
        return Normalised({-q, -1, -p});
    }
}

// A synthetic scene whose colour tells the direction it is seen in.
std::array<double, 3> Colour(Dir d)
{
    return {127.5 + 127.0 * d.x, 127.5 + 127.0 * d.y, 127.5 + 127.0 * d.z};
}
} // namespace

TEST(PanoramaProjection, ConfigureSetsTheOutputSizeAndScales)
{
    PanoramaProjection full;
    ASSERT_TRUE(full.Configure(512, kPi, 2 * kPi));
    EXPECT_EQ(full.GetWidth(), 2048u);
    EXPECT_EQ(full.GetHeight(), 1024u);
    EXPECT_EQ(full.GetFaceSize(), 512);
    EXPECT_DOUBLE_EQ(full.GetTolerance(), 0.07853981633974483 / 512);
    EXPECT_DOUBLE_EQ(full.GetHorizontalScale(), 1.0);
    EXPECT_DOUBLE_EQ(full.GetVerticalScale(), 1.0);

    PanoramaProjection half;
    ASSERT_TRUE(half.Configure(512, kPi, kPi));
    EXPECT_EQ(half.GetWidth(), 1024u);
    EXPECT_EQ(half.GetHeight(), 1024u);
    EXPECT_DOUBLE_EQ(half.GetHorizontalScale(), 0.5);
}

TEST(PanoramaProjection, OutOfRangeSetUpsChangeNothingAndSayWhy)
{
    struct Case
    {
        unsigned face;
        double vertical;
        double horizontal;
    };
    const Case cases[] = {{0, kPi, 2 * kPi},
                          {512, 0.005, 2 * kPi},
                          {512, kPi, 7.0},
                          {512, 3.5, 2 * kPi},
                          {1, 0.5, 0.5}};
    for (const Case& c : cases)
    {
        PanoramaProjection p;
        ASSERT_TRUE(p.Configure(8, kPi, 2 * kPi));
        VeTest::LogCapture log;
        EXPECT_FALSE(p.Configure(c.face, c.vertical, c.horizontal));
        EXPECT_TRUE(log.Contains("cannot be made"));
        EXPECT_EQ(p.GetWidth(), 32u);
        EXPECT_EQ(p.GetHeight(), 16u);
        EXPECT_EQ(p.GetFaceSize(), 8);
    }
    PanoramaProjection unset;
    VeTest::LogCapture log;
    EXPECT_FALSE(unset.BuildTable());
    EXPECT_EQ(unset.GetTable(), nullptr);
    EXPECT_TRUE(log.Contains("before its size is set"));
}

TEST(PanoramaProjection, FacesAreChosenByLongitudeAndLatitude)
{
    PanoramaProjection p;
    ASSERT_TRUE(p.Configure(64, kPi, 2 * kPi));
    const double w = p.GetWidth();
    const double h = p.GetHeight();
    double x = 0, y = 0, z = 0;

    p.Direction(w / 2, h / 2, x, y, z);
    EXPECT_EQ(p.GetFace(), 2);
    EXPECT_NEAR(x, 1.0, 1e-12);
    ASSERT_TRUE(p.BuildTable());
    // The centre of the output: the sample on the centre of the forward face.
    p.Direction(w / 2, h / 2, x, y, z);
    EXPECT_EQ(p.GetFace(), 2);

    // The boundary between forward and right lies at longitude pi/4 - t.
    const double boundary = kPi / 4 - p.GetTolerance();
    const double column = w / 2 * (1 + boundary / kPi);
    p.Direction(column - 1e-9, h / 2, x, y, z);
    EXPECT_EQ(p.GetFace(), 2);
    p.Direction(column + 1e-9, h / 2, x, y, z);
    EXPECT_EQ(p.GetFace(), 3);

    struct Case
    {
        double column;
        double row;
        int face;
    };
    const Case cases[] = {
        {w / 2, h, 5},         {w / 2, 0, 0},        {w / 4, h / 2, 1},
        {3 * w / 4, h / 2, 3}, {0.5, h / 2, 4},      {w - 0.5, h / 2, 4},
        {w / 2, 0.9 * h, 5},   {w / 8, 0.05 * h, 0}, {w / 2, 0.7 * h, 2},
    };
    for (const Case& c : cases)
    {
        p.Direction(c.column, c.row, x, y, z);
        EXPECT_EQ(p.GetFace(), c.face) << c.column << ", " << c.row;
    }
}

TEST(PanoramaProjection, EverySampleLiesOnItsFaceWhereItsDirectionMeetsTheCube)
{
    for (double horizontal : {2 * kPi, kPi})
    {
        SCOPED_TRACE(horizontal);
        PanoramaProjection p;
        const int n = 12;
        ASSERT_TRUE(p.Configure(n, kPi, horizontal));
        ASSERT_TRUE(p.BuildTable());
        PanoramaProjection directions;
        ASSERT_TRUE(directions.Configure(n, kPi, horizontal));
        for (uint32_t k = 0; k < p.GetWidth(); ++k)
        {
            for (uint32_t l = 0; l < p.GetHeight(); ++l)
            {
                for (int j = 0; j < 16; ++j)
                {
                    const PanoramaSample& s = p.GetSample(k, l, j);
                    Dir d{};
                    directions.Direction(double(float(k) - 0.375f + float(j % 4) * 0.25f),
                                         double(float(l) - 0.375f + float(j / 4) * 0.25f), d.x, d.y,
                                         d.z);
                    const Dir back = FaceDirection(s.face, s.u, s.v, n);
                    ASSERT_NEAR(back.x, d.x, 1e-9) << k << ' ' << l << ' ' << j;
                    ASSERT_NEAR(back.y, d.y, 1e-9);
                    ASSERT_NEAR(back.z, d.z, 1e-9);
                    // Truncated towards zero, the position is a pixel of the face.
                    ASSERT_GT(s.u, -1.0);
                    ASSERT_GT(s.v, -1.0);
                    ASSERT_LT(int(s.u), n) << k << ' ' << l << ' ' << j << " face " << s.face;
                    ASSERT_LT(int(s.v), n) << k << ' ' << l << ' ' << j << " face " << s.face;
                }
            }
        }
    }
}

TEST(PanoramaProjection, ResamplingCubeFacesOfAKnownSceneGivesItsEquirectangularImage)
{
    // Six faces of the scene, each pixel the colour seen through its centre, resampled
    // as the capture does: the mean of the samples inside their face.
    const int n = 32;
    PanoramaProjection p;
    ASSERT_TRUE(p.Configure(n, kPi, 2 * kPi));
    ASSERT_TRUE(p.BuildTable());
    std::vector<std::array<double, 3>> faces(6 * n * n);
    for (int f = 0; f < 6; ++f)
    {
        for (int v = 0; v < n; ++v)
        {
            for (int u = 0; u < n; ++u)
            {
                faces[(f * n + v) * n + u] = Colour(FaceDirection(f, u + 0.5, v + 0.5, n));
            }
        }
    }
    double worst = 0.0;
    for (uint32_t k = 0; k < p.GetWidth(); ++k)
    {
        for (uint32_t l = 0; l < p.GetHeight(); ++l)
        {
            std::array<double, 3> sum{};
            int count = 0;
            for (int j = 0; j < 16; ++j)
            {
                const PanoramaSample& s = p.GetSample(k, l, j);
                if (int(s.u) < n && int(s.v) < n)
                {
                    for (int c = 0; c < 3; ++c)
                    {
                        sum[size_t(c)] += faces[(s.face * n + int(s.v)) * n + int(s.u)][size_t(c)];
                    }
                    ++count;
                }
            }
            ASSERT_EQ(count, 16);
            Dir centre{};
            p.Direction(k, l, centre.x, centre.y, centre.z);
            const std::array<double, 3> expected = Colour(centre);
            for (int c = 0; c < 3; ++c)
            {
                worst = std::max(worst, std::abs(sum[size_t(c)] / count - expected[size_t(c)]));
            }
        }
    }
    // A face pixel spans about 2.8 degrees here: colours move by at most a few units across it.
    EXPECT_LT(worst, 8.0);
}
