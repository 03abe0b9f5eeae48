#include "support/MeshSetFakes.h"

#include "support/ClosedMeshes.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/SurfaceMeshes.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace
{
constexpr int kSide = 64;

class MeshSetRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_scene.Valid())
            GTEST_SKIP() << m_scene.Error();
        m_hosted = std::make_unique<VeTest::HostedSet>();
        m_camera = VeTest::FrontCamera();
    }
    void TearDown() override { m_hosted.reset(); }

    // A torus tilted towards the camera, 4 units in front of it, uploaded and loaded.
    std::shared_ptr<SurfaceMesh> LoadTorus(const std::string& name, const glm::vec3& at)
    {
        auto mesh = VeTest::MakeSurfaceMesh(name, VeTest::Torus(1.0f, 0.35f, 48, 24));
        mesh->SetTransform(glm::translate(glm::mat4(1.0f), at) *
                           glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(1, 0, 0)));
        mesh->PushToVideoMemory(false);
        m_hosted->Load(mesh);
        return mesh;
    }
    void Draw(bool highlight = false)
    {
        m_scene.Bind();
        m_scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        auto& gl = OpenGL::Get();
        gl.Enable(GL_DEPTH_TEST);
        m_hosted->set->Update(nullptr, glm::vec3(0.0f), 0.016f);
        m_hosted->set->Render(&m_camera);
        if (highlight)
            m_hosted->set->DrawHighlighted(&m_camera);
    }
    std::vector<uint8_t> Covered()
    {
        std::vector<uint8_t> mask;
        for (const VeTest::RGBA8& p : m_scene.Pixels())
            mask.push_back(p.r > 0 || p.g > 0 || p.b > 0);
        return mask;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::EngineScene m_scene{kSide, kSide};
    std::unique_ptr<VeTest::HostedSet> m_hosted;
    Qe::Camera m_camera;
};
} // namespace

// The silhouette the mesh program draws covers the pixels VTK's renderer covers for the
// same triangles and camera: intersection over union at least 0.97 on 64 x 64 pixels
// (the rest is rasterisation at the rim).
TEST_F(MeshSetRender, TheSilhouetteMatchesVTKsRenderingOfTheSameMesh)
{
    auto torus = LoadTorus("torus", glm::vec3(0.3f, -0.2f, -2.5f));
    Draw();
    const std::vector<uint8_t> ours = Covered();

    VeTest::TempDir folder;
    {
        std::ofstream out(folder.Path() / "mesh.bin", std::ios::binary);
        const int32_t header[2] = {kSide, torus->GetVertexCount()};
        out.write(reinterpret_cast<const char*>(header), 8);
        const glm::mat4 model = m_hosted->set->GetMeshModelMatrix(torus);
        for (int32_t v = 0; v < torus->GetVertexCount(); ++v)
        {
            const glm::vec3 p(model * glm::vec4(torus->GetPosition(v), 1.0f));
            out.write(reinterpret_cast<const char*>(&p[0]), 12);
        }
        const int32_t count = torus->GetIndexCount();
        out.write(reinterpret_cast<const char*>(&count), 4);
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t index = int32_t(torus->GetIndex(i));
            out.write(reinterpret_cast<const char*>(&index), 4);
        }
    }
    const std::string command = "timeout 120 /usr/bin/python3 '" +
                                (VE_TEST_SOURCE_DIR / "vtk_silhouette.py").string() + "' '" +
                                folder.Path().string() + "' 1>&2";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(folder.Path() / "vtk_mask.bin", std::ios::binary);
    const std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    ASSERT_EQ(theirs.size(), ours.size());
    size_t both = 0, either = 0, covered = 0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        both += ours[i] && theirs[i];
        either += ours[i] || theirs[i];
        covered += ours[i];
    }
    ASSERT_GT(covered, 400u);
    const double iou = double(both) / double(either);
    EXPECT_GE(iou, 0.97) << "intersection over union " << iou;
    RecordProperty("silhouette_iou", std::to_string(iou));
}

// A cut plane removes the side it faces away from; a highlighted mesh is drawn over a mesh
// in front of it in the highlight colour; a translucent mesh blends and the pass ends with
// blending off and depth writes on.
TEST_F(MeshSetRender, CutPlanesHighlightsAndTranslucencyDrawAsTheyShould)
{
    auto torus = LoadTorus("torus", glm::vec3(0.0f, 0.0f, -4.0f));
    torus->SetColor(glm::vec3(255.0f));
    Draw();
    const auto count = [this](int x0, int x1)
    {
        int covered = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const VeTest::RGBA8 p = m_scene.Pixel(x, y);
                covered += p.r > 0 || p.g > 0 || p.b > 0;
            }
        return covered;
    };
    const int leftWhole = count(0, kSide / 2), rightWhole = count(kSide / 2, kSide);
    ASSERT_GT(leftWhole, 100);
    ASSERT_GT(rightWhole, 100);

    // Keep x >= 0 of project space: the left half goes.
    m_hosted->set->SetCutPlane(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), 0);
    m_hosted->set->SetCutPlaneCount(1);
    Draw();
    EXPECT_LT(count(0, kSide / 2 - 1), leftWhole / 20);
    EXPECT_GT(count(kSide / 2 + 1, kSide), rightWhole * 9 / 10);
    m_hosted->set->SetCutPlaneCount(0);

    // A sphere in front hides the torus's centre row; highlighted, the torus shows through.
    auto sphere = VeTest::MakeSurfaceMesh("sphere", VeTest::Icosphere(3, 0.6f),
                                          glm::vec3(-1.0f, 0.0f, -2.0f));
    sphere->PushToVideoMemory(false);
    m_hosted->Load(sphere);
    sphere->SetColor(glm::vec3(0.0f, 0.0f, 255.0f));
    torus->SetHighlighted(true);
    Draw(true);
    // The highlight colour (1.0, 0.6, 0.02) where the torus's left arm lies behind the sphere.
    bool found = false;
    for (int x = 0; x < kSide / 2 && !found; ++x)
    {
        const VeTest::RGBA8 p = m_scene.Pixel(x, kSide / 2);
        found = p.r > 240 && p.g > 140 && p.g < 165 && p.b < 15;
    }
    EXPECT_TRUE(found);

    // Translucent: the blue sphere blends with the black background.
    torus->SetHighlighted(false);
    sphere->SetOpacity(0.5f);
    Draw();
    auto& gl = OpenGL::Get();
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    GLboolean depthWrites = GL_FALSE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    const glm::vec4 centre =
        glm::vec4(m_camera.GetProjectionMatrix() * glm::vec4(-1.0f, 0.0f, -2.0f, 1.0f));
    const int sx = int((centre.x / centre.w * 0.5f + 0.5f) * kSide);
    const VeTest::RGBA8 p = m_scene.Pixel(sx, kSide / 2);
    EXPECT_GT(p.b, 40);
    EXPECT_LT(p.b, 200);
}

// A mesh of one colour, untextured, with no cut plane active is drawn by the program that
// passes on only its light's values, and looks as the full program draws it (a plane that
// keeps everything puts it on that one); a mesh with vertex colours keeps the full program
// and its colours.
TEST_F(MeshSetRender, APlainMeshDrawsAsTheFullProgramDrawsIt)
{
    ShaderCache& cache = ShaderCache::Instance();
    const int32_t plain =
        cache.GetProgramWithDefines("PLAIN_MESH", "Mesh.fs", "Mesh.vs", "")->GetProgramId();
    const int32_t full = cache.GetProgram("Mesh.fs", "Mesh.vs")->GetProgramId();
    ASSERT_NE(plain, full);
    auto torus = LoadTorus("torus", glm::vec3(0.0f, 0.0f, -3.0f));
    torus->SetColor(glm::vec3(200.0f, 180.0f, 160.0f));
    const auto drawn = [this](int planes)
    {
        // Keeps x >= -100 of project space: all of the torus.
        m_hosted->set->SetCutPlane(glm::vec4(1.0f, 0.0f, 0.0f, 100.0f), 0);
        m_hosted->set->SetCutPlaneCount(planes);
        Draw();
        m_hosted->set->SetCutPlaneCount(0);
        return std::make_pair(m_scene.Pixels(), Qe::Shader::GetCurrentProgram());
    };
    const auto [plainPixels, plainProgram] = drawn(0);
    const auto [fullPixels, fullProgram] = drawn(1);
    EXPECT_EQ(plainProgram, plain);
    EXPECT_EQ(fullProgram, full);
    ASSERT_EQ(plainPixels.size(), fullPixels.size());
    int covered = 0, worst = 0;
    for (size_t i = 0; i < plainPixels.size(); ++i)
    {
        const VeTest::RGBA8 a = plainPixels[i], b = fullPixels[i];
        covered += a.r > 0;
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
    EXPECT_GT(covered, 400);
    EXPECT_LE(worst, 1) << "largest channel difference";

    // Red vertex colours on a white mesh: the full program, and red.
    std::vector<float> words = VeTest::PackedVertexWords(VeTest::Torus(1.0f, 0.35f, 48, 24));
    std::vector<float> coloured;
    const uint32_t redBytes = 0x0000FFu;
    float redWord = 0.0f;
    std::memcpy(&redWord, &redBytes, 4);
    for (size_t v = 0; v < words.size() / 4; ++v)
    {
        coloured.insert(coloured.end(), words.begin() + std::ptrdiff_t(4 * v),
                        words.begin() + std::ptrdiff_t(4 * v + 4));
        coloured.push_back(redWord);
    }
    torus->SetVertices(coloured, 5);
    torus->SetColorsAndTexture(true, false);
    torus->SetColor(glm::vec3(255.0f));
    torus->PushToVideoMemory(false);
    const auto [colouredPixels, colouredProgram] = drawn(0);
    EXPECT_EQ(colouredProgram, full);
    int red = 0, other = 0;
    for (const VeTest::RGBA8& p : colouredPixels)
        if (p.r > 0 || p.g > 0 || p.b > 0)
            (p.r > 40 && p.g < p.r / 4 && p.b < p.r / 4 ? red : other) += 1;
    EXPECT_GT(red, 400);
    EXPECT_LT(other, red / 20);
}
