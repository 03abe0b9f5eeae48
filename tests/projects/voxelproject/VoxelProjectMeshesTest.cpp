#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "sharedconstants/LabelPalette.h"
#include "support/FinishedProject.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <thread>

// Surface extraction of an opened project on real GL: the project sets the inputs of its
// mask program, the mesh manager reads, classifies and marches the blocks and hands the
// meshes to the project's mesh set.
namespace
{
// A box of voxels [lo, hi) holding `value`.
struct MeshTestBox
{
    glm::ivec3 lo;
    glm::ivec3 hi;
    uint16_t value;

    int Count() const
    {
        const glm::ivec3 d = hi - lo;
        return d.x * d.y * d.z;
    }
};

// A volume of `side`^3 voxels of one channel, 0 outside the boxes, as one root block.
Raster MeshTestVolume(Raster::DataType type, int side, const std::vector<MeshTestBox>& boxes)
{
    Raster r = Raster::ConstructEmpty(type, glm::ivec3(side));
    const bool wide = type == Raster::R16;
    for (const MeshTestBox& b : boxes)
        for (int z = b.lo.z; z < b.hi.z; ++z)
            for (int y = b.lo.y; y < b.hi.y; ++y)
            {
                uint8_t* row = r.GetScanLinePtr(y, z, true);
                for (int x = b.lo.x; x < b.hi.x; ++x)
                {
                    if (wide)
                        std::memcpy(row + 2 * x, &b.value, 2);
                    else
                        row[x] = uint8_t(b.value);
                }
            }
    return r;
}

// A converted project whose single block is `volume` (every channel the same), pyramid
// height 0, voxel size 0.5 x 1 x 2.
std::filesystem::path MakeMeshTestProject(const std::filesystem::path& folder,
                                          ProjectIO::DataType type, int channels,
                                          const Raster& volume)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "meshes", false);
    project.Init(type, ProjectIO::Channels(channels), volume.GetSize(), 1, 0);
    project.SetVoxelSize(0.5f, 1.0f, 2.0f);
    Raster block = volume;
    if (channels > 1)
    {
        block = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::Channels(channels)),
            volume.GetSize());
        const glm::ivec3 size = volume.GetSize();
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    for (int c = 0; c < channels; ++c)
                        block.GetScanLinePtr(y, z, true)[x * channels + c] =
                            volume.GetScanLinePtr(y, z, true)[x];
    }
    EXPECT_TRUE(project.AddBlock(block, 0, 0, MemoryReservation(), false));
    return VeTest::FinishProject(project);
}

// What a closed surface must satisfy, measured on the mesh as handed to the set.
struct MeshTestFigures
{
    bool closed = false;
    double volume = 0.0;
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool normalsOutward = false;
};

MeshTestFigures MeasureMesh(const SurfaceMesh& mesh)
{
    MeshTestFigures f;
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    double signedVolume = 0.0;
    const int triangles = mesh.GetIndexCount() / 3;
    for (int t = 0; t < triangles; ++t)
    {
        uint32_t v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = mesh.GetIndex(3 * t + i);
        for (int i = 0; i < 3; ++i)
            ++edges[std::minmax(v[i], v[(i + 1) % 3])];
        const glm::dvec3 a(mesh.GetPosition(int32_t(v[0]))), b(mesh.GetPosition(int32_t(v[1]))),
            c(mesh.GetPosition(int32_t(v[2])));
        signedVolume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    f.closed = triangles > 0;
    for (const auto& [edge, uses] : edges)
        f.closed = f.closed && uses == 2;
    f.volume = std::abs(signedVolume);
    f.min = mesh.GetBoundingBox().min;
    f.max = mesh.GetBoundingBox().max;
    const glm::vec3 centre = (f.min + f.max) * 0.5f;
    int outward = 0;
    for (int32_t i = 0; i < mesh.GetVertexCount(); ++i)
        outward += glm::dot(mesh.GetNormal(i), mesh.GetPosition(i) - centre) > 0.0f;
    f.normalsOutward = outward > mesh.GetVertexCount() * 9 / 10;
    return f;
}

float MeshTestUniform(Qe::Shader& program, const char* name, int component = 0)
{
    float values[4] = {0, 0, 0, 0};
    OpenGL::Get().GetUniformfv(GLuint(program.GetProgramId()), program.GetUniform(name).location,
                               values);
    return values[component];
}

int MeshTestIntUniform(Qe::Shader& program, const char* name)
{
    GLint value = -1;
    OpenGL::Get().GetUniformiv(GLuint(program.GetProgramId()), program.GetUniform(name).location,
                               &value);
    return value;
}

class VoxelProjectMeshesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        ConfigManager::SetBoolVariable("positiveMask", true);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        ASSERT_GE(RenderSchemes::GetRenders().size(), 4u);
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }

    // Opened like the project viewer does and handed to Core, which owns it.
    VoxelProject& Open(const std::filesystem::path& path)
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, true);
        m_core->SetProject(project);
        return *project;
    }

    // Runs the manager's main-thread steps until the run has ended.
    static bool RunEnds(VoxelProject& project)
    {
        MeshManager* manager = project.GetMeshManager();
        for (int i = 0; i < 20000 && manager->HasPendingTasks(); ++i)
        {
            manager->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !manager->HasPendingTasks();
    }

    // The meshes the set received, by the label their name ends in.
    static std::map<int, std::shared_ptr<SurfaceMesh>> MeshesByLabel(VoxelProject& project)
    {
        std::map<int, std::shared_ptr<SurfaceMesh>> meshes;
        for (const auto& mesh : project.GetMeshSetPtr()->GetMeshList())
        {
            const std::string& name = mesh->GetName();
            EXPECT_EQ(name.rfind("meshes_", 0), 0u) << name;
            const size_t end = name.rfind(".obj");
            const size_t start = name.rfind('_', end);
            EXPECT_NE(end, std::string::npos) << name;
            meshes[std::stoi(name.substr(start + 1, end - start - 1))] = mesh;
        }
        return meshes;
    }

    // Each mesh closed, its volume near its voxels' (one voxel is 0.5 x 1 x 2 = 1 unit),
    // its box on the voxel faces in physical units.
    static void ExpectSurfacesOfBoxes(VoxelProject& project, const std::vector<MeshTestBox>& boxes,
                                      const std::vector<int>& labels)
    {
        std::map<int, std::shared_ptr<SurfaceMesh>> meshes = MeshesByLabel(project);
        ASSERT_EQ(meshes.size(), boxes.size());
        const glm::vec3 voxel(0.5f, 1.0f, 2.0f);
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            ASSERT_EQ(meshes.count(labels[i]), 1u) << labels[i];
            const MeshTestFigures f = MeasureMesh(*meshes[labels[i]]);
            EXPECT_TRUE(f.closed) << labels[i];
            // Edge midpoints cut the box's edges and corners off: a little less than the
            // voxels, never more.
            EXPECT_LT(f.volume, boxes[i].Count() * 1.0) << labels[i];
            EXPECT_GT(f.volume, boxes[i].Count() * 0.8) << labels[i];
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_NEAR(f.min[a], boxes[i].lo[a] * voxel[a], 1e-3) << labels[i];
                EXPECT_NEAR(f.max[a], boxes[i].hi[a] * voxel[a], 1e-3) << labels[i];
            }
            EXPECT_TRUE(f.normalsOutward) << labels[i];
            EXPECT_TRUE(meshes[labels[i]]->IsUnsaved());
        }
    }

    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    std::unique_ptr<Core> m_core;
};
} // namespace

TEST_F(VoxelProjectMeshesTest, EveryVisibleMaskLabelBecomesOneClosedMeshInPhysicalUnits)
{
    constexpr int kSide = 16;
    // Label 7 reaches the volume's upper x face: the zero layer closes it there.
    const std::vector<MeshTestBox> masks = {
        {{2, 2, 2}, {8, 8, 8}, 3}, {{10, 3, 4}, {15, 9, 12}, 5}, {{9, 10, 1}, {16, 15, 6}, 7}};
    // Every voxel shows; the mask alone decides.
    VoxelProject& project = Open(MakeMeshTestProject(
        m_dir.Path(), ProjectIO::UINT8, 1,
        MeshTestVolume(Raster::R8, kSide, {{{0, 0, 0}, {kSide, kSide, kSide}, 200}})));
    OctreeDriver& driver = *project.GetOctree();
    OctreeDriverTestAccess::SetMaskNode(driver, 0, MeshTestVolume(Raster::R16, kSide, masks));
    std::map<uint16_t, float> volumes;
    for (const MeshTestBox& b : masks)
        volumes[b.value] = float(b.Count());
    OctreeDriverTestAccess::SetMaskedVolumes(driver, volumes);
    project.GetDVR().lock()->SetMaskPreviewEnabled(true);

    project.CreateMesh();
    EXPECT_TRUE(project.GetMeshManager()->HasPendingTasks());
    ASSERT_TRUE(RunEnds(project));
    ExpectSurfacesOfBoxes(project, masks, {3, 5, 7});

    // Mask colours where the project has one, else the label palette.
    const std::unordered_map<std::string, glm::vec3> colors =
        project.GetMeshManager()->GetNewMeshColors();
    for (const auto& [label, mesh] : MeshesByLabel(project))
    {
        const uint32_t packed = project.GetMaskColorByID(uint16_t(label));
        const glm::vec3 expected =
            packed ? glm::vec3(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF)
                   : GetLabelColor(label);
        ASSERT_EQ(colors.count(mesh->GetName()), 1u);
        EXPECT_EQ(colors.at(mesh->GetName()), expected) << label;
    }

    // The meshes draw where the project stands: seen from beside its centre, the picture
    // shows them.
    {
        VeTest::EngineScene& scene = m_scene.Scene();
        std::shared_ptr<MeshSet> meshes = project.GetMeshSetPtr();
        const glm::vec3 centre(project.GetTransformation()->GetCorrectedTransform() *
                               glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        Qe::Camera camera;
        camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
        camera.SetPosition(centre + glm::vec3(0.7f, 0.0f, 0.0f));
        camera.LookAt(centre);
        camera.SetPerspective(90.0f, 1.0f);
        camera.SetClipPlanes(0.05f, 10.0f);
        camera.UpdateProjectionMatrix();
        scene.Bind();
        scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        OpenGL::Get().Enable(GL_DEPTH_TEST);
        meshes->Update(nullptr, glm::vec3(0.0f), 0.0f);
        meshes->Render(&camera);
        int covered = 0;
        for (const VeTest::RGBA8& p : scene.Pixels())
            covered += p.r > 8 || p.g > 8 || p.b > 8;
        EXPECT_GT(covered, 32 * 32 / 20);
    }

    // A label listed as visible that the mask does not hold yields nothing.
    VeTest::LogCapture log;
    OctreeDriverTestAccess::SetMaskedVolumes(driver, {{9, 1.0f}});
    project.CreateMesh();
    ASSERT_TRUE(RunEnds(project));
    EXPECT_TRUE(log.Contains("No mesh was found.")) << log.Text();
    EXPECT_EQ(project.GetMeshSetPtr()->GetMeshList().size(), masks.size());
}

TEST_F(VoxelProjectMeshesTest, IntensitiesAreMeshedOnceTheDriverHasListedThem)
{
    struct Case
    {
        ProjectIO::DataType type;
        Raster::DataType raster;
        std::vector<uint16_t> values;
        std::vector<int> names; // what the mesh names end in
    };
    // 8-bit values are compared on the 16-bit scale of the mask pass: 3 becomes 768.
    const Case cases[] = {{ProjectIO::UINT16, Raster::R16, {1000, 2000}, {1000, 2000}},
                          {ProjectIO::UINT8, Raster::R8, {3, 9}, {768, 2304}}};
    ConfigManager::SetBoolVariable("positiveMask", false);
    for (const Case& c : cases)
    {
        VeTest::TempDir folder;
        const std::vector<MeshTestBox> boxes = {{{1, 1, 1}, {6, 7, 8}, c.values[0]},
                                                {{8, 2, 3}, {14, 12, 10}, c.values[1]}};
        VoxelProject& project = Open(
            MakeMeshTestProject(folder.Path(), c.type, 1, MeshTestVolume(c.raster, 16, boxes)));
        project.GetMeshManager()->SetSegmentation(true);
        OctreeDriver& driver = *project.GetOctree();

        // The first call only asks the driver for the list.
        project.CreateMeshByIntensity();
        EXPECT_TRUE(driver.GetCreateHistogram());
        EXPECT_EQ(driver.GetHistogramMode(), 3);
        EXPECT_FALSE(project.GetMeshManager()->HasPendingTasks());

        // The driver's pass lists the values and calls back.
        OctreeDriverTestAccess::SetIntensityList(driver, c.values);
        project.GetMeshManager()->SetIntensityMeshRequested(true);
        project.CreateMeshByIntensity();
        EXPECT_FALSE(driver.GetIsIntensityListReady());
        EXPECT_FALSE(project.GetMeshManager()->GetIntensityMeshRequested());
        ASSERT_TRUE(RunEnds(project));
        ExpectSurfacesOfBoxes(project, boxes, c.names);
    }
}

TEST_F(VoxelProjectMeshesTest, BlocksOfADeeperLevelWeldIntoOneClosedSurface)
{
    // 16^3 voxels as eight blocks of 8^3 under a root; the box crosses every seam, the
    // second one lies wholly in the +x+y+z block and reaches the volume's upper faces.
    const std::vector<MeshTestBox> boxes = {{{3, 4, 5}, {13, 12, 11}, 1000},
                                            {{12, 13, 14}, {16, 16, 16}, 2000}};
    const Raster volume = MeshTestVolume(Raster::R16, 16, boxes);
    ProjectIO::Project file = ProjectIO::CreateProject(m_dir.Path(), "meshes", false);
    file.Init(ProjectIO::UINT16, ProjectIO::Channels(1), glm::ivec3(8), 1, 1);
    file.SetVoxelSize(0.5f, 1.0f, 2.0f);
    EXPECT_TRUE(file.AddBlock(volume.DownSample2X(), 0, 0, MemoryReservation(), false));
    for (int child = 0; child < 8; ++child)
    {
        const glm::ivec3 at(child & 1 ? 8 : 0, child & 2 ? 8 : 0, child & 4 ? 8 : 0);
        EXPECT_TRUE(file.AddBlock(volume.Crop(at, glm::ivec3(8)), 0, child + 1, MemoryReservation(),
                                  false));
    }
    file.Wait();
    file.FinilizeConversion();
    const std::filesystem::path path = file.GetPathToVegFile();
    file.Close();

    ConfigManager::SetBoolVariable("positiveMask", false);
    VoxelProject& project = Open(path);
    MeshManager& manager = *project.GetMeshManager();
    manager.SetSegmentation(true);
    manager.SetLevel(5); // above the pyramid: the finest level
    OctreeDriverTestAccess::SetIntensityList(*project.GetOctree(), {1000, 2000});
    project.CreateMeshByIntensity();
    EXPECT_EQ(manager.GetLevel(), 1);
    ASSERT_TRUE(RunEnds(project));
    ExpectSurfacesOfBoxes(project, boxes, {1000, 2000});
}

TEST_F(VoxelProjectMeshesTest, WithoutMasksTheShownVoxelsSplitIntoTheirConnectedPieces)
{
    // Two bright blobs on a black background; the render's threshold leaves black out.
    const std::vector<MeshTestBox> blobs = {{{1, 2, 3}, {7, 8, 9}, 200},
                                            {{9, 9, 2}, {15, 14, 8}, 200}};
    VoxelProject& project = Open(MakeMeshTestProject(m_dir.Path(), ProjectIO::UINT8, 1,
                                                     MeshTestVolume(Raster::R8, 16, blobs)));
    ConfigManager::SetBoolVariable("positiveMask", false);
    ConfigManager::SetBoolVariable("mcConnectedComponents", true);
    project.CreateMesh();
    ASSERT_TRUE(RunEnds(project));

    std::map<int, std::shared_ptr<SurfaceMesh>> pieces = MeshesByLabel(project);
    ASSERT_EQ(pieces.size(), 2u);
    const std::unordered_map<std::string, glm::vec3> colors =
        project.GetMeshManager()->GetNewMeshColors();
    std::vector<bool> matched(blobs.size(), false);
    for (const auto& [index, mesh] : pieces)
    {
        EXPECT_EQ(colors.at(mesh->GetName()), GetLabelColor(index));
        const MeshTestFigures f = MeasureMesh(*mesh);
        EXPECT_TRUE(f.closed) << index;
        // Each piece is one of the blobs, found by its box.
        for (size_t b = 0; b < blobs.size(); ++b)
            if (std::abs(f.min.x - blobs[b].lo.x * 0.5f) < 1e-3f &&
                std::abs(f.max.z - blobs[b].hi.z * 2.0f) < 1e-3f)
            {
                matched[b] = true;
                EXPECT_LT(f.volume, blobs[b].Count()) << index;
                EXPECT_GT(f.volume, blobs[b].Count() * 0.8) << index;
            }
    }
    EXPECT_EQ(matched, std::vector<bool>(blobs.size(), true));
    ConfigManager::SetBoolVariable("mcConnectedComponents", false);
}

TEST_F(VoxelProjectMeshesTest, AProjectThatIsNotCurrentOrStillBusyStartsNothing)
{
    VoxelProject& project =
        Open(MakeMeshTestProject(m_dir.Path(), ProjectIO::UINT8, 1,
                                 MeshTestVolume(Raster::R8, 8, {{{1, 1, 1}, {4, 4, 4}, 9}})));
    OctreeDriver& driver = *project.GetOctree();
    OctreeDriverTestAccess::SetMaskedVolumes(driver, {{1, 27.0f}});
    MeshManager& manager = *project.GetMeshManager();

    project.SetIsCurrent(false);
    {
        VeTest::LogCapture log;
        project.CreateMesh();
        project.CreateMeshByIntensity();
        EXPECT_EQ(log.Text(), "");
        EXPECT_FALSE(manager.HasPendingTasks());
        EXPECT_FALSE(driver.GetCreateHistogram());
    }

    project.SetIsCurrent(true);
    manager.ChangePendingTaskCount(1);
    {
        VeTest::LogCapture log;
        project.CreateMesh();
        EXPECT_TRUE(log.Contains("[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]"))
            << log.Text();
        log.Clear();
        project.CreateMeshByIntensity();
        EXPECT_TRUE(log.Contains("Waiting on previous tasks.")) << log.Text();
        EXPECT_FALSE(driver.GetCreateHistogram());
    }
    manager.ChangePendingTaskCount(-1);
    EXPECT_TRUE(project.GetMeshSetPtr()->GetMeshList().empty());
}

TEST_F(VoxelProjectMeshesTest, TheMaskProgramGetsTheRenderThresholdsAndWithTheValueMapItsSliders)
{
    // Four channels; no visible mask: the program is set up, no extraction starts.
    VoxelProject& project =
        Open(MakeMeshTestProject(m_dir.Path(), ProjectIO::UINT8, 4,
                                 MeshTestVolume(Raster::R8, 8, {{{1, 1, 1}, {4, 4, 4}, 9}})));
    Qe::Shader& program = *project.GetDVR().lock()->GetMaskProgram();
    RenderSchemes::Render& render = *project.GetRenderSchemes()->GetCurrentRender();
    MeshManager& manager = *project.GetMeshManager();
    auto& gl = OpenGL::Get();

    // Earlier values the value-map step would overwrite.
    program.Use();
    gl.Uniform1f(program.GetUniform("u_contrast").location, 7.5f);
    gl.Uniform1f(program.GetUniform("u_intensity").location, 6.5f);
    gl.Uniform2f(program.GetUniform("u_threshold").location, 0.25f, 0.75f);
    gl.Uniform2f(program.GetUniform("u_window").location, 0.125f, 0.5f);
    gl.Uniform1i(program.GetUniform("u_useColorMap").location, 1);
    gl.Uniform1i(program.GetUniform("u_cullPaint").location, 1);

    render.EnableOption("COLORMAP", false, true);
    manager.SetChannel(2);
    project.CreateMesh();
    const glm::vec2 native =
        glm::clamp(render.GetNativeThreshold(2, true), glm::vec2(0.0f), glm::vec2(1.0f));
    EXPECT_EQ(MeshTestUniform(program, "u_nativeThreshold", 0), native.x);
    EXPECT_EQ(MeshTestUniform(program, "u_nativeThreshold", 1), native.y);
    EXPECT_EQ(MeshTestIntUniform(program, "u_useColorMap"), 0);
    EXPECT_EQ(MeshTestIntUniform(program, "u_cullPaint"), 0);
    EXPECT_EQ(MeshTestUniform(program, "u_contrast"), 7.5f);
    EXPECT_EQ(MeshTestUniform(program, "u_intensity"), 6.5f);
    EXPECT_EQ(MeshTestUniform(program, "u_threshold", 1), 0.75f);
    EXPECT_EQ(MeshTestUniform(program, "u_window", 0), 0.125f);

    // Channel 3 takes the float "Brightness  Ch. 4", the others the vec3 "Brightness".
    render.EnableOption("COLORMAP", true, true);
    ASSERT_TRUE(render.IsOptionEnabled("COLORMAP"));
    RenderSchemes::Render::FloatSlider& brightness = *render.FindFloatSlider("Brightness");
    RenderSchemes::Render::FloatSlider& fourth = *render.FindFloatSlider("Brightness  Ch. 4");
    RenderSchemes::Render::Vec3Slider& rgb = *render.FindVec3Slider("Brightness");
    brightness.value = std::log(1.5f);
    fourth.value = std::log(2.0f);
    rgb.value = glm::vec3(std::log(3.0f), std::log(5.0f), std::log(7.0f));
    for (int channel : {3, 1})
    {
        manager.SetChannel(channel);
        project.CreateMesh();
        const float factor = channel == 3 ? fourth.GetNativeValue() : rgb.GetNativeValue()[channel];
        EXPECT_FLOAT_EQ(MeshTestUniform(program, "u_intensity"),
                        brightness.GetNativeValue() * factor)
            << channel;
        EXPECT_EQ(MeshTestIntUniform(program, "u_useColorMap"), 1);
    }

    // A channel's low threshold above the render's high end collapses the range onto it.
    RenderSchemes::Render::Vec2Slider& threshold = *render.FindVec2Slider("Threshold");
    RenderSchemes::Render::Vec4Slider& low = *render.FindVec4Slider("RGBA Threshold Low");
    RenderSchemes::Render::Vec4Slider& high = *render.FindVec4Slider("RGBA Threshold High");
    threshold.value = glm::vec2(threshold.min.x, threshold.min.y);
    low.value[1] = low.max[1];
    const float top = std::min(threshold.GetNativeValue().y, high.GetNativeValue()[1]);
    ASSERT_GE(low.GetNativeValue()[1], top);
    project.CreateMesh();
    EXPECT_EQ(MeshTestUniform(program, "u_threshold", 0), top);
    EXPECT_EQ(MeshTestUniform(program, "u_threshold", 1), top);
    EXPECT_FALSE(manager.HasPendingTasks());
}

TEST_F(VoxelProjectMeshesTest, TheGrayValueEstimateScalesTheRootBlockToTheFinestLevelOnce)
{
    // A 16-bit project of pyramid height 2 whose root block is 2 x 2 x 2 voxels of 1.
    const auto make = [](const std::filesystem::path& folder, uint64_t stored)
    {
        ProjectIO::Project project = ProjectIO::CreateProject(folder, "gray", false);
        project.Init(ProjectIO::UINT16, ProjectIO::Channels(1), glm::ivec3(2), 1, 2);
        Raster root = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2));
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 2; ++y)
            {
                const uint16_t ones[2] = {1, 1};
                std::memcpy(root.GetScanLinePtr(y, z, true), ones, 4);
            }
        EXPECT_TRUE(project.AddBlock(root, 0, 0, MemoryReservation(), false));
        return VeTest::FinishProject(project,
                                     [stored](ProjectIO::Project& finished)
                                     {
                                         if (stored != 0)
                                             finished.GetDBAccessor().SetNamedValue<uint64_t>(
                                                 "estimatedGrayLevelCh1", stored);
                                     });
    };
    for (const uint64_t stored : {uint64_t(0), uint64_t(5)})
    {
        VeTest::TempDir folder;
        VoxelProject& project = Open(make(folder.Path(), stored));
        ProjectIO::Project file = project.GetProjectFile();
        EXPECT_EQ(file.GetTotalGrayLevelEstimate(0), stored != 0 ? stored : 8u * 64u);
        for (int channel = 1; channel < 4; ++channel)
            EXPECT_EQ(file.GetTotalGrayLevelEstimate(channel), 0u) << channel;
    }
}
