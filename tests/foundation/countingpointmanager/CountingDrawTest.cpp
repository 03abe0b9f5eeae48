// Counting points drawn on the software GL through the geometry renderer (held to the
// colours and places the culling rules give), and the mask made from points by the
// "Inject.cs" pass, read back and held to NumPy's voxelisation of the same points.
#include "CountingTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/FileContents.h"
#include "support/PythonFixtures.h"
#include "support/gl/EngineScene.h"

#include <cmath>
#include <cstring>

using namespace CountingTest;

namespace
{
constexpr int kSize = 64;

// What the sRGB target stores for a colour handed to the renderer: the colour itself,
// and a colour drawn at alpha 25 over black as the blend in linear light leaves it.
double StoredChannel(int c)
{
    return double(c);
}
int Faded(int c)
{
    const auto linear = [](double v)
    { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double l = 25.0 / 255.0 * linear(c / 255.0);
    const double encoded = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return int(std::lround(255.0 * encoded));
}

class CountingDraw : public CountingFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        CountingFixture::SetUp();
        ASSERT_EQ(m_target.Init(kSize, kSize, true, false, true, true), 0);
        m_camera = VeTest::FrontCamera();
        m_renderer.LoadShaders();
        // Points of radius 0.2 at a distance of one: discs of 6.4 pixels.
        ConfigManager::SetFloatVariable("radiusMultiplier", 40.0f);
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // Updates the manager into the renderer, draws and reads the target.
    std::vector<VeTest::RGBA8> Draw()
    {
        m_target.Bind();
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, kSize, kSize);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_renderer.Clear(false);
        m_counting.Update(0.016f, &m_renderer);
        m_renderer.DrawStandalone(m_camera);
        m_target.BindForRead();
        return VeTest::ReadPixels(0, 0, kSize, kSize);
    }
    // The pixel under a point of the plane z = -1.
    static const VeTest::RGBA8& At(const std::vector<VeTest::RGBA8>& pixels, const glm::vec2& p)
    {
        const int x = int((p.x + 1.0f) * kSize / 2.0f), y = int((p.y + 1.0f) * kSize / 2.0f);
        return pixels[size_t(y * kSize + x)];
    }
    static void ExpectColour(const VeTest::RGBA8& pixel, const glm::ivec3& colour, const char* what)
    {
        EXPECT_NEAR(pixel.r, StoredChannel(colour.r), 3.0) << what;
        EXPECT_NEAR(pixel.g, StoredChannel(colour.g), 3.0) << what;
        EXPECT_NEAR(pixel.b, StoredChannel(colour.b), 3.0) << what;
    }
    static void ExpectBackground(const VeTest::RGBA8& pixel, const char* what)
    {
        EXPECT_EQ(pixel.r + pixel.g + pixel.b, 0) << what;
    }
    // Lit pixels of the whole picture.
    static int Lit(const std::vector<VeTest::RGBA8>& pixels)
    {
        int lit = 0;
        for (const VeTest::RGBA8& p : pixels)
            lit += (p.r + p.g + p.b) > 0 ? 1 : 0;
        return lit;
    }

    VeTest::EngineScene m_scene{kSize, kSize};
    Qe::FBO m_target;
    Qe::Camera m_camera;
    GeometryRenderer m_renderer{10};
};
} // namespace

TEST_F(CountingDraw, PointsAreDrawnInTheirColoursWhereTheRulesKeepThem)
{
    // Four points on the plane z = -1: kept, outside the region of interest, behind a
    // cut plane, and of a colour that is never drawn (the eraser).
    const glm::vec2 kept(-0.5f, 0.5f), outsideRoi(0.5f, 0.5f), cut(-0.5f, -0.5f),
        eraser(0.5f, -0.5f);
    m_counting.InsertPoint({kept, -1.0f}, 3);
    m_counting.InsertPoint({outsideRoi, -1.0f}, 0);
    m_counting.InsertPoint({cut, -1.0f}, 5);
    m_counting.InsertPoint({eraser, -1.0f}, 7);
    std::vector<VeTest::RGBA8> pixels = Draw();
    ExpectColour(At(pixels, kept), {0, 240, 15}, "green");
    ExpectColour(At(pixels, outsideRoi), {240, 0, 15}, "red");
    ExpectColour(At(pixels, cut), {0, 0, 255}, "blue");
    ExpectBackground(At(pixels, eraser), "the eraser's colour is not drawn");
    const int three = Lit(pixels);
    EXPECT_GT(three, 3 * 60);

    // The region of interest shown (x < 0 only) hides the second point; the cut plane
    // (keeping y > 0) the third once points behind cut planes are hidden.
    m_services->showRoi = true;
    m_services->roiMin = glm::vec3(-1.0f, -1.0f, -2.0f);
    m_services->roiMax = glm::vec3(0.0f, 1.0f, 0.0f);
    m_services->planes = {glm::vec4(0.0f, 1.0f, 0.0f, 0.0f)};
    pixels = Draw();
    ExpectBackground(At(pixels, outsideRoi), "outside the region of interest");
    ExpectColour(At(pixels, cut), {0, 0, 255}, "cut planes are shown by default");
    m_counting.SetShowOutsideCutplanes(false);
    m_counting.SetShowOutsideROI(false);
    pixels = Draw();
    ExpectBackground(At(pixels, cut), "behind the cut plane");
    ExpectColour(At(pixels, kept), {0, 240, 15}, "green");
    EXPECT_NEAR(Lit(pixels), three / 3, 8);
    m_counting.SetShowOutsideROI(true);
    pixels = Draw();
    ExpectColour(At(pixels, outsideRoi), {240, 0, 15}, "shown outside the region on request");

    // Hidden counts draw nothing.
    m_counting.SetShowCount(false);
    EXPECT_EQ(Lit(Draw()), 0);
}

TEST_F(CountingDraw, WhileProofreadingPointsOutsideTheRegionFadeOrGo)
{
    // The project's left half is the box, and with two points its one region.
    m_services->boxA = glm::vec3(-1.0f, -1.0f, -2.0f);
    m_services->boxB = glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec2 in(-0.5f, -0.5f), out(0.5f, 0.5f), tempOut(0.5f, -0.5f), tempIn(-0.5f, 0.5f);
    m_counting.InsertPoint({in, -1.0f}, 4);
    m_counting.InsertPoint({out, -1.0f}, 4);
    m_counting.SetAutoCountColor(1);
    m_counting.SetupProofreading();
    m_counting.StartProofreading();
    ASSERT_EQ(m_proofreader.GetTotalRegions(), 1);
    m_counting.AddTempPoint({tempOut, -1.0f});
    m_counting.AddTempPoint({tempIn, -1.0f});
    ConfigManager::SetBoolVariable("showAllProofPoints", false);
    std::vector<VeTest::RGBA8> pixels = Draw();
    ExpectColour(At(pixels, in), {0, 255, 255}, "inside the region");
    ExpectBackground(At(pixels, out), "outside the region");
    ExpectBackground(At(pixels, tempOut), "a temporary point outside the region");
    ExpectColour(At(pixels, tempIn), {255, 127, 0}, "temporary points in the count's colour");
    // Shown faded, at alpha 25 over black.
    ConfigManager::SetBoolVariable("showAllProofPoints", true);
    pixels = Draw();
    ExpectColour(At(pixels, out), {0, Faded(255), Faded(255)}, "faded outside the region");
    ExpectColour(At(pixels, tempOut), {Faded(255), Faded(127), 0}, "a faded temporary point");
    m_counting.StopProofreading();
    EXPECT_EQ(m_counting.GetTotalCount(), 4);
    // Outside a session temporary points are magenta.
    m_counting.AddTempPoint({tempOut, -1.0f});
    m_counting.SetDrawTempPoints(true);
    ExpectColour(At(Draw(), tempOut), {255, 0, 255}, "magenta");
}

TEST_F(CountingDraw, TheMaskOfPointsIsNumPysVoxelisation)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "mask_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<uint8_t> pointBytes = VeTest::FileBytes(reference.File("points.f32"));
    const std::vector<uint8_t> boxBytes = VeTest::FileBytes(reference.File("box.f32"));
    const std::vector<uint8_t> blockBytes = VeTest::FileBytes(reference.File("block.i32"));
    const std::vector<uint8_t> maskBytes = VeTest::FileBytes(reference.File("mask.u16"));
    ASSERT_EQ(boxBytes.size(), 24u);
    ASSERT_EQ(blockBytes.size(), 12u);
    float corners[6];
    int32_t sizes[3];
    std::memcpy(corners, boxBytes.data(), 24);
    std::memcpy(sizes, blockBytes.data(), 12);
    const glm::vec3 box[2] = {glm::vec3(corners[0], corners[1], corners[2]),
                              glm::vec3(corners[3], corners[4], corners[5])};
    const glm::ivec3 block(sizes[0], sizes[1], sizes[2]);
    std::vector<uint16_t> expected(maskBytes.size() / 2);
    std::memcpy(expected.data(), maskBytes.data(), maskBytes.size());

    std::vector<float> coordinates(pointBytes.size() / 4);
    std::memcpy(coordinates.data(), pointBytes.data(), pointBytes.size());
    std::vector<glm::vec3> points;
    for (size_t i = 0; i + 2 < coordinates.size(); i += 3)
        points.emplace_back(coordinates[i], coordinates[i + 1], coordinates[i + 2]);
    m_counting.SetAutoCountColor(2);
    m_counting.InsertTempPoints(points, {glm::vec3(-1e9f), glm::vec3(1e9f)});
    m_counting.ClearTempPoints(true);
    ASSERT_EQ(m_counting.GetTotalCount(), int(points.size()));

    DenseVoxelRenderer dvr;
    dvr.Init(8, 8);
    dvr.SetMaskVolumeSize(block);
    dvr.UploadMaskVolume(false);
    m_services->dvr = &dvr;
    m_services->blockSize = block;
    m_services->roiMin = box[0];
    m_services->roiMax = box[1];
    m_counting.CreateMaskRasterWithPoints();
    EXPECT_TRUE(dvr.GetIsMaskEditPending());
    const std::vector<uint16_t> mask = dvr.ReadMaskVolume();
    ASSERT_EQ(mask.size(), expected.size());
    int marked = 0, wrong = 0;
    for (size_t i = 0; i < mask.size(); ++i)
    {
        marked += mask[i] != 0;
        if (mask[i] != expected[i] && wrong++ < 5)
            ADD_FAILURE() << "texel " << i << ": " << mask[i] << " instead of " << expected[i];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(marked, 500);

    // No point inside: the mask is replaced by an empty one.
    m_services->roiMin = glm::vec3(100.0f);
    m_services->roiMax = glm::vec3(101.0f);
    m_counting.CreateMaskRasterWithPoints();
    for (uint16_t v : dvr.ReadMaskVolume())
        ASSERT_EQ(v, 0);
    // Without a mask renderer nothing happens but a logged reason.
    m_services->dvr = nullptr;
    m_counting.CreateMaskRasterWithPoints();
}
