// Casts through the volume renderer's intensity pass on the software GL, over synthetic
// layers of known thickness and porosity in 8- and 16-bit projects: thickness, porosity
// against NumPy on the same voxels, and the layer's inside against VTK's point-in-mesh
// test; and the bad inputs of a cast, each with its reason.
#include "RayCasterTestSupport.h"

#include "foundation/raycaster/detail/LayerVoxels.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/gl/VolumeGLScene.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <sstream>
#include <sys/wait.h>

using namespace RayCasterTest;

namespace
{
constexpr int kSide = 64;
// The layer's outer voxel planes (solid skins) and the pore fraction between them.
constexpr int kBottom = 18;
constexpr int kTop = 45;
constexpr double kPorosity = 0.3;

uint32_t Hash(int x, int y, int z)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Air, the two skins, and in between solid voxels of varied value and pores.
uint32_t Layer(int x, int y, int z, bool wide)
{
    if (y < kBottom || y > kTop)
        return 0;
    const uint32_t h = Hash(x, y, z);
    const bool skin = y == kBottom || y == kTop;
    if (!skin && double(h % 10000u) < kPorosity * 10000.0)
        return 0;
    return wide ? 1000u + (h >> 8) % 60000u : 40u + (h >> 8) % 200u;
}

std::string RunPython(const std::vector<std::string>& arguments, const std::filesystem::path& log)
{
    std::string command = "timeout 300 /usr/bin/python3 '" + std::string(VE_PROJECT_DIR) +
                          "/tests/foundation/raycaster/layer_reference.py'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    command += " > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return VeTest::ReadText(log);
    return std::string();
}

struct Case
{
    const char* name;
    ProjectIO::DataType type;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class RayCasterCast : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        m_dvr.Init(10, 10);
        m_source.size = glm::ivec3(kSide);
        m_source.dataType = GetParam().type;
        const bool wide = GetParam().type == ProjectIO::UINT16;
        m_source.value = [wide](int x, int y, int z, int, int) { return Layer(x, y, z, wide); };
        m_project =
            OctreeTest::Convert(m_dir.Path() / "project", m_source, glm::ivec3(kSide / 2), 1);
        m_project.GetDBAccessor().SetValue<std::string>("voxelUnit", "\xCE\xBCm");
        m_placement = OctreeTest::Placement(glm::vec3(kSide));
        m_driver.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
        m_placement.GetBoundingBox(m_volume.min, m_volume.max);
        for (int block = 0; block < 9; ++block)
            ASSERT_TRUE(OctreeDriverTestAccess::Upload(
                m_driver, block, m_project.GetBlockSynchronous(0, block, {}, false)));
        m_services = std::make_shared<RecordingServices>();
        m_services->project = m_project;
        m_caster = std::make_unique<RayCaster>(m_services);
        OctreeDriverTestAccess::SetRayCaster(m_driver, m_caster.get());
    }

    // The full-resolution leaves drawn, the pass run, the layer detected and analysed.
    void Cast(const glm::mat4& frame)
    {
        m_caster->SetFrame(frame);
        m_driver.SetGetIntenVsDis(true);
        std::vector<DrawBlock> list;
        for (int leaf = 1; leaf <= 8; ++leaf)
            list.push_back({OctreeDriver::ChildBox(m_volume, leaf - 1, 8), leaf});
        OctreeDriverTestAccess::SetDrawList(m_driver, list);
        OctreeDriverTestAccess::RunStatistics(m_driver, m_volume);
        EXPECT_FALSE(m_driver.GetGetIntenVsDis());
        if (m_caster->IsProfileValid())
            m_caster->DetectSurfaces();
    }

    VeTest::VolumeGLScene m_scene;
    VeTest::TempDir m_dir;
    DenseVoxelRenderer m_dvr;
    OctreeTest::Source m_source;
    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    OctreeDriver m_driver;
    BlockBox m_volume;
    std::shared_ptr<RecordingServices> m_services;
    std::unique_ptr<RayCaster> m_caster;
};
} // namespace

TEST_P(RayCasterCast, ThicknessAndPorosityOfAKnownLayer)
{
    // 40 voxels wide, reaching from above the layer to below it; rays down project -y.
    const glm::mat4 frame = glm::scale(glm::mat4(1.0f), glm::vec3(20.0f, 28.0f, 20.0f));
    Cast(frame);
    const auto& results = m_caster->GetRayResults();
    // 0.8 rays per voxel across 40 voxels, back in the user's frame.
    ASSERT_EQ(results.size(), size_t(32 * 32));
    EXPECT_EQ(m_caster->GetFrame(), frame);
    const RayCasterMeasurement m = m_caster->GetMeasurement();
    // The layer's surfaces pass through the centres of its outer voxel planes.
    EXPECT_NEAR(m.averageThickness, float(kTop - kBottom), 1.0f);
    EXPECT_NEAR(m_caster->GetAverageNormal().y, -1.0f, 1e-3f);
    // The voxels NumPy counts: inside the ray grid's footprint (between the outer rays'
    // centres), in the middle three quarters of the layer below the entry surface.
    double entry = 0.0;
    for (size_t r = 0; r < results.size(); ++r)
        entry += double(frame[1][1]) * double(results[r].x);
    entry /= double(results.size());
    const double half = 20.0 * (1.0 - 1.0 / 32.0);
    const auto index = [](double p) { return p + kSide / 2.0; };
    // Voxel centres c + 0.5 with lo <= c + 0.5 <= hi.
    const auto first = [](double lo) { return int(std::ceil(lo - 0.5)); };
    const auto last = [](double hi) { return int(std::floor(hi - 0.5)) + 1; };
    const int x0 = first(index(-half)), x1 = last(index(half));
    const int y0 = first(index(entry - 0.875 * m.averageThickness));
    const int y1 = last(index(entry - 0.125 * m.averageThickness));
    const bool wide = GetParam().type == ProjectIO::UINT16;
    std::vector<uint8_t> raw;
    for (int z = 0; z < kSide; ++z)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const uint32_t v = Layer(x, y, z, wide);
                raw.push_back(uint8_t(v));
                if (wide)
                    raw.push_back(uint8_t(v >> 8));
            }
    const std::filesystem::path volume = m_dir.Path() / "volume.raw";
    std::ofstream(volume, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    const std::filesystem::path out = m_dir.Path() / "porosity.txt";
    const std::string failed =
        RunPython({"porosity", volume.string(), wide ? "uint16" : "uint8", "64", "64", "64",
                   std::to_string(x0), std::to_string(x1), std::to_string(y0), std::to_string(y1),
                   std::to_string(x0), std::to_string(x1), out.string()},
                  m_dir.Path() / "python.log");
    ASSERT_TRUE(failed.empty()) << failed;
    std::istringstream in(VeTest::ReadText(out));
    double numpyPorosity = 0.0;
    size_t numpyVoxels = 0;
    in >> numpyPorosity >> numpyVoxels;
    EXPECT_NEAR(m.porosity, numpyPorosity, 0.005);
    EXPECT_NEAR(numpyPorosity, kPorosity, 0.02);
    EXPECT_NEAR(m.layerVoxelCount, double(numpyVoxels), 0.02 * double(numpyVoxels));
    // The solid voxels' values count at their type's width (16-bit values above 255).
    EXPECT_GT(m.layerMeanGray, wide ? 1000.0 : 40.0);
    EXPECT_LT(m.layerMeanGray, wide ? 61000.0 : 240.0);
    // 40 x 40 um = 1.6e-9 m2.
    EXPECT_NEAR(m.crossSectionArea, 1.6e-9f, 1e-13f);
}

TEST_P(RayCasterCast, BadFramesAreRefusedWithTheirReasons)
{
    if (GetParam().type != ProjectIO::UINT8)
        GTEST_SKIP() << "the voxel type plays no part";
    VeTest::LogCapture log;
    // A frame beside the volume meets no material.
    Cast(glm::translate(glm::mat4(1.0f), glm::vec3(200.0f, 0.0f, 0.0f)) *
         glm::scale(glm::mat4(1.0f), glm::vec3(10.0f)));
    EXPECT_TRUE(log.Contains("no material")) << log.Text();
    EXPECT_EQ(m_caster->GetMeasurement().averageThickness, 0.0f);
    // No frame at all: the pass is not run.
    log.Clear();
    Cast(glm::mat4(0.0f));
    EXPECT_TRUE(log.Contains("encloses no volume")) << log.Text();
    // A frame in the air above the layer: an empty sample.
    log.Clear();
    Cast(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 25.0f, 0.0f)) *
         glm::scale(glm::mat4(1.0f), glm::vec3(10.0f, 4.0f, 10.0f)));
    EXPECT_TRUE(log.Contains("no material")) << log.Text();
    // A frame reaching past the volume's side counts no outside voxel as a pore.
    log.Clear();
    Cast(glm::translate(glm::mat4(1.0f), glm::vec3(30.0f, 0.0f, 0.0f)) *
         glm::scale(glm::mat4(1.0f), glm::vec3(20.0f, 28.0f, 20.0f)));
    EXPECT_NEAR(m_caster->GetMeasurement().porosity, kPorosity, 0.03);
    // Zero rays delivered: nothing happens but a reason.
    log.Clear();
    m_caster->ProcessRayProfiles({}, {}, {});
    EXPECT_TRUE(log.Contains("no rays")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(VoxelTypes, RayCasterCast,
                         testing::Values(Case{"u8", ProjectIO::UINT8},
                                         Case{"u16", ProjectIO::UINT16}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The inside of a wavy layer's closed mesh, for random points and points on a grid that
// meets its vertices and edges, against VTK's vtkSelectEnclosedPoints.
TEST(LayerVoxelsInside, EqualsVtkOnTheSameMesh)
{
    const int g = 24;
    std::vector<glm::vec3> entry, exit;
    for (int j = 0; j < g; ++j)
        for (int k = 0; k < g; ++k)
        {
            const float x = float(k), z = float(j);
            entry.emplace_back(x, 10.0f + 2.0f * std::sin(0.4f * x) * std::cos(0.3f * z), z);
            exit.emplace_back(x, -8.0f + 1.5f * std::cos(0.5f * x + 0.2f * z), z);
        }
    LayerVoxels::Meshes meshes;
    std::vector<float> positions;
    std::vector<int32_t> indices;
    LayerVoxels::SampleMesh(g, entry, exit, positions, indices);
    const std::vector<float> meshPositions = positions;
    const std::vector<int32_t> meshIndices = indices;
    meshes.sample.Build(positions, indices);
    meshes.normal = glm::vec3(0.0f, -1.0f, 0.0f);
    meshes.thickness = 18.0f;
    meshes.tolerance = 1e-4f;
    std::vector<glm::vec3> points;
    uint32_t seed = 12345u;
    auto next = [&seed]
    { return float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    for (int i = 0; i < 20000; ++i)
        points.emplace_back(-2.0f + 27.0f * next(), -14.0f + 30.0f * next(),
                            -2.0f + 27.0f * next());
    // Under the mesh's vertices and on its edges (not on its walls, which they would
    // touch): half-lines down the layer run through edges and vertices several triangles
    // share.
    for (int j = 1; j + 1 < g; ++j)
        for (int k = 1; k + 1 < g; ++k)
            for (float y : {-5.0f, 0.0f, 5.0f, 14.0f})
                points.emplace_back(float(k) + (k % 3 == 0 ? 0.5f : 0.0f), y, float(j));
    const std::vector<uint8_t> places = LayerVoxels::LocatePoints(meshes, points);

    VeTest::TempDir dir;
    {
        std::ofstream mesh(dir.Path() / "mesh.bin", std::ios::binary);
        const int32_t n = int32_t(meshPositions.size() / 3), t = int32_t(meshIndices.size() / 3);
        mesh.write(reinterpret_cast<const char*>(&n), 4);
        mesh.write(reinterpret_cast<const char*>(meshPositions.data()), std::streamsize(4 * 3 * n));
        mesh.write(reinterpret_cast<const char*>(&t), 4);
        mesh.write(reinterpret_cast<const char*>(meshIndices.data()), std::streamsize(4 * 3 * t));
        std::ofstream query(dir.Path() / "points.bin", std::ios::binary);
        const int32_t m = int32_t(points.size());
        query.write(reinterpret_cast<const char*>(&m), 4);
        query.write(reinterpret_cast<const char*>(points.data()), std::streamsize(12 * m));
    }
    const std::string failed =
        RunPython({"inside", (dir.Path() / "mesh.bin").string(),
                   (dir.Path() / "points.bin").string(), (dir.Path() / "inside.bin").string()},
                  dir.Path() / "python.log");
    ASSERT_TRUE(failed.empty()) << failed;
    const std::vector<uint8_t> vtkInside = VeTest::FileBytes(dir.Path() / "inside.bin");
    ASSERT_EQ(vtkInside.size(), points.size());
    size_t differ = 0, inside = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const bool ours = places[i] >= LayerVoxels::InLayer;
        inside += ours;
        if (ours != (vtkInside[i] != 0) && differ++ < 10)
            ADD_FAILURE() << points[i].x << " " << points[i].y << " " << points[i].z << " ours "
                          << ours << " place " << int(places[i]);
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(inside, points.size() / 5);
}
