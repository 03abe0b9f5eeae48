// The ray caster without a GPU: its ray grid, the intake of the renderer's profiles, the
// detection of the layer along each ray, the analysis of known layers, the units and
// derived quantities, and its life in a mirrored session.
#include "RayCasterTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "foundation/raycaster/RayCasterUnits.h"
#include "foundation/raycaster/detail/LayerVoxels.h"
#include "interactiveobject/ObjectScene.h"
#include "projectfileio/ProjectIO.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <map>

using namespace RayCasterTest;

namespace
{
// A frame of half-width w along x and z and half-depth d along y, centred at the origin.
glm::mat4 Frame(float w, float d)
{
    return glm::scale(glm::mat4(1.0f), glm::vec3(w, d, w));
}

// An empty project whose store holds the median filter size and the unit.
ProjectIO::Project MakeProject(const std::filesystem::path& folder, uint16_t median,
                               const std::string& unit)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "sample", false);
    project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(16), 1, 1);
    project.SetVoxelSize(1.0f, 1.0f, 1.0f);
    project.GetDBAccessor().SetValue<uint16_t>("medianFilterSize", median);
    project.GetDBAccessor().SetValue<std::string>("voxelUnit", unit);
    return project;
}
} // namespace

TEST(RayCaster, RaysPerSideFollowTheFrameWidthInVoxels)
{
    struct Case
    {
        float halfWidth;
        glm::vec3 voxelSize;
        float rays;
    } cases[] = {
        {5.0f, glm::vec3(1.0f), 8.0f},              // 10 voxels wide: round(0.8 x 10)
        {500.0f, glm::vec3(1.0f), 256.0f},          // 1000 voxels: held at 256
        {0.2f, glm::vec3(1.0f), 1.0f},              // narrower than a voxel
        {5.0f, glm::vec3(0.5f, 4.0f, 4.0f), 16.0f}, // across x only: 20 voxels of 0.5
    };
    for (const Case& c : cases)
    {
        RayCaster caster;
        caster.SetFrame(Frame(c.halfWidth, 1.0f));
        caster.SetRaysPerSideFromVoxelSize(c.voxelSize);
        EXPECT_EQ(caster.GetRaysPerSide(), glm::vec2(c.rays)) << c.halfWidth;
    }
    EXPECT_EQ(RayCaster::GetMaxRaysPerSide(), 256.0f);
}

TEST(RayCaster, ProfilesBecomeMeansWithTheLastMeanCarriedIntoEmptySteps)
{
    RayCaster caster;
    // Four rays of four steps: sums and counts; ray 1 has empty steps 2 and 3, ray 3 an
    // empty first step.
    const std::vector<std::vector<float>> sums = {
        {10, 20, 30, 40}, {8, 6, 0, 0}, {0, 0, 0, 0}, {0, 9, 9, 9}};
    const std::vector<std::vector<float>> counts = {
        {2, 2, 2, 2}, {2, 3, 0, 0}, {1, 1, 1, 1}, {0, 3, 3, 3}};
    const std::vector<std::vector<float>> seconds = {{1, 1, 1, 1}, {}, {}, {}};
    caster.ProcessRayProfiles(sums, seconds, counts);
    EXPECT_TRUE(caster.IsProfileValid());
    EXPECT_EQ(caster.GetSamplesPerRay(), 4);
    const auto& p = caster.GetRayProfiles();
    EXPECT_EQ(p[0], (std::vector<float>{5, 10, 15, 20}));
    EXPECT_EQ(p[1], (std::vector<float>{4, 2, 2, 2}));
    EXPECT_EQ(p[3], (std::vector<float>{0, 3, 3, 3}));
    EXPECT_EQ(caster.GetRaySampleCounts()[1], (std::vector<float>{2, 3, 1, 1}));
    EXPECT_EQ(caster.GetRaySampleCounts()[3][0], 0.0f);
    EXPECT_EQ(caster.GetRaySecondValues()[1], (std::vector<float>{0, 0, 0, 0}));
    // The average over all rays: summed intensity over summed samples per step.
    const auto& average = caster.GetAverageProfile();
    EXPECT_FLOAT_EQ(average[0], 18.0f / 5.0f);
    EXPECT_FLOAT_EQ(average[3], 49.0f / 6.0f);
    // Texels at round(s x 255 / 4), divided by the largest.
    const std::vector<glm::vec4> texture = caster.GetProfileTexture();
    EXPECT_FLOAT_EQ(texture[191].x, 1.0f);
    EXPECT_FLOAT_EQ(texture[0].x, average[0] / average[3]);
    EXPECT_EQ(texture[1], glm::vec4(0.0f));
    // A 2 x 2 grid at the centres of its cells.
    const std::vector<glm::vec2> grid = {
        {-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    EXPECT_EQ(caster.GetRayGrid(), grid);

    // A profile of zeros leaves the texture zero; empty results change nothing.
    RayCaster dark;
    dark.ProcessRayProfiles({{0, 0}}, {{0, 0}}, {{1, 1}});
    for (const glm::vec4& texel : dark.GetProfileTexture())
        EXPECT_EQ(texel, glm::vec4(0.0f));
    RayCaster idle;
    idle.ProcessRayProfiles({}, {}, {});
    idle.ProcessRayProfiles({{}}, {{}}, {{}});
    EXPECT_FALSE(idle.IsProfileValid());
}

TEST(RayCaster, AFlatLayerHasOneThicknessAlongTheFramesMinusY)
{
    RayCaster caster;
    caster.SetFrame(Frame(4.0f, 2.0f));
    FeedLayer(
        caster, 5, 32, [](int, int) { return 8; }, [](int, int) { return 23; });
    caster.DetectSurfaces();
    const auto& results = caster.GetRayResults();
    ASSERT_EQ(results.size(), 25u);
    // Entry at the centre of step 8, exit at the centre of step 23: 15 steps of 1/8.
    const float thickness = 15.0f * 4.0f / 32.0f;
    EXPECT_NEAR(caster.GetMeasurement().averageThickness, thickness, 1e-5f);
    const glm::vec3 normal = caster.GetAverageNormal();
    EXPECT_NEAR(normal.y, -1.0f, 1e-6f);
    for (const glm::vec3& r : results)
    {
        EXPECT_FLOAT_EQ(r.x, 1.0f - 2.0f / 32.0f * 8.5f);
        EXPECT_NEAR(r.y, thickness, 1e-5f);
        EXPECT_FLOAT_EQ(r.z, 1.0f);
    }
    EXPECT_FALSE(caster.IsProfileValid() && caster.GetRayResults().empty());
}

TEST(RayCaster, DetectionReferencesAndRaysWithoutMaterial)
{
    // The references come from the threshold steps or the first non-empty step after
    // (before) them; with near = far both come from one step.
    for (const glm::vec2& thresholds : {glm::vec2(0.0f, 1.0f), glm::vec2(0.5f, 0.5f)})
    {
        RayCaster caster;
        caster.SetFrame(Frame(1.0f, 1.0f));
        caster.SetRayThresholds(thresholds);
        FeedLayer(
            caster, 3, 16, [](int j, int) { return 4 + j; }, [](int, int) { return 11; });
        caster.DetectSurfaces();
        const auto& r = caster.GetRayResults();
        ASSERT_EQ(r.size(), 9u);
        EXPECT_FLOAT_EQ(r[0].x, 1.0f - 2.0f / 16.0f * 4.5f) << thresholds.x;
        EXPECT_FLOAT_EQ(r[6].x, 1.0f - 2.0f / 16.0f * 6.5f) << thresholds.x;
    }
    // A cast that meets no material anywhere is not analysed: nothing but zeros.
    RayCaster empty;
    empty.SetFrame(Frame(1.0f, 1.0f));
    FeedLayer(
        empty, 3, 16, [](int, int) { return 1; }, [](int, int) { return 0; });
    empty.DetectSurfaces();
    for (const glm::vec3& r : empty.GetRayResults())
    {
        EXPECT_FLOAT_EQ(r.x, 1.0f + 1.0f / 16.0f);
        EXPECT_FLOAT_EQ(r.y, r.x);
    }
    const RayCasterMeasurement m = empty.GetMeasurement();
    EXPECT_EQ(m.averageThickness, 0.0f);
    EXPECT_EQ(m.porosity, 0.0f);
    EXPECT_EQ(m.layerVoxelCount, 0.0);
}

TEST(RayCaster, TooFewRaysForASurfaceAreLoggedAndMeasureNothing)
{
    VeTest::LogCapture log;
    RayCaster caster;
    caster.SetFrame(Frame(1.0f, 1.0f));
    FeedLayer(
        caster, 1, 16, [](int, int) { return 3; }, [](int, int) { return 9; });
    caster.DetectSurfaces();
    EXPECT_TRUE(log.Contains("make no surface")) << log.Text();
    EXPECT_EQ(caster.GetMeasurement().averageThickness, 0.0f);
    EXPECT_FALSE(std::isnan(caster.GetMeasurement().porosity));
}

TEST(RayCaster, ReframingGivesBackTheUsersGridForEveryMedianSize)
{
    // The renderer widens the grid by h + 1 rays at each side (h = median size / 2); the
    // analysis trims exactly those and expresses the rays in the user's frame.
    for (const uint16_t median : {uint16_t(0), uint16_t(3), uint16_t(22)})
    {
        VeTest::TempDir folder;
        auto services = std::make_shared<RecordingServices>();
        services->project = MakeProject(folder.Path(), median, "mm");
        RayCaster caster(services);
        const int n = 6;
        const int g = n + 2 * (median / 2 + 1);
        const glm::mat4 user = glm::translate(glm::mat4(1.0f), glm::vec3(2, 3, 4)) * Frame(3, 2);
        const float widen = float(g) / float(n);
        caster.SetPendingFrame(true, user);
        caster.SetFrame(user * glm::scale(glm::mat4(1.0f), glm::vec3(widen, 1.0f, widen)));
        FeedLayer(
            caster, g, 32, [](int, int) { return 10; }, [](int, int) { return 20; });
        caster.DetectSurfaces();
        EXPECT_FALSE(caster.HasPendingFrame()) << median;
        EXPECT_EQ(caster.GetFrame(), user);
        const auto& grid = caster.GetRayGrid();
        ASSERT_EQ(grid.size(), size_t(n * n)) << median;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
            {
                const glm::vec2 expected((k + 0.5f) / n * 2 - 1, (j + 0.5f) / n * 2 - 1);
                EXPECT_NEAR(grid[size_t(j * n + k)].x, expected.x, 1e-5f) << median;
                EXPECT_NEAR(grid[size_t(j * n + k)].y, expected.y, 1e-5f) << median;
            }
        EXPECT_EQ(caster.GetRayProfiles().size(), size_t(n * n));
        EXPECT_NEAR(caster.GetMeasurement().averageThickness, 10.0f * 2.0f * 2.0f / 32.0f, 1e-4f);
    }
}

TEST(RayCaster, TheMedianFilterRemovesASpikeInTheInteriorOnly)
{
    VeTest::TempDir folder;
    auto services = std::make_shared<RecordingServices>();
    services->project = MakeProject(folder.Path(), 3, "mm");
    RayCaster caster(services);
    caster.SetFrame(Frame(2.0f, 2.0f));
    // A 6 x 6 flat layer with one deeper ray inside (2, 2) and one at the border (0, 3).
    auto exit = [](int j, int k) { return (j == 2 && k == 2) || (j == 0 && k == 3) ? 28 : 20; };
    FeedLayer(
        caster, 6, 32, [](int, int) { return 10; }, exit);
    caster.DetectSurfaces();
    const auto& r = caster.GetRayResults();
    // Filtered away inside: every interior ray measures the flat layer.
    const float flat = 10.0f * 2.0f * 2.0f / 32.0f;
    EXPECT_NEAR(r[size_t(2 * 6 + 2)].y, flat, 1e-4f);
    // The border ray keeps its depth, so the layer is thicker there.
    EXPECT_GT(r[size_t(0 * 6 + 3)].y, flat + 0.5f);
}

TEST(RayCaster, StoringASiteNeedsAPendingSite)
{
    RayCaster caster;
    caster.SetFrame(Frame(1.0f, 1.0f));
    FeedLayer(
        caster, 3, 16, [](int, int) { return 3; }, [](int, int) { return 9; });
    caster.DetectSurfaces();
    caster.StoreSiteResult();
    EXPECT_TRUE(caster.GetSiteResults().empty());
    EXPECT_EQ(caster.GetSiteCount(), 0);
    caster.SetPendingSite(true);
    caster.StoreSiteResult();
    ASSERT_EQ(caster.GetSiteResults().size(), 1u);
    EXPECT_EQ(caster.GetSiteResults().at(0).frame, Frame(1.0f, 1.0f));
    EXPECT_EQ(caster.GetSiteCount(), 1);
    EXPECT_FALSE(caster.GetPendingSite());
    EXPECT_FALSE(caster.IsProfileValid());
    EXPECT_EQ(caster.GetFrame(), glm::mat4(0.0f));
    EXPECT_EQ(caster.GetChangeFlags(), std::make_pair(true, true));
}

TEST(RayCasterUnits, EverySpellingOfTheMetricUnits)
{
    struct Case
    {
        const char* unit;
        RayCasterUnit parsed;
        double volume, length, area;
    } cases[] = {
        {"nm", RayCasterUnit::Nanometre, 1e-21, 0.001, 1e-18},
        {"\xCE\xBCm", RayCasterUnit::Micrometre, 1e-12, 1, 1e-12},
        {"\xC2\xB5m", RayCasterUnit::Micrometre, 1e-12, 1, 1e-12},
        {"\xB5m", RayCasterUnit::Micrometre, 1e-12, 1, 1e-12},
        {"um", RayCasterUnit::Micrometre, 1e-12, 1, 1e-12},
        {"mm", RayCasterUnit::Millimetre, 0.001, 1000, 1e-6},
        {"cm", RayCasterUnit::Centimetre, 1, 10000, 1e-4},
        {"m", RayCasterUnit::Metre, 1e6, 1e6, 1},
        {"", RayCasterUnit::Unknown, 1, 1, 1},
        {"furlong", RayCasterUnit::Unknown, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        const RayCasterUnit u = ParseRayCasterUnit(c.unit);
        EXPECT_EQ(u, c.parsed) << c.unit;
        EXPECT_EQ(VoxelVolumeFactor(u), c.volume) << c.unit;
        EXPECT_EQ(LengthFactor(u), c.length) << c.unit;
        EXPECT_EQ(AreaFactor(u), c.area) << c.unit;
    }
}

TEST(RayCasterUnits, DerivedQuantitiesAndZeroDivisors)
{
    RayCasterSampleData sample;
    sample.unit = RayCasterUnit::Micrometre;
    sample.voxelVolumeProduct = 1.0;
    sample.unitVoxels = 1000.0;
    sample.totalGray = 5000.0;
    sample.sampleWeight = 2.0;
    // S 400 over C 10 voxels, Q 2500 over A 0.5 m2, 3 um thick, porosity 0.25.
    RayCasterQuantities q = DeriveRayCasterQuantities(sample, 400, 10, 2500, 0.5, 3, 0.25);
    EXPECT_DOUBLE_EQ(q.voxelVolume, 1e-12);
    EXPECT_DOUBLE_EQ(q.layerMass, 2.0 / 5000.0 * 400.0);
    EXPECT_DOUBLE_EQ(q.sampleMass, 2.0);
    EXPECT_DOUBLE_EQ(q.basisWeight, 2.0 / 5000.0 * 5000.0);
    EXPECT_DOUBLE_EQ(q.density, q.layerMass / 1e-11);
    EXPECT_DOUBLE_EQ(q.capacity, 3.0 * 0.25 / q.basisWeight);
    // The ratio a site implies gives the same layer mass when used.
    sample.useDensityRatio = true;
    sample.densityRatio = q.impliedRatio;
    const RayCasterQuantities withRatio =
        DeriveRayCasterQuantities(sample, 400, 10, 2500, 0.5, 3, 0.25);
    EXPECT_NEAR(withRatio.layerMass, q.layerMass, 1e-12);
    // Centimetres: a thickness of 0.01 is 100 micrometres.
    sample.unit = RayCasterUnit::Centimetre;
    EXPECT_DOUBLE_EQ(DeriveRayCasterQuantities(sample, 1, 1, 1, 1, 0.01, 0).thicknessMicro, 100.0);
    // Nothing measured, nothing weighed: zeros, never NaN or infinity.
    const RayCasterQuantities none =
        DeriveRayCasterQuantities(RayCasterSampleData(), 0, 0, 0, 0, 0, 0);
    for (double v : {none.layerMass, none.sampleMass, none.basisWeight, none.density, none.capacity,
                     none.grayPerArea, none.impliedRatio})
        EXPECT_EQ(v, 0.0);
}

TEST(LayerVoxels, TheSampleMeshIsClosedAndEachWallIsBuiltOnce)
{
    // 3 x 3: 8 triangles per surface, 4 per wall.
    std::vector<glm::vec3> entry, exit;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
        {
            entry.emplace_back(k, 1.0f, j);
            exit.emplace_back(k, -1.0f, j);
        }
    std::vector<float> positions;
    std::vector<int32_t> indices;
    LayerVoxels::SampleMesh(3, entry, exit, positions, indices);
    EXPECT_EQ(positions.size(), 3u * 18u);
    EXPECT_EQ(indices.size(), 3u * (8 + 8 + 4 * 4));
    // Every edge of a closed surface is shared by two triangles.
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t < indices.size(); t += 3)
        for (int e = 0; e < 3; ++e)
        {
            const int a = indices[t + size_t(e)], b = indices[t + size_t((e + 1) % 3)];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    for (const auto& [edge, count] : edges)
        EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
    // One ray: no triangles, the walls of its single column and row left empty.
    LayerVoxels::SampleMesh(1, {entry[0]}, {exit[0]}, positions, indices);
    EXPECT_TRUE(indices.empty());
}

class RayCasterSession : public testing::Test
{
protected:
    void SetUp() override
    {
        m_services = std::make_shared<RecordingServices>();
        m_services->scene = &m_scene;
        m_services->multiplayerState = 2;
        m_caster = std::make_unique<RayCaster>(m_services);
    }
    VeTest::ConfigSandbox m_config;
    ObjectScene m_scene;
    std::shared_ptr<RecordingServices> m_services;
    std::unique_ptr<RayCaster> m_caster;
};

TEST_F(RayCasterSession, ASharedFrameIsCastOnceAndStoredWhenSaved)
{
    ConfigManager::SetIntVariable("maxLevel", 4);
    const glm::mat4 frame = Frame(2.0f, 1.0f);
    m_services->sharedTransform = frame;
    int maxLevelDuringCast = -1;
    m_services->deliver = [&]
    {
        maxLevelDuringCast = ConfigManager::GetIntVariable("maxLevel");
        FeedLayer(
            *m_caster, 3, 16, [](int, int) { return 4; }, [](int, int) { return 11; });
        return true;
    };
    m_caster->Update(0.0f);
    EXPECT_EQ(m_services->synchronousCasts, 1);
    EXPECT_EQ(maxLevelDuringCast, 1);
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 4);
    EXPECT_GT(m_caster->GetMeasurement().averageThickness, 0.0f);
    // Saved by the session: stored with the shared frame.
    m_services->sharedSaved = true;
    m_caster->Update(0.0f);
    ASSERT_EQ(m_caster->GetSiteResults().size(), 1u);
    EXPECT_EQ(m_caster->GetSiteResults().at(0).frame, frame);
    EXPECT_EQ(m_caster->GetSites().size(), 1u);
    // In a session a site gets no handle; the same transform again makes no new cast.
    EXPECT_EQ(m_caster->GetSites()[0].marker, nullptr);
    m_caster->Update(0.0f);
    EXPECT_EQ(m_services->synchronousCasts, 1);
    // The identity clears everything.
    m_services->sharedTransform = glm::mat4(1.0f);
    m_caster->Update(0.0f);
    EXPECT_TRUE(m_caster->GetSiteResults().empty());
    EXPECT_TRUE(m_caster->GetSites().empty());
    EXPECT_EQ(m_caster->GetSiteCount(), 0);
}

TEST_F(RayCasterSession, ACastThatNeverArrivesIsGivenUpWithAReason)
{
    VeTest::LogCapture log;
    ConfigManager::SetIntVariable("maxLevel", 3);
    m_services->sharedTransform = Frame(2.0f, 1.0f);
    m_services->deliver = [] { return false; };
    m_caster->Update(0.0f);
    EXPECT_EQ(m_services->synchronousCasts, 1);
    EXPECT_GT(m_services->lastMaxFrames, 0);
    EXPECT_TRUE(log.Contains("delivered no intensities")) << log.Text();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
    EXPECT_FALSE(m_caster->IsProfileValid());
    // Without a current project, or with an attached one, nothing is cast.
    m_services->sharedTransform = Frame(3.0f, 1.0f);
    m_services->hasAttached = true;
    m_caster->Update(0.0f);
    EXPECT_EQ(m_services->synchronousCasts, 1);
}

TEST_F(RayCasterSession, TheDestructorTellsPeersToClearTheirSites)
{
    m_caster.reset();
    ASSERT_FALSE(m_services->publishedTransforms.empty());
    EXPECT_EQ(m_services->publishedTransforms.back(), glm::mat4(1.0f));
}

TEST(RayCasterLaunch, TheCastOnLaunchSpansTheVolumeFromTopToBottom)
{
    VeTest::ConfigSandbox config;
    ConfigManager::SetBoolVariable("rayCastOnLaunch", true);
    auto services = std::make_shared<RecordingServices>();
    services->placement.boxMin = glm::vec3(-4, -3, -2);
    services->placement.boxMax = glm::vec3(4, 3, 2);
    services->hasCurrent = false;
    RayCaster caster(services);
    caster.Update(0.0f);
    EXPECT_EQ(services->casts, 1);
    EXPECT_TRUE(caster.GetPendingSite());
    const glm::mat4 f = caster.GetFrame();
    // Start face on the top (z = 2), end face on the bottom, 3 wide (the smaller half).
    EXPECT_NEAR(glm::vec3(f * glm::vec4(0, 1, 0, 1)).z, 2.0f, 1e-5f);
    EXPECT_NEAR(glm::vec3(f * glm::vec4(0, -1, 0, 1)).z, -2.0f, 1e-5f);
    EXPECT_NEAR(caster.GetFrameExtents().x, 6.0f, 1e-5f);
    caster.Update(0.0f);
    EXPECT_EQ(services->casts, 1);
}
