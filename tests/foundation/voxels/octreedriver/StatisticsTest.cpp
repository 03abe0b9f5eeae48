#include "foundation/voxels/octreedriver/HistogramAnalysis.h"
#include "foundation/voxels/octreedriver/MaskTestUtil.h"
#include "support/LogCapture.h"

#include <cmath>
#include <map>
#include <set>

// Every statistic of the GPU pass against a CPU computation over the same voxels of the
// same blocks, for voxel types and channel counts.
namespace
{
using namespace MaskTest;

struct Case
{
    const char* name;
    ProjectIO::DataType type;
    ProjectIO::Channels channels;
    // The voxels (Spread when null).
    uint32_t (*value)(int x, int y, int z, int frame, int channel) = nullptr;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Values spread over the whole range of the type, with a share of zeros.
uint32_t Spread(int x, int y, int z, int, int c)
{
    const uint32_t h = uint32_t(x * 7 + y * 131 + z * 1031 + c * 7919) * 2654435761u;
    return (h >> 29) == 0 ? 0u : (h >> 8) | 2u;
}

class Statistics : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        m_dvr.Init(10, 10);
        m_source.size = glm::ivec3(32);
        m_source.dataType = GetParam().type;
        m_source.channels = GetParam().channels;
        m_source.value = GetParam().value ? GetParam().value : Spread;
        m_project = OctreeTest::Convert(m_dir.Path(), m_source, glm::ivec3(kSide), 1);
        m_placement = OctreeTest::Placement(glm::vec3(32));
        m_driver.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
        m_placement.GetBoundingBox(m_volume.min, m_volume.max);
        for (int block = 0; block < 9; ++block)
        {
            m_blocks.push_back(m_project.GetBlockSynchronous(0, block, {}, false));
            ASSERT_TRUE(OctreeDriverTestAccess::Upload(m_driver, block, m_blocks.back()));
        }
    }

    // The leaves, or the root alone.
    std::vector<DrawBlock> List(bool leaves) const
    {
        if (!leaves)
            return {{m_volume, 0}};
        std::vector<DrawBlock> list;
        for (int leaf = 1; leaf <= 8; ++leaf)
            list.push_back({OctreeDriver::ChildBox(m_volume, leaf - 1, 8), leaf});
        return list;
    }
    void Run(const std::vector<DrawBlock>& list)
    {
        OctreeDriverTestAccess::SetDrawList(m_driver, list);
        OctreeDriverTestAccess::RunStatistics(m_driver, m_volume);
    }
    int Channels() const { return int(m_source.channels); }
    float Normalised(uint32_t raw) const
    {
        return float(raw) / (m_source.dataType == ProjectIO::UINT8 ? 255.0f : 65535.0f);
    }
    // Calls f(voxel, normalised values of the channels, weight) for every voxel of the list.
    template <typename F> void ForEachVoxel(const std::vector<DrawBlock>& list, F f) const
    {
        const int bytes = m_source.ElementBytes();
        for (const DrawBlock& entry : list)
        {
            const Raster& r = m_blocks[size_t(entry.block)];
            const glm::vec3 size = entry.box.max - entry.box.min;
            const float weight = size.x / kSide * (size.y / kSide) * (size.z / kSide);
            for (int z = 0; z < kSide; ++z)
                for (int y = 0; y < kSide; ++y)
                {
                    const uint8_t* row = r.GetScanLinePtr(y, z, true);
                    for (int x = 0; x < kSide; ++x)
                    {
                        glm::vec4 v(0.0f);
                        for (int c = 0; c < Channels(); ++c)
                        {
                            uint32_t raw = 0;
                            std::memcpy(&raw, row + (x * Channels() + c) * bytes, size_t(bytes));
                            v[c] = Normalised(raw);
                        }
                        f(entry, glm::ivec3(x, y, z), v, weight);
                    }
                }
        }
    }

    VeTest::VolumeGLScene m_scene;
    VeTest::TempDir m_dir;
    DenseVoxelRenderer m_dvr;
    OctreeTest::Source m_source;
    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    OctreeDriver m_driver;
    BlockBox m_volume;
    std::vector<Raster> m_blocks;
};

float Display(double fraction)
{
    return float(std::log2(100.0 * fraction + 1.0) / std::log2(101.0));
}
} // namespace

TEST_P(Statistics, HistogramAndAverages)
{
    for (bool leaves : {true, false})
    {
        const std::vector<DrawBlock> list = List(leaves);
        std::vector<glm::dvec4> bins(256, glm::dvec4(0.0));
        glm::dvec4 totals(0.0);
        ForEachVoxel(list,
                     [&](const DrawBlock&, glm::ivec3, const glm::vec4& v, float w)
                     {
                         for (int c = 0; c < Channels(); ++c)
                         {
                             bins[std::min(size_t(v[c] * 256.0f), size_t(255))][c] += w;
                             totals[c] += w;
                         }
                     });
        m_driver.SetCreateHistogram(true);
        Run(list);
        ASSERT_TRUE(m_driver.GetIsHistogramReady());
        EXPECT_FALSE(m_driver.GetCreateHistogram());
        const std::vector<glm::vec4> histogram = m_driver.GetHistogram();
        ASSERT_EQ(histogram.size(), 256u);
        const glm::vec4 averages = m_driver.GetAverageIntensities();
        for (int c = 0; c < 4; ++c)
        {
            if (c >= Channels())
            {
                EXPECT_EQ(averages[c], -1.0f);
                continue;
            }
            double mean = 0.0;
            for (int b = 0; b < 256; ++b)
            {
                const double fraction = bins[size_t(b)][c] / totals[c];
                mean += b * fraction;
                // One voxel across a bin edge moves a bin by at most 7e-4 of the scale.
                EXPECT_NEAR(histogram[size_t(b)][c], Display(fraction), 2e-3)
                    << "bin " << b << " channel " << c << (leaves ? " leaves" : " root");
            }
            EXPECT_NEAR(averages[c], mean, 0.05) << c;
        }
        m_driver.SetIsHistogramReady(false);
    }
}

// Two channels are compared.
class Colocalisation : public Statistics
{
};

TEST_P(Colocalisation, Coefficients)
{
    const std::vector<DrawBlock> list = List(true);
    double s[3] = {0, 0, 0};
    ForEachVoxel(list,
                 [&](const DrawBlock&, glm::ivec3, const glm::vec4& v, float w)
                 {
                     const bool a = v[0] >= 1.5259022e-05f, b = v[1] >= 1.5259022e-05f;
                     s[0] += (a && b) * w;
                     s[1] += a * w;
                     s[2] += b * w;
                 });
    m_driver.SetCalculateColoc(true);
    Run(list);
    EXPECT_TRUE(m_driver.GetIsColocReady());
    EXPECT_FALSE(m_driver.GetCalculateColoc());
    EXPECT_NEAR(m_driver.GetColocCoeff().x, s[0] / s[1], 1e-4);
    EXPECT_NEAR(m_driver.GetColocCoeff().y, s[0] / s[2], 1e-4);
}

TEST_P(Statistics, VolumesPerMaskID)
{
    for (bool leaves : {true, false})
    {
        const std::vector<DrawBlock> list = List(leaves);
        std::map<uint16_t, double> expected;
        for (const DrawBlock& entry : list)
        {
            Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kSide));
            uint16_t* ids = reinterpret_cast<uint16_t*>(mask.GetData());
            const float w = leaves ? 1.0f : 8.0f;
            for (int i = 0; i < kSide * kSide * kSide; ++i)
            {
                ids[i] = uint16_t((uint32_t(i) * 2654435761u >> 28) % 5 * (entry.block + 3));
                if (ids[i])
                    expected[ids[i]] += w;
            }
            OctreeDriverTestAccess::SetMaskNode(m_driver, entry.block, mask);
        }
        m_driver.SetCountVolume(true);
        Run(list);
        EXPECT_FALSE(m_driver.GetCountVolume());
        std::vector<uint16_t> tags;
        for (const auto& [id, volume] : expected)
        {
            tags.push_back(id);
            EXPECT_FLOAT_EQ(m_driver.GetMaskedVolumeByID(id), float(volume)) << id;
        }
        EXPECT_EQ(m_driver.GetMaskedTags(), tags);
        m_driver.ResetMaskedVolume();
        EXPECT_TRUE(m_driver.GetMaskedTags().empty());
    }
}

// The ray caster's frame is the volume; the pass widens it by the rays the analysis trims
// and hands every ray's mean intensity and sample count per step, from the start face.
TEST_P(Statistics, IntensityAlongRays)
{
    RayCaster caster;
    const glm::mat4 frame = glm::scale(glm::mat4(1.0f), (m_volume.max - m_volume.min) * 0.5f);
    caster.SetFrame(frame);
    OctreeDriverTestAccess::SetRayCaster(m_driver, &caster);
    m_driver.SetGetIntenVsDis(true);
    const std::vector<DrawBlock> list = List(true);
    Run(list);
    EXPECT_FALSE(m_driver.GetGetIntenVsDis());
    // Four steps per voxel along the 32 voxels; 0.8 rays per voxel across, and one more
    // at each side for the analysis to trim.
    const int intervals = m_driver.GetDistanceIntervalCount();
    EXPECT_EQ(intervals, 128);
    const glm::ivec2 planeRes(caster.GetRaysPerSide());
    EXPECT_EQ(planeRes, glm::ivec2(26 + 2));
    EXPECT_TRUE(caster.HasPendingFrame());
    EXPECT_EQ(caster.GetPendingFrame(), frame);
    const glm::mat4 inverse =
        glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::inverse(caster.GetFrame());
    const size_t pixels = size_t(planeRes.x * planeRes.y);
    std::vector<std::vector<double>> sums(pixels, std::vector<double>(size_t(intervals))),
        counts = sums;
    glm::vec4 weights(0.0f);
    for (int ch = 0; ch < Channels(); ++ch)
        weights[ch] = 1.0f / float(Channels());
    ForEachVoxel(list,
                 [&](const DrawBlock& entry, glm::ivec3 v, const glm::vec4& value, float)
                 {
                     const glm::vec3 e = m_volume.max - m_volume.min;
                     const glm::vec3 bbMin = (entry.box.min - m_volume.min) / e;
                     const glm::vec3 bbMax = (entry.box.max - m_volume.min) / e;
                     const glm::vec3 p =
                         (glm::mix(bbMin, bbMax, (glm::vec3(v) + 0.5f) / float(kSide)) - 0.5f) * e;
                     const glm::vec3 q = glm::vec3(inverse * glm::vec4(p, 1.0f)) + 0.5f;
                     if (glm::any(glm::lessThan(q, glm::vec3(0.0f))) ||
                         glm::any(glm::greaterThanEqual(q, glm::vec3(1.0f))))
                         return;
                     const int ray =
                         int(q.z * float(planeRes.y)) * planeRes.x + int(q.x * float(planeRes.x));
                     const int step = intervals - 1 - int(q.y * float(intervals));
                     // A single channel reads as grey: the same value in red, green and blue.
                     glm::vec4 shown = value;
                     if (Channels() == 1)
                         shown = glm::vec4(value.x, value.x, value.x, 0.0f);
                     sums[size_t(ray)][size_t(step)] +=
                         double(uint32_t(glm::dot(shown, weights) * 255.0f + 0.5f));
                     counts[size_t(ray)][size_t(step)] += 1.0;
                 });
    const auto& means = caster.GetRayProfiles();
    const auto& samples = caster.GetRaySampleCounts();
    ASSERT_EQ(means.size(), pixels);
    size_t wrong = 0, sampled = 0;
    for (size_t p = 0; p < pixels; ++p)
        for (size_t i = 0; i < size_t(intervals); ++i)
        {
            if (counts[p][i] == 0.0)
                continue;
            ++sampled;
            wrong += samples[p][i] != float(counts[p][i]);
            wrong +=
                std::abs(double(means[p][i]) - sums[p][i] / counts[p][i]) > 16.0 / counts[p][i];
        }
    EXPECT_GT(sampled, pixels);
    EXPECT_EQ(wrong, 0u);
}

// A grid of rays whose counters exceed one band is counted band by band with the same
// result as one that fits, and rays already at the largest grid are not widened.
TEST_P(Statistics, IntensityAlongRaysInBands)
{
    if (GetParam().channels != ProjectIO::SingleChannel || GetParam().type != ProjectIO::UINT8)
        GTEST_SKIP() << "one voxel type is enough";
    RayCaster caster;
    const glm::mat4 frame = glm::scale(glm::mat4(1.0f), (m_volume.max - m_volume.min) * 0.5f);
    // 0.8 x 2 x 16 / (1/16) = 409.6 rays: held at 256, too many to widen.
    caster.SetFrame(frame);
    m_project.SetVoxelSize(1.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f);
    OctreeDriverTestAccess::SetRayCaster(m_driver, &caster);
    m_driver.SetGetIntenVsDis(true);
    Run(List(true));
    m_project.SetVoxelSize(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(m_driver.GetGetIntenVsDis());
    EXPECT_EQ(caster.GetRaysPerSide(), glm::vec2(256.0f));
    EXPECT_FALSE(caster.HasPendingFrame());
    EXPECT_EQ(m_driver.GetDistanceIntervalCount(), 512);
    // Every voxel of the volume lies in the frame and shows (no render narrows the
    // window): the second series, which no step fills in, counts each voxel once.
    const auto& shown = caster.GetRaySecondValues();
    ASSERT_EQ(shown.size(), size_t(256 * 256));
    double total = 0.0;
    for (const auto& ray : shown)
        for (float c : ray)
            total += c;
    EXPECT_EQ(total, 32.0 * 32.0 * 32.0);
}

// The 16-bit values of one channel.
class IntensityList : public Statistics
{
};

TEST_P(IntensityList, ValuesThatOccur)
{
    std::set<uint16_t> expected;
    const std::vector<DrawBlock> list = List(true);
    const int bytes = m_source.ElementBytes();
    for (const DrawBlock& entry : list)
    {
        const Raster& r = m_blocks[size_t(entry.block)];
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                {
                    uint16_t raw = 0;
                    std::memcpy(&raw, r.GetScanLinePtr(y, z, true) + x * bytes, 2);
                    if (raw)
                        expected.insert(raw);
                }
    }
    m_driver.SetCreateHistogram(true, 3);
    Run(list);
    EXPECT_TRUE(m_driver.GetIsIntensityListReady());
    EXPECT_FALSE(m_driver.GetCreateHistogram());
    const std::vector<uint16_t> got = m_driver.GetIntensityList();
    EXPECT_EQ(std::set<uint16_t>(got.begin(), got.end()), expected);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

TEST_P(Statistics, RequestsAndBadRequests)
{
    VeTest::LogCapture log;
    // Nothing drawn: nothing served, the requests wait.
    m_driver.SetCreateHistogram(true, 1);
    m_driver.SetCreateHistogram(true, 3);
    EXPECT_EQ(m_driver.GetHistogramMode(), 1);
    m_driver.SetCountVolume(true);
    Run({});
    EXPECT_TRUE(m_driver.GetCreateHistogram());
    EXPECT_TRUE(m_driver.GetCountVolume());
    EXPECT_FALSE(m_driver.GetIsHistogramReady());
    // Intensity along rays without a ray caster waits too.
    m_driver.SetCreateHistogram(false);
    m_driver.SetGetIntenVsDis(true);
    m_driver.SetAutoWindowSaturatedPercentage({0.7f, 0.5f});
    EXPECT_EQ(m_driver.GetAutoWindowSaturatedPercentage(), glm::vec2(0.5f));
    m_driver.SetAutoWindowSaturatedPercentage({0.3f, 0.0f});
    EXPECT_EQ(m_driver.GetAutoWindowSaturatedPercentage(), glm::vec2(0.3f, 0.0f));
    m_driver.ResetHistogram();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(m_driver.GetAverageIntensities()[c], c < Channels() ? 0.0f : -1.0f);
    EXPECT_EQ(m_driver.GetHistogram().size(), 256u);
    EXPECT_EQ(m_driver.GetPorosity(), 0.0f);
}

// The automatic window and threshold measure the raw voxels, set the render's sliders and
// leave a plain histogram to follow.
class AutomaticSliders : public Statistics
{
};

TEST_P(AutomaticSliders, WindowAndThreshold)
{
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    ASSERT_FALSE(RenderSchemes::GetRenders().empty());
    RenderSchemes schemes;
    schemes.ActivateRender(0, true);
    RenderSchemes::Render* render = schemes.GetCurrentRender();
    ASSERT_NE(render, nullptr);
    ASSERT_NE(render->FindVec2Slider("Window"), nullptr);
    m_driver.Init(m_project, &m_placement, &schemes, &m_dvr, nullptr, false);
    for (int block = 0; block < 9; ++block)
        ASSERT_TRUE(OctreeDriverTestAccess::Upload(m_driver, block, m_blocks[size_t(block)]));
    const std::vector<DrawBlock> list = List(true);
    std::vector<std::vector<double>> fractions(size_t(Channels()), std::vector<double>(256, 0.0));
    double total = 0.0;
    ForEachVoxel(list,
                 [&](const DrawBlock&, glm::ivec3, const glm::vec4& v, float w)
                 {
                     for (int c = 0; c < Channels(); ++c)
                         fractions[size_t(c)][std::min(size_t(v[c] * 256.0f), size_t(255))] += w;
                     total += w;
                 });
    for (auto& channel : fractions)
        for (double& f : channel)
            f /= total;

    m_driver.SetCreateHistogram(true, 1);
    m_driver.SetAutoWindowSaturatedPercentage({0.3f, 0.0f});
    Run(list);
    const glm::ivec2 window = HistogramAnalysis::AutoWindowBins(fractions[0], {0.3f, 0.0f});
    const glm::vec2 expectedWindow = Channels() == 1
                                         ? glm::vec2(HistogramAnalysis::LogSliderValue(window.x),
                                                     HistogramAnalysis::LogSliderValue(window.y))
                                         : glm::vec2(-4.0f, 0.0f);
    EXPECT_NEAR(render->FindVec2Slider("Window")->value.x, expectedWindow.x, 1e-5);
    EXPECT_NEAR(render->FindVec2Slider("Window")->value.y, expectedWindow.y, 1e-5);
    EXPECT_TRUE(m_driver.GetCreateHistogram());
    EXPECT_EQ(m_driver.GetHistogramMode(), 0);
    EXPECT_FALSE(m_driver.GetIsHistogramReady());
    Run(list);
    EXPECT_TRUE(m_driver.GetIsHistogramReady());

    m_driver.SetCreateHistogram(true, 2);
    Run(list);
    const float threshold =
        Channels() == 1
            ? HistogramAnalysis::LogSliderValue(HistogramAnalysis::AutoThresholdBin(fractions[0]))
            : -4.0f;
    EXPECT_NEAR(render->FindVec2Slider("Threshold")->value.x, threshold, 1e-5);
    EXPECT_EQ(render->FindVec2Slider("Threshold")->value.y, 0.0f);
    EXPECT_TRUE(m_driver.GetCreateHistogram());
}

// 16-bit data that fills only the bottom of the range (values up to 254, or a scanner's
// few thousand) gets a window that fits its values, as 8-bit data does, rather than the
// whole range that shows it black; channels are windowed each on their own.
class SmallRangeWindow : public Statistics
{
};

TEST_P(SmallRangeWindow, FitsTheValuesOfEachChannel)
{
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    RenderSchemes schemes;
    schemes.ActivateRender(0, true);
    RenderSchemes::Render* render = schemes.GetCurrentRender();
    ASSERT_NE(render, nullptr);
    const bool rgb = Channels() > 1;
    render->EnableOption("COLORRGB", rgb, false);
    m_driver.Init(m_project, &m_placement, &schemes, &m_dvr, nullptr, false);
    for (int block = 0; block < 9; ++block)
        ASSERT_TRUE(OctreeDriverTestAccess::Upload(m_driver, block, m_blocks[size_t(block)]));
    const std::vector<DrawBlock> list = List(true);

    // Per channel: the weight of every 16-bit value.
    std::vector<std::map<uint32_t, double>> weights(static_cast<size_t>(Channels()));
    ForEachVoxel(list,
                 [&](const DrawBlock&, glm::ivec3, const glm::vec4& v, float w)
                 {
                     for (int c = 0; c < Channels(); ++c)
                         weights[size_t(c)][uint32_t(std::lround(v[c] * 65535.0f))] += w;
                 });

    m_driver.SetCreateHistogram(true, 1);
    m_driver.SetAutoWindowSaturatedPercentage({0.3f, 0.0f});
    int passes = 0;
    while (m_driver.GetHistogramMode() == 1 && passes < 8)
    {
        Run(list);
        ++passes;
    }
    // A first measurement and at most two narrower ones.
    EXPECT_LE(passes, 3);
    ASSERT_EQ(m_driver.GetHistogramMode(), 0);
    EXPECT_TRUE(m_driver.GetCreateHistogram());

    const auto native = [](float stored)
    { return (std::exp(double(stored)) - std::exp(-4.0)) / (1.0 - std::exp(-4.0)) * 65535.0; };
    const glm::vec4 low = rgb ? render->FindVec4Slider("RGBA Window Low")->value
                              : glm::vec4(render->FindVec2Slider("Window")->value.x);
    const glm::vec4 high = rgb ? render->FindVec4Slider("RGBA Window High")->value
                               : glm::vec4(render->FindVec2Slider("Window")->value.y);
    for (int c = 0; c < Channels(); ++c)
    {
        SCOPED_TRACE("channel " + std::to_string(c));
        const std::map<uint32_t, double>& channel = weights[size_t(c)];
        const uint32_t largest = channel.rbegin()->first;
        double nonZero = 0.0;
        for (const auto& [value, w] : channel)
            nonZero += value != 0 ? w : 0.0;
        // The smallest value above 30 % of the non-zero voxels.
        uint32_t quantile = 0;
        double sum = 0.0;
        for (const auto& [value, w] : channel)
        {
            if (value == 0)
                continue;
            sum += w / nonZero;
            if (sum > 0.3)
            {
                quantile = value;
                break;
            }
        }
        // A bin holds one value below 256, else at most 1/128 of the largest.
        const double bin = largest < 256 ? 1.0 : std::max(1.0, double(largest) / 128.0);
        EXPECT_NEAR(native(high[c]), double(largest), bin) << "largest " << largest;
        EXPECT_LE(native(low[c]), double(quantile) + 0.01) << "quantile " << quantile;
        EXPECT_GE(native(low[c]), double(quantile) - 2.0 * bin) << "quantile " << quantile;
    }
    // The plain histogram follows, over the whole range.
    Run(list);
    EXPECT_TRUE(m_driver.GetIsHistogramReady());
    EXPECT_FALSE(m_driver.GetCreateHistogram());

    // A second request starts again from the whole range and finds the same window.
    const int firstPasses = passes;
    m_driver.SetCreateHistogram(true, 1);
    passes = 0;
    while (m_driver.GetHistogramMode() == 1 && passes < 8)
    {
        Run(list);
        ++passes;
    }
    EXPECT_EQ(passes, firstPasses);
    if (rgb)
    {
        EXPECT_EQ(render->FindVec4Slider("RGBA Window Low")->value, low);
        EXPECT_EQ(render->FindVec4Slider("RGBA Window High")->value, high);
    }
    else
    {
        EXPECT_EQ(render->FindVec2Slider("Window")->value, glm::vec2(low.x, high.x));
    }
}

namespace
{
// A share of zeros and values of 1 .. `top`.
template <uint32_t top> uint32_t UpTo(int x, int y, int z, int, int c)
{
    const uint32_t h = uint32_t(x * 7 + y * 131 + z * 1031 + c * 7919) * 2654435761u;
    return (h >> 29) == 0 ? 0u : 1u + (h >> 8) % top;
}

// Channel 0 up to 200, channel 1 up to 3000, channel 2 over the whole range.
uint32_t PerChannelRanges(int x, int y, int z, int f, int c)
{
    return c == 0   ? UpTo<200>(x, y, z, f, c)
           : c == 1 ? UpTo<3000>(x, y, z, f, c)
                    : Spread(x, y, z, f, c);
}

const Case kU8x1{"u8x1", ProjectIO::UINT8, ProjectIO::SingleChannel};
const Case kU8x2{"u8x2", ProjectIO::UINT8, ProjectIO::TwoChannels};
const Case kU8x4{"u8x4", ProjectIO::UINT8, ProjectIO::FourChannels};
const Case kU16x1{"u16x1", ProjectIO::UINT16, ProjectIO::SingleChannel};
const Case kU16x3{"u16x3", ProjectIO::UINT16, ProjectIO::ThreeChannels};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(TypesAndChannels, Statistics,
                         ::testing::Values(kU8x1, kU8x2, kU8x4, kU16x1, kU16x3), CaseName);
INSTANTIATE_TEST_SUITE_P(TypesAndChannels, Colocalisation, ::testing::Values(kU8x2, kU8x4, kU16x3),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Sixteen, IntensityList, ::testing::Values(kU16x1), CaseName);
INSTANTIATE_TEST_SUITE_P(Eight, AutomaticSliders, ::testing::Values(kU8x1, kU8x2), CaseName);
INSTANTIATE_TEST_SUITE_P(
    Sixteen, SmallRangeWindow,
    ::testing::Values(Case{"upTo254", ProjectIO::UINT16, ProjectIO::SingleChannel, UpTo<254>},
                      Case{"upTo1162", ProjectIO::UINT16, ProjectIO::SingleChannel, UpTo<1162>},
                      Case{"threeRanges", ProjectIO::UINT16, ProjectIO::ThreeChannels,
                           PerChannelRanges}),
    CaseName);

// The histogram, intensity list and volumes per mask ID counted on the worker threads
// (what a software renderer does) are those of the compute programs, number for number:
// plain, with thresholds, a region and the mask preview, masks of the block's size and
// smaller, on the leaves and on the root.
class WorkersAndPrograms : public Statistics
{
protected:
    struct Outcome
    {
        std::vector<glm::vec4> histogram;
        glm::vec4 averages{0.0f};
        float porosity = 0.0f;
        std::vector<uint16_t> intensityList;
        std::vector<uint16_t> tags;
        std::vector<float> volumes;
    };

    Outcome Measure(bool workers, const std::vector<DrawBlock>& list, int request)
    {
        OctreeDriverTestAccess::SetStatisticsOnWorkers(m_driver, workers);
        Outcome o;
        if (request == kVolumes)
        {
            m_driver.SetCountVolume(true);
            Run(list);
            EXPECT_FALSE(m_driver.GetCountVolume());
            o.tags = m_driver.GetMaskedTags();
            for (uint16_t id : o.tags)
                o.volumes.push_back(m_driver.GetMaskedVolumeByID(id));
            m_driver.ResetMaskedVolume();
            return o;
        }
        m_driver.SetCreateHistogram(true, request);
        Run(list);
        EXPECT_FALSE(m_driver.GetCreateHistogram());
        o.histogram = m_driver.GetHistogram();
        o.averages = m_driver.GetAverageIntensities();
        o.porosity = m_driver.GetPorosity();
        if (request == kIntensityList)
            o.intensityList = m_driver.GetIntensityList();
        m_driver.SetIsHistogramReady(false);
        return o;
    }

    static constexpr int kHistogram = 0;
    static constexpr int kIntensityList = 3;
    static constexpr int kVolumes = -1;
};

TEST_P(WorkersAndPrograms, GiveTheSameNumbers)
{
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    RenderSchemes schemes;
    schemes.ActivateRender(0, true);
    RenderSchemes::Render* render = schemes.GetCurrentRender();
    ASSERT_NE(render, nullptr);
    render->EnableOption("COLORRGB", Channels() > 1, false);
    m_driver.Init(m_project, &m_placement, &schemes, &m_dvr, nullptr, false);
    for (int block = 0; block < 9; ++block)
        ASSERT_TRUE(OctreeDriverTestAccess::Upload(m_driver, block, m_blocks[size_t(block)]));
    // Masks of five IDs; the root's at half the block's size, which the count scales to.
    for (int block = 0; block < 9; ++block)
    {
        const int side = block == 0 ? kSide / 2 : kSide;
        Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(side));
        uint16_t* ids = reinterpret_cast<uint16_t*>(mask.GetData());
        for (int i = 0; i < side * side * side; ++i)
            ids[i] = uint16_t((uint32_t(i) * 2654435761u >> 27) % 5 * (block + 1));
        OctreeDriverTestAccess::SetMaskNode(m_driver, block, mask);
    }

    struct Setting
    {
        const char* name;
        bool threshold;
        bool region;
        bool maskPreview;
    };
    const Setting settings[] = {
        {"plain", false, false, false}, {"thresholds", true, false, false},
        {"region", false, true, false}, {"mask preview", false, false, true},
        {"all", true, true, true},
    };
    for (const Setting& setting : settings)
    {
        if (RenderSchemes::Render::Vec2Slider* t = render->FindVec2Slider("Threshold"))
            t->value = setting.threshold ? glm::vec2(-1.2f, -0.1f) : glm::vec2(-4.0f, 0.0f);
        render->EnableOption("ROI", setting.region, false);
        // The region's faces lie between voxel centres.
        m_dvr.SetRoiTransform(glm::vec3(0.13f, 0.21f, 0.07f), glm::vec3(0.81f, 0.67f, 0.93f),
                              !setting.region);
        m_dvr.SetMaskPreviewEnabled(setting.maskPreview);
        m_driver.SetMaskID(setting.maskPreview ? 3 : 1);
        for (bool leaves : {true, false})
            for (int request : {kHistogram, kIntensityList, kVolumes})
            {
                if (request == kIntensityList && m_source.dataType != ProjectIO::UINT16)
                    continue;
                SCOPED_TRACE(std::string(setting.name) + (leaves ? ", leaves" : ", root") +
                             ", request " + std::to_string(request));
                const std::vector<DrawBlock> list = List(leaves);
                const Outcome gpu = Measure(false, list, request);
                const Outcome cpu = Measure(true, list, request);
                ASSERT_EQ(cpu.histogram.size(), gpu.histogram.size());
                for (size_t b = 0; b < gpu.histogram.size(); ++b)
                    EXPECT_EQ(cpu.histogram[b], gpu.histogram[b]) << "bin " << b;
                EXPECT_EQ(cpu.averages, gpu.averages);
                EXPECT_EQ(cpu.porosity, gpu.porosity);
                EXPECT_EQ(cpu.intensityList, gpu.intensityList);
                EXPECT_EQ(cpu.tags, gpu.tags);
                EXPECT_EQ(cpu.volumes, gpu.volumes);
                if (request == kVolumes)
                {
                    EXPECT_FALSE(gpu.tags.empty());
                }
                else if (request == kHistogram)
                {
                    EXPECT_GT(std::count_if(gpu.histogram.begin(), gpu.histogram.end(),
                                            [](const glm::vec4& bin) { return bin.x > 0.0f; }),
                              1);
                }
            }
    }
    m_dvr.SetMaskPreviewEnabled(false);
}

namespace
{
// Raw values on both sides of every bin edge of 16-bit data, where a value rounded the
// other way would move a voxel to the next bin.
uint32_t BinEdges(int x, int y, int z, int, int)
{
    const int i = x + 32 * (y + 32 * z);
    const int bin = i % 256;
    const int offset = (i / 256) % 5 - 2;
    return uint32_t(std::clamp(bin * 65535 / 256 + offset, 0, 65535));
}
} // namespace

INSTANTIATE_TEST_SUITE_P(TypesAndChannels, WorkersAndPrograms,
                         ::testing::Values(kU8x1, kU8x4, kU16x3,
                                           Case{"binEdges", ProjectIO::UINT16,
                                                ProjectIO::SingleChannel, BinEdges}),
                         CaseName);

// The automatic window and threshold on known histograms.
TEST(HistogramAnalysis, WindowAndThreshold)
{
    std::vector<double> h(256, 0.0);
    h[0] = 1.0;
    EXPECT_EQ(HistogramAnalysis::AutoWindowBins(h, {0.3f, 0.0f}), glm::ivec2(0, 255));
    EXPECT_EQ(HistogramAnalysis::AutoThresholdBin(h), 0);
    std::fill(h.begin(), h.end(), 0.0);
    h[0] = 0.5;
    h[10] = 0.1;
    h[20] = 0.2;
    h[200] = 0.2;
    // Of the non-zero half: 20 % at 10, 40 % at 20, 40 % at 200.
    EXPECT_EQ(HistogramAnalysis::AutoWindowBins(h, {0.0f, 0.0f}), glm::ivec2(9, 200));
    EXPECT_EQ(HistogramAnalysis::AutoWindowBins(h, {0.3f, 0.0f}), glm::ivec2(19, 200));
    EXPECT_EQ(HistogramAnalysis::AutoWindowBins(h, {0.0f, 0.5f}), glm::ivec2(9, 20));
    EXPECT_FLOAT_EQ(HistogramAnalysis::LogSliderValue(0), -4.0f);
    EXPECT_FLOAT_EQ(HistogramAnalysis::LogSliderValue(255), 0.0f);
    // Two modes: the threshold lies between them.
    std::vector<double> counts(255, 0.0);
    for (int i = 0; i < 255; ++i)
        counts[size_t(i)] = std::exp(-std::pow((i - 40) / 8.0, 2)) * 1000 +
                            std::exp(-std::pow((i - 180) / 10.0, 2)) * 600;
    const int t = HistogramAnalysis::GeneralizedHistogramThreshold(counts);
    EXPECT_GT(t, 60);
    EXPECT_LT(t, 160);
    // A flat histogram gives the first of equal scores at most.
    EXPECT_LE(HistogramAnalysis::GeneralizedHistogramThreshold(std::vector<double>(255, 1.0)), 253);
}

// How far the automatic window of 16-bit data narrows its range, and the values its bins
// then stand for.
TEST(HistogramAnalysis, NarrowerRangesForSmallWindows)
{
    std::vector<double> background(256, 0.0), low(256, 0.0);
    background[0] = 1.0;
    low[0] = 0.5;
    low[4] = 0.5;
    const float max16 = HistogramAnalysis::kMaxWindowZoom16;
    struct Case
    {
        const std::vector<double>* h;
        glm::ivec2 window;
        float zoom, maxZoom, expected;
    } cases[] = {
        // Everything in bin 0: straight to single values, unless the data has no finer ones.
        {&background, {0, 255}, 1.0f, max16, 256.0f},
        {&background, {0, 255}, 1.0f, 1.0f, 1.0f},
        {&background, {0, 255}, 256.0f, max16, 256.0f},
        // The top of bin 4 becomes the top of the range; a wide window stays.
        {&low, {3, 4}, 1.0f, max16, 256.0f / 5.0f},
        {&low, {3, 4}, 100.0f, max16, 256.0f},
        {&low, {3, 128}, 1.0f, max16, 1.0f},
        {&low, {3, 4}, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HistogramAnalysis::RefinedWindowZoom(*c.h, c.window, c.zoom, c.maxZoom),
                        c.expected)
            << c.window.y << " at " << c.zoom;

    EXPECT_DOUBLE_EQ(HistogramAnalysis::WindowBinValue(51, 1.0f), 51.0 / 255.0);
    EXPECT_DOUBLE_EQ(HistogramAnalysis::WindowBinValue(255, 1.0f), 1.0);
    EXPECT_DOUBLE_EQ(HistogramAnalysis::WindowBinValue(254, 256.0f), 254.0 / 65535.0);
    EXPECT_DOUBLE_EQ(HistogramAnalysis::WindowBinValue(0, 51.2f), 0.0);
    EXPECT_FLOAT_EQ(HistogramAnalysis::LogSliderFraction(51.0 / 255.0),
                    HistogramAnalysis::LogSliderValue(51));
}
