// Proofreading a count: the region grid, the sampling start, the statistics and the
// session's way through the counting manager, the store and the room's panel.
#include "CountingTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/DBHelpers.h"
#include "support/LogCapture.h"

#include <random>
#include <set>
#include <tuple>

using namespace CountingTest;

namespace
{
class Proofreading : public CountingFixture
{
protected:
    // Builds regions of a box over the points, as SetupProofreading does.
    void Build(const glm::vec3& min, const glm::vec3& max, const std::vector<glm::vec3>& points)
    {
        m_proofreader.Reset();
        m_proofreader.SetBox(min, max);
        m_proofreader.BuildRegions(points);
    }
    static std::vector<glm::vec3> Uniform(int n, const glm::vec3& min, const glm::vec3& max,
                                          uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<glm::vec3> points;
        for (int i = 0; i < n; ++i)
        {
            glm::vec3 p;
            for (int axis = 0; axis < 3; ++axis)
                p[axis] = std::uniform_real_distribution<float>(min[axis], max[axis])(random);
            points.push_back(p);
        }
        return points;
    }
};
} // namespace

TEST_F(Proofreading, AHundredPointsAreOneRegionAndOneMoreCutsTheBox)
{
    Build(glm::vec3(0.0f), glm::vec3(10.0f), Uniform(100, glm::vec3(0.0f), glm::vec3(10.0f), 1));
    EXPECT_EQ(m_proofreader.GetTotalRegions(), 1);
    EXPECT_EQ(m_proofreader.GetStrideCoverage(), (std::map<int, float>{{1, 100.0f}}));
    EXPECT_EQ(m_proofreader.GetMaxStride(), 1);
    EXPECT_EQ(m_proofreader.GetPercentForStride(1), 100.0f);
    EXPECT_EQ(m_proofreader.GetRegionCounts(), (std::map<int, int>{{0, 100}}));

    // 101 points: one region holds them all, so the box is cut in two along each axis.
    Build(glm::vec3(0.0f), glm::vec3(10.0f), Uniform(101, glm::vec3(0.0f), glm::vec3(10.0f), 2));
    EXPECT_EQ(m_proofreader.GetTotalRegions(), 8);
    EXPECT_EQ(m_proofreader.GetRegionGrid(), glm::ivec3(2));
    int sum = 0;
    for (const auto& [region, count] : m_proofreader.GetRegionCounts())
        sum += count;
    EXPECT_EQ(sum, 101);
    EXPECT_EQ(m_proofreader.GetMaxStride(), 6);
    EXPECT_FLOAT_EQ(m_proofreader.GetPercentForStride(2), 50.0f);
    EXPECT_FLOAT_EQ(m_proofreader.GetPercentForStride(3), 37.5f);
    // A stride past the listed ones visits a single region.
    EXPECT_FLOAT_EQ(m_proofreader.GetPercentForStride(7), 25.0f);
    EXPECT_FLOAT_EQ(m_proofreader.GetPercentForStride(100), 12.5f);
}

TEST_F(Proofreading, ThinBoxesAreNotCutAlongTheirThinAxis)
{
    struct Case
    {
        glm::vec3 max;
        glm::ivec3 grid;
    };
    for (const Case& c : {Case{{1.0f, 3.0f, 3.0f}, {1, 2, 2}}, Case{{9.0f, 3.0f, 9.0f}, {2, 1, 2}},
                          Case{{3.0f, 3.0f, 1.0f}, {2, 2, 1}}, Case{{2.0f, 3.0f, 3.0f}, {2, 2, 2}}})
    {
        Build(glm::vec3(0.0f), c.max, Uniform(120, glm::vec3(0.0f), c.max, 3));
        EXPECT_EQ(m_proofreader.GetRegionGrid(), c.grid)
            << c.max.x << " " << c.max.y << " " << c.max.z;
        EXPECT_EQ(m_proofreader.GetTotalRegions(), c.grid.x * c.grid.y * c.grid.z);
    }
    Build(glm::vec3(0.0f), glm::vec3(1.0f, 3.0f, 3.0f),
          Uniform(120, glm::vec3(0.0f), {1, 3, 3}, 3));
    EXPECT_EQ(m_proofreader.GetRegionSize(), glm::vec3(1.0f, 1.5f, 1.5f));
}

TEST_F(Proofreading, TheGridCoversEveryBoxExactly)
{
    // Stepping origins in floats gave a third of random boxes an extra region per row.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> corner(-500.0f, 500.0f), side(0.01f, 900.0f);
    std::uniform_int_distribution<int> count(101, 4000);
    for (int c = 0; c < 300; ++c)
    {
        const glm::vec3 min(corner(random), corner(random), corner(random));
        const glm::vec3 max = min + glm::vec3(side(random), side(random), side(random));
        const std::vector<glm::vec3> points = Uniform(count(random), min, max, uint32_t(c));
        Build(min, max, points);
        const glm::ivec3 grid = m_proofreader.GetRegionGrid();
        const std::vector<glm::vec3> origins = m_proofreader.GetRegionOrigins();
        ASSERT_EQ(int(origins.size()), grid.x * grid.y * grid.z) << c;
        ASSERT_EQ(m_proofreader.GetTotalRegions(), int(origins.size())) << c;
        const glm::vec3 far = origins.back() + m_proofreader.GetRegionSize();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(far[axis], max[axis], 1e-4f * std::max(1.0f, std::abs(max[axis]))) << c;
        int sum = 0, fullest = 0;
        for (const auto& [region, n] : m_proofreader.GetRegionCounts())
        {
            sum += n;
            fullest = std::max(fullest, n);
        }
        EXPECT_EQ(sum, int(points.size())) << c;
        EXPECT_LE(fullest, 100) << c;
    }
}

TEST_F(Proofreading, TheGridIsTheCoarsestWhoseCellsHoldAHundredAndCountsEveryPointInItsCell)
{
    // Each grid is counted point by point with the floor of each point's place, and tried
    // from the coarsest up, however the search gets there: the cube's and the flat box's
    // (whose thin axis stays whole) clouds of distinct points, uniform and in clumps.
    struct Cloud
    {
        const char* name;
        glm::vec3 max;
        int points;
        bool clumps;
    };
    const Cloud clouds[] = {
        {"uniform cube", glm::vec3(10.0f), 20000, false},
        {"uniform flat box", glm::vec3(400.0f, 300.0f, 100.0f), 30000, false},
        {"clumps in a cube", glm::vec3(10.0f), 15000, true},
        {"clumps in a flat box", glm::vec3(400.0f, 300.0f, 100.0f), 12000, true},
    };
    for (const Cloud& cloud : clouds)
    {
        SCOPED_TRACE(cloud.name);
        std::vector<glm::vec3> points = Uniform(cloud.points, glm::vec3(0.0f), cloud.max, 21);
        if (cloud.clumps)
        {
            std::mt19937 random(5);
            std::normal_distribution<float> spread(0.0f, 0.04f);
            for (size_t i = 0; i < points.size(); ++i)
            {
                const glm::vec3 centre = points[i % 6] * 0.8f + cloud.max * 0.1f;
                for (int axis = 0; axis < 3; ++axis)
                    points[i][axis] = std::clamp(centre[axis] + spread(random) * cloud.max[axis],
                                                 0.0f, cloud.max[axis]);
            }
        }
        const std::set<std::tuple<float, float, float>> distinct = [&]
        {
            std::set<std::tuple<float, float, float>> d;
            for (const glm::vec3& p : points)
                d.emplace(p.x, p.y, p.z);
            return d;
        }();
        ASSERT_EQ(distinct.size(), points.size());

        const bool flat = cloud.max.z * 3.0f <= cloud.max.x;
        auto gridOf = [&](int n) { return flat ? glm::ivec3(n, n, 1) : glm::ivec3(n); };
        auto countsOf = [&](const glm::ivec3& grid)
        {
            std::vector<int> counts(size_t(grid.x) * size_t(grid.y) * size_t(grid.z), 0);
            for (const glm::vec3& p : points)
            {
                int cell[3];
                for (int axis = 0; axis < 3; ++axis)
                {
                    const double u = double(p[axis]) / double(cloud.max[axis]);
                    cell[axis] = grid[axis] <= 1 ? 0
                                                 : std::clamp(int(std::floor(u * grid[axis])), 0,
                                                              grid[axis] - 1);
                }
                ++counts[size_t(cell[0] + grid.x * (cell[1] + grid.y * cell[2]))];
            }
            return counts;
        };
        int n = 1;
        std::vector<int> expected = countsOf(gridOf(n));
        while (*std::max_element(expected.begin(), expected.end()) > 100)
            expected = countsOf(gridOf(++n));

        Build(glm::vec3(0.0f), cloud.max, points);
        ASSERT_EQ(m_proofreader.GetRegionGrid(), gridOf(n));
        const std::map<int, int> counts = m_proofreader.GetRegionCounts();
        ASSERT_EQ(counts.size(), expected.size());
        for (const auto& [region, count] : counts)
            EXPECT_EQ(count, expected[size_t(region)]) << "region " << region;
    }
}

TEST_F(Proofreading, PointsThatCannotBePartedEndTheSearch)
{
    // Coincident points never part: the build stops with a warning once only they are
    // left together, instead of cutting the box until the region count overflows.
    std::vector<glm::vec3> points(150, glm::vec3(2.0f));
    VeTest::LogCapture log;
    Build(glm::vec3(0.0f), glm::vec3(10.0f), points);
    EXPECT_EQ(m_proofreader.GetTotalRegions(), 1);
    EXPECT_TRUE(log.Contains("too close together")) << log.Text();
    const std::vector<glm::vec3> more = Uniform(400, glm::vec3(0.0f), glm::vec3(10.0f), 4);
    points.insert(points.end(), more.begin(), more.end());
    log.Clear();
    Build(glm::vec3(0.0f), glm::vec3(10.0f), points);
    EXPECT_LE(m_proofreader.GetTotalRegions(), 1000);
    EXPECT_TRUE(log.Contains("too close together")) << log.Text();
    int fullest = 0;
    for (const auto& [region, n] : m_proofreader.GetRegionCounts())
        fullest = std::max(fullest, n);
    EXPECT_GE(fullest, 150);

    // A cluster closer than eight regions per point can part is not cut further.
    std::vector<glm::vec3> cluster;
    for (int i = 0; i < 300; ++i)
        cluster.push_back(glm::vec3(5.0f) + glm::vec3(float(i) * 1e-6f));
    Build(glm::vec3(0.0f), glm::vec3(10.0f), cluster);
    EXPECT_LE(int64_t(m_proofreader.GetTotalRegions()), 8 * 300);
    // A flat box of coincident points.
    Build(glm::vec3(0.0f), glm::vec3(0.0f, 4.0f, 0.0f),
          std::vector<glm::vec3>(500, glm::vec3(0, 1, 0)));
    EXPECT_GE(m_proofreader.GetTotalRegions(), 1);
}

TEST_F(Proofreading, TheStartIsUniformBelowTheStride)
{
    Build(glm::vec3(0.0f), glm::vec3(10.0f), Uniform(2000, glm::vec3(0.0f), glm::vec3(10.0f), 5));
    ASSERT_GT(m_proofreader.GetTotalRegions(), 10);
    for (int stride : {1, 2, 5})
    {
        std::set<int> starts;
        m_proofreader.SetStride(stride);
        for (int i = 0; i < 200; ++i)
        {
            m_proofreader.Start();
            starts.insert(m_proofreader.GetCurrentRegion());
        }
        std::set<int> all;
        for (int r = 0; r < stride; ++r)
            all.insert(r);
        EXPECT_EQ(starts, all) << "stride " << stride;
    }
    m_proofreader.SetStride(0);
    EXPECT_EQ(m_proofreader.GetStride(), 1);
}

TEST_F(Proofreading, RegionsVisitedAgainAreNotCountedAgain)
{
    Build(glm::vec3(0.0f), glm::vec3(10.0f), Uniform(101, glm::vec3(0.0f), glm::vec3(10.0f), 6));
    m_proofreader.SetStride(3);
    m_proofreader.Start();
    const int first = m_proofreader.GetCurrentRegion();
    ASSERT_TRUE(m_proofreader.NextRegion());
    EXPECT_EQ(m_proofreader.GetRegionsProofed(), 2);
    EXPECT_FLOAT_EQ(m_proofreader.GetPercentProofed(), 25.0f);
    EXPECT_EQ(m_proofreader.PreviousRegion(), first);
    ASSERT_TRUE(m_proofreader.NextRegion());
    EXPECT_EQ(m_proofreader.GetRegionsProofed(), 2);
    EXPECT_EQ(m_proofreader.GetVisitedRegions(), (std::vector<int>{first, first + 3}));
    while (m_proofreader.NextRegion())
    {
    }
    const int last = m_proofreader.GetCurrentRegion();
    EXPECT_FALSE(m_proofreader.NextRegion());
    EXPECT_EQ(m_proofreader.GetCurrentRegion(), last);
    m_proofreader.SetStride(100);
    EXPECT_LT(m_proofreader.PreviousRegion(), 0);
    EXPECT_EQ(m_proofreader.GetCurrentRegion(), last);
}

TEST_F(Proofreading, TheMarginUsesStudentsTBelowThirtyRegions)
{
    // The 95 % factor shrinks with the sample: large for few regions, 1.96 from 30 on.
    EXPECT_EQ(CountProofreader::ConfidenceFactor(0), 0.0);
    EXPECT_EQ(CountProofreader::ConfidenceFactor(1), 0.0);
    EXPECT_NEAR(CountProofreader::ConfidenceFactor(2), 12.7062047364, 1e-9);
    EXPECT_NEAR(CountProofreader::ConfidenceFactor(3), 4.3026527299, 1e-9);
    EXPECT_NEAR(CountProofreader::ConfidenceFactor(29), 2.0484071418, 1e-9);
    EXPECT_NEAR(CountProofreader::ConfidenceFactor(30), 1.96, 1e-6);
    for (int x = 3; x < 40; ++x)
        EXPECT_LE(CountProofreader::ConfidenceFactor(x), CountProofreader::ConfidenceFactor(x - 1))
            << x;
}

TEST_F(Proofreading, StatisticsOfNoRegionAreZerosAndOfOneRegionHaveNoMargin)
{
    EXPECT_EQ(m_proofreader.ComputeStatistics(), glm::vec3(0.0f));
    Build(glm::vec3(0.0f), glm::vec3(10.0f), Uniform(50, glm::vec3(0.0f), glm::vec3(10.0f), 8));
    m_proofreader.Start();
    m_proofreader.RecordAddition(true);
    m_proofreader.RecordDeletion(true);
    m_proofreader.RecordDeletion(true);
    EXPECT_EQ(m_proofreader.ComputeStatistics(), glm::vec3(49.0f, 0.0f, 0.0f));
}

TEST_F(Proofreading, ASessionRunsThroughTheManagerAndIsStored)
{
    ConfigManager::SetBoolVariable("showProofRegionOvelap", false);
    m_services->boxA = glm::vec3(10.0f);
    m_services->boxB = glm::vec3(0.0f);
    for (const glm::vec3& p : Uniform(500, glm::vec3(0.0f), glm::vec3(10.0f), 9))
        m_counting.InsertPoint(p, 1);
    m_counting.InsertPoint(glm::vec3(20.0f), 1); // outside the box
    m_counting.SetupProofreading();
    EXPECT_EQ(m_proofreader.GetOriginalCount(), 500);
    EXPECT_EQ(m_proofreader.GetBoxMin(), glm::vec3(0.0f));
    EXPECT_EQ(m_proofreader.GetTotalRegions(), 8);

    m_proofreader.SetStride(2);
    m_counting.StartProofreading();
    EXPECT_EQ(m_counting.GetState(), 1);
    EXPECT_TRUE(m_counting.GetDrawTempPoints());
    GeometryRenderer renderer;
    m_proofreader.Update(2.0f, &renderer);
    EXPECT_EQ(m_services->lines.size(), 9u);
    EXPECT_EQ(m_services->lines[0], "<c#20a0d0ff>Original Count: 500</c>");
    EXPECT_EQ(m_services->lines[8], "<c#20a0d0ff>Current Subregion Time: 2.000000 seconds</c>");
    // The region's twelve edges, and only the region shown.
    EXPECT_EQ(renderer.GetLineIndices().size(), 24u);
    const auto box = m_proofreader.GetRegionBox();
    EXPECT_EQ(m_services->volumeRoi, box);
    EXPECT_TRUE(m_services->roiOption);
    // Fractions of the box from its lower corner, however the placement hands the corners.
    EXPECT_EQ(m_services->roiTransform.first, box.first / 10.0f);
    EXPECT_EQ(m_services->roiTransform.second, box.second / 10.0f);

    // An addition and a deletion (and the same place erased again: another deletion).
    const int region = m_proofreader.GetCurrentRegion();
    const int before = m_proofreader.GetRegionCounts().at(region);
    m_counting.AddTempPoint(box.first + glm::vec3(0.1f));
    const auto nearest = m_counting.GetNearestPoint(box.first + glm::vec3(1.0f));
    m_counting.EraseProofPoint(nearest.position, nearest.uniqueID);
    m_counting.EraseProofPoint(nearest.position, nearest.uniqueID);
    EXPECT_EQ(m_proofreader.GetDeletions(), 2);
    EXPECT_EQ(m_proofreader.GetAdditions(), 1);
    EXPECT_EQ(m_proofreader.GetRegionCounts().at(region), before - 1);
    m_proofreader.NextRegion();
    m_proofreader.Update(3.0f, &renderer);

    m_counting.StopProofreading();
    EXPECT_EQ(m_counting.GetState(), 0);
    const ProofSession session = m_proofreader.GetSession();
    EXPECT_EQ(session.originalCount, 500);
    EXPECT_EQ(session.finalCount, 499);
    EXPECT_EQ(session.regionsProofed, 2);
    EXPECT_FLOAT_EQ(session.proofreadTime, 5.0f);
    EXPECT_EQ(m_counting.GetTotalCount(), 501 - 1 + 1);
    std::string key = "default::proofSession";
    const ProofSession stored = ReadDBProofSession(m_db, key, ProofSession());
    EXPECT_EQ(stored.finalCount, 499);
    EXPECT_EQ(stored.regionCount, session.regionCount);
    // The whole volume again.
    EXPECT_EQ(m_services->volumeRoi, std::make_pair(glm::vec3(0.0f), glm::vec3(10.0f)));
    EXPECT_FALSE(m_services->roiOption);
    EXPECT_TRUE(m_services->roiTransformReset);
    EXPECT_FALSE(m_proofreader.HasRegions());

    // The results on the panel for the next 30 seconds.
    m_services->lines.clear();
    m_counting.Update(29.0f, nullptr);
    ASSERT_EQ(m_services->lines.size(), 13u);
    EXPECT_EQ(m_services->lines[2], "<c#20a0d0ff>Final Count: 499</c>");
    EXPECT_EQ(m_services->lines[6], "<c#20a0d0ff>2 of 8 Regions Proofed</c>");
    m_services->lines.clear();
    m_counting.Update(2.0f, nullptr);
    m_counting.Update(0.0f, nullptr);
    EXPECT_TRUE(m_services->lines.empty());

    // Resumed: the stride coverage is gone until the regions are built again.
    m_counting.ResumeProofreading();
    EXPECT_EQ(m_proofreader.GetMaxStride(), 2);
    EXPECT_EQ(m_proofreader.GetPercentForStride(3), 100.0f);
    EXPECT_EQ(m_proofreader.GetRegionsProofed(), 2);
    EXPECT_EQ(m_proofreader.GetRegionGrid(), glm::ivec3(2));
    // A committed-point edit forgets the session, here and in the store.
    m_counting.InsertPoint(glm::vec3(1.0f), 2);
    EXPECT_EQ(m_proofreader.GetSession().originalCount, 0);
    EXPECT_EQ(Raw(key), "<absent>");
}

TEST_F(Proofreading, StoppingInDemoModeKeepsTheStoredSession)
{
    for (const glm::vec3& p : Uniform(20, glm::vec3(-1.0f), glm::vec3(1.0f), 10))
        m_counting.InsertPoint(p, 0);
    m_counting.SetupProofreading();
    m_counting.StartProofreading();
    m_proofreader.Update(1.0f, nullptr);
    m_counting.StopProofreading();
    const std::string stored = Raw("default::proofSession");
    ASSERT_NE(stored, "<absent>");
    ConfigManager::SetBoolVariable("demoMode", true);
    m_counting.SetupProofreading();
    m_counting.StartProofreading();
    m_proofreader.Update(4.0f, nullptr);
    m_counting.StopProofreading();
    EXPECT_EQ(Raw("default::proofSession"), stored);
    EXPECT_FLOAT_EQ(m_proofreader.GetSession().proofreadTime, 4.0f);
}

TEST_F(Proofreading, TheSessionRecordIsStoredByteByByte)
{
    ProofSession s;
    s.regionsProofed = 2;
    s.totalRegions = 8;
    s.additions = 3;
    s.deletions = 1;
    s.currentRegion = 5;
    s.stride = 3;
    s.originalCount = 120;
    s.finalCount = 122;
    s.predictedCount = 121.5f;
    s.proofreadTime = 7.25f;
    s.percentProofed = 25.0f;
    s.sampleMean = 15.0f;
    s.sampleStdDev = 1.5f;
    s.marginOfError = 0.75f;
    s.regionSize = {1, 2, 3};
    s.boxMin = {-1, -2, -3};
    s.boxMax = {4, 5, 6};
    s.visitedRegions = {2, 5};
    s.regionOrigins = {{0, 0, 0}, {1, 0, 0}};
    s.regionTime = {{2, 3.5f}, {5, 3.75f}};
    s.regionCount = {{2, 14}, {5, 16}};
    ASSERT_TRUE(WriteDBProofSession(m_db, "default::proofSession", s));
    Bytes expected;
    for (int v : {2, 8, 3, 1, 5, 3, 120, 122})
        expected.Int(v);
    for (float v : {121.5f, 7.25f, 25.0f, 15.0f, 1.5f, 0.75f})
        expected.Float(v);
    expected.Vec3({1, 2, 3}).Vec3({-1, -2, -3}).Vec3({4, 5, 6});
    expected.Int(2).Int(2).Int(5);
    expected.Int(2).Vec3({0, 0, 0}).Vec3({1, 0, 0});
    expected.Int(2).Int(2).Float(3.5f).Int(5).Float(3.75f);
    expected.Int(2).Int(2).Int(14).Int(5).Int(16);
    EXPECT_EQ(Raw("default::proofSession"), expected.Get());

    m_proofreader.InjectDB(m_db);
    EXPECT_EQ(m_proofreader.ResumeSession(), 120);
    EXPECT_EQ(m_proofreader.GetCurrentRegion(), 5);
    EXPECT_EQ(m_proofreader.GetStride(), 3);
    // A damaged record is the empty one.
    ASSERT_TRUE(m_db.PutRaw("default::proofSession", expected.Get().substr(0, 50)));
    VeTest::LogCapture log;
    m_proofreader.InjectDB(m_db);
    EXPECT_EQ(m_proofreader.GetSession().originalCount, 0);
}
