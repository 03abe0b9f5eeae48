// The snapping estimator: the weighted centre and the ring radius of a patch, on the discs
// whose figures NumPy gave, with a saturated structure weighed like any other, and byte for
// byte beside NumPy's reading of the same patches.
#include "support/CommandOutput.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include "toolchain/tools/swctool/SnapEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = SnapEstimate::kSide;

std::vector<uint8_t> Disc(int cx, int cy, int radius, uint8_t value)
{
    std::vector<uint8_t> image(size_t(kSide) * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                image[size_t(y) * kSide + size_t(x)] = value;
    return image;
}

std::vector<uint8_t> Gaussian(int cx, int cy, float sigma, uint8_t peak)
{
    std::vector<uint8_t> image(size_t(kSide) * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float r2 = float((x - cx) * (x - cx) + (y - cy) * (y - cy));
            image[size_t(y) * kSide + size_t(x)] =
                uint8_t(std::lround(float(peak) * std::exp(-r2 / (2.0f * sigma * sigma))));
        }
    return image;
}

struct Case
{
    const char* name;
    std::vector<uint8_t> image;
    int cx;
    int cy;
    float radius; // NaN: not a number expected
};
} // namespace

TEST(SnapEstimator, DiscsDarkAndSaturatedPatchesGiveTheirCentreAndRadius)
{
    const Case cases[] = {
        {"disc of 200", Disc(300, 200, 40, 200), 300, 200, 39.5f},
        // A saturated structure weighs like any other: the same finite radius.
        {"disc of 255", Disc(300, 200, 40, 255), 300, 200, 39.5f},
        {"dark", std::vector<uint8_t>(size_t(kSide) * kSide, 0), 256, 256, 5.0f},
        // Every pixel alike: the centre of the pixels, a ring radius however large.
        {"uniform 255", std::vector<uint8_t>(size_t(kSide) * kSide, 255), 255, 255, -1.0f},
        // A single pixel: no ring qualifies, so the radius is no number.
        {"one pixel", Disc(100, 400, 0, 90), 100, 400, std::nanf("")},
    };
    for (const Case& c : cases)
    {
        const SnapEstimate e = SnapEstimate::Estimate(c.image.data(), kSide);
        EXPECT_EQ(e.cx, c.cx) << c.name;
        EXPECT_EQ(e.cy, c.cy) << c.name;
        if (std::isnan(c.radius))
            EXPECT_TRUE(std::isnan(e.radius)) << c.name << ": " << e.radius;
        else if (c.radius < 0.0f)
            EXPECT_TRUE(std::isfinite(e.radius) && e.radius > 0.0f) << c.name << ": " << e.radius;
        else
            EXPECT_NEAR(e.radius, c.radius, 0.05f) << c.name;
    }
}

TEST(SnapEstimator, PatchesAreReadAsNumpyReadsThem)
{
    VeTest::TempDir folder;
    const std::string script = (VE_TEST_SOURCE_DIR / "snap_estimator_reference.py").string();
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> patches = {
        {"disc", Disc(300, 200, 40, 200)},
        {"saturated", Disc(120, 330, 25, 255)},
        {"gaussian", Gaussian(256, 256, 12.0f, 255)},
        {"dark", std::vector<uint8_t>(size_t(kSide) * kSide, 0)},
    };
    for (const auto& [name, image] : patches)
    {
        const std::string path = (folder.Path() / (std::string(name) + ".raw")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        bool ok = false;
        const std::string out =
            VeTest::CommandOutput("/usr/bin/python3 '" + script + "' '" + path + "'", &ok);
        ASSERT_TRUE(ok) << name << ": " << out;
        std::istringstream in(out);
        int cx = 0;
        int cy = 0;
        float radius = 0.0f;
        in >> cx >> cy >> radius;
        const SnapEstimate e = SnapEstimate::Estimate(image.data(), kSide);
        EXPECT_EQ(e.cx, cx) << name;
        EXPECT_EQ(e.cy, cy) << name;
        EXPECT_NEAR(e.radius, radius, 1e-3f * std::max(1.0f, radius)) << name;
    }
}
