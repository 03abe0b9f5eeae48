#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/FBO.h"
#include "support/LogCapture.h"
#include "support/gl/VolumeGLScene.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

// A 32-cubed 8-bit volume in 16-cubed blocks streamed and drawn with the maximum-intensity
// render until nothing is missing, compared with a maximum-intensity projection of the
// same voxels on the CPU (nearest voxels, the render's transfer).
//
// Tolerance: every channel within 4/255 on at least 95% of the pixels. The residue is at
// the sphere's silhouette and voxel borders, where the shader's jittered steps and the
// CPU's fine steps meet different voxels.
namespace
{
constexpr int kViewSize = 64;
constexpr int kTolerance = 4;
constexpr double kShare = 0.95;

// A sphere of rising values in a dark volume, and a bright bar along x in its upper front.
uint32_t SphereAndBar(int x, int y, int z, int, int)
{
    const float d = glm::length(glm::vec3(x, y, z) - glm::vec3(15.5f));
    uint32_t v = d < 11.0f ? uint32_t(120 + x * 3) : 10u;
    if (y >= 22 && y < 25 && z >= 24 && z < 27 && x >= 4 && x < 28)
        v = 250;
    return v;
}

// A ramp with a different slope along each axis: a section shows which axes it spans and
// which way they run.
uint32_t Ramp(int x, int y, int z, int, int)
{
    return uint32_t(20 + x + 2 * y + 4 * z);
}

struct Transfer
{
    float brightness, contrast;
    glm::vec2 threshold, window;

    float operator()(uint32_t raw) const
    {
        const float v = float(raw) / 255.0f;
        if (v < threshold.x || v > threshold.y)
            return 0.0f;
        const float t =
            glm::clamp((v - window.x) / std::max(window.y - window.x, 1e-6f), 0.0f, 1.0f);
        return t > 0.0f ? brightness * std::pow(t, contrast) : 0.0f;
    }
};

class DrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        ASSERT_GE(RenderSchemes::GetRenders().size(), 4u);
        m_dvr.Init(100, 100);
        m_dvr.SetFoveated(false);
        m_dvr.SetColorMatrix(glm::mat4(1.0f));
        // The project's schemes copy the catalogue, which exists only now.
        m_schemes = std::make_unique<RenderSchemes>();
        m_schemes->ActivateRender(0, true);
        RenderSchemes::Render* render = m_schemes->GetCurrentRender();
        ASSERT_NE(render, nullptr);
        render->EnableOption("MAXPROJECTION", true, false);
        render->ActivateVariant();
        m_transfer = {render->FindFloatSlider("Brightness")->GetNativeValue(),
                      render->FindFloatSlider("Contrast")->GetNativeValue() *
                          render->FindVec4Slider("Contrast")->GetNativeValue().x,
                      render->FindVec2Slider("Threshold")->GetNativeValue(),
                      render->FindVec2Slider("Window")->GetNativeValue()};

        m_source.size = glm::ivec3(32);
        m_source.dataType = ProjectIO::UINT8;
        m_source.value = m_volume;
        m_project = OctreeTest::Convert(m_dir.Path(), m_source, glm::ivec3(16), 1);
        m_placement = OctreeTest::Placement(glm::vec3(32));
        m_driver.Init(m_project, &m_placement, m_schemes.get(), &m_dvr, nullptr, false);
        m_driver.SetUseHeadClipping(false);
        const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
        m_camera = OctreeTest::CameraAt(centre + glm::vec3(0.3f, 0.4f, 1.4f), centre);
        m_camera.SetPixelsPerRadian(float(kViewSize) / glm::radians(60.0f));
    }

    // Update and draw until three frames in a row miss nothing.
    bool DrawUntilComplete()
    {
        m_driver.SetUseFakeHeadPosition(true);
        m_driver.SetFakeHeadPosition(m_camera.GetPosition());
        int quiet = 0;
        for (int frame = 0; frame < 2000 && quiet < 3; ++frame)
        {
            m_driver.Update();
            quiet = m_driver.GetCountOfMissingBlock() == 0 ? quiet + 1 : 0;
            DrawFrame();
            if (quiet == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return quiet == 3;
    }

    void DrawFrame()
    {
        m_scene.Scene().Bind();
        m_scene.Scene().Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_driver.Draw(m_scene.Scene().Target().GetDepthTexture()->GetId(), false, &m_camera);
    }

    // The brightest voxel along the pixel's ray, through the render's transfer.
    glm::ivec3 Reference(int px, int py, const glm::vec4& cut) const
    {
        const glm::vec2 uv((px + 0.5f) * 2.0f / kViewSize - 1.0f,
                           (py + 0.5f) * 2.0f / kViewSize - 1.0f);
        const glm::mat4 toLocal =
            glm::inverse(m_camera.GetProjectionMatrix() * m_camera.GetViewProjectionMatrix() *
                         m_placement.GetCorrectedTransform());
        const glm::vec4 n = toLocal * glm::vec4(uv, -1.0f, 1.0f),
                        f = toLocal * glm::vec4(uv, 1.0f, 1.0f);
        const glm::vec3 a = glm::vec3(n) / n.w, b = glm::vec3(f) / f.w;
        const glm::vec3 dir = glm::normalize(b - a);
        uint32_t brightest = 0;
        for (float t = 0.0f; t < glm::length(b - a); t += 0.05f)
        {
            const glm::vec3 p = a + dir * t;
            if (glm::any(glm::lessThan(p, glm::vec3(-16))) ||
                glm::any(glm::greaterThanEqual(p, glm::vec3(16))))
                continue;
            if (glm::dot(glm::vec3(cut), p) + cut.w < 0.0f)
                continue;
            const glm::ivec3 v(glm::floor(p + 16.0f));
            brightest = std::max(brightest, m_source.At(v.x, v.y, v.z, 0, 0));
        }
        return glm::ivec3(int(std::lround(std::min(m_transfer(brightest), 1.0f) * 255.0f)));
    }

    // Pixels within the tolerance, and pixels the reference lights.
    std::pair<int, int> Compare(const glm::vec4& cut) const
    {
        const std::vector<VeTest::RGBA8> pixels =
            const_cast<DrawTest*>(this)->m_scene.Scene().Pixels();
        int close = 0, lit = 0;
        for (int y = 0; y < kViewSize; ++y)
            for (int x = 0; x < kViewSize; ++x)
            {
                const glm::ivec3 expected = Reference(x, y, cut);
                const VeTest::RGBA8 got = pixels[size_t(y * kViewSize + x)];
                const int diff =
                    std::max({std::abs(got.r - expected.r), std::abs(got.g - expected.g),
                              std::abs(got.b - expected.b)});
                close += diff <= kTolerance ? 1 : 0;
                lit += expected.r > 40 ? 1 : 0;
            }
        return {close, lit};
    }

    // A 16-bit mask of the block size with `id` where x < 8 (the half of the volume at
    // x < 0 when it spans the volume, all of a block of the lower x half otherwise).
    static Raster HalfMask(uint16_t id, bool wholeBlock)
    {
        Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(16));
        for (int z = 0; z < 16; ++z)
            for (int y = 0; y < 16; ++y)
            {
                uint16_t* line = reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z, true));
                for (int x = 0; x < 16; ++x)
                    line[x] = (wholeBlock || x < 8) ? id : 0;
            }
        return mask;
    }

    // Pixels whose ray meets the local box, and pixels of `rgb` among them and black
    // elsewhere (each channel within the tolerance).
    std::pair<int, int> CompareShape(const BlockBox& box, const glm::ivec3& rgb)
    {
        const std::vector<VeTest::RGBA8> pixels = m_scene.Scene().Pixels();
        const glm::mat4 toLocal =
            glm::inverse(m_camera.GetProjectionMatrix() * m_camera.GetViewProjectionMatrix() *
                         m_placement.GetCorrectedTransform());
        int close = 0, hit = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const glm::vec2 uv((x + 0.5f) * 2.0f / kSize - 1.0f,
                                   (y + 0.5f) * 2.0f / kSize - 1.0f);
                const glm::vec4 n = toLocal * glm::vec4(uv, -1.0f, 1.0f),
                                f = toLocal * glm::vec4(uv, 1.0f, 1.0f);
                const glm::vec3 a = glm::vec3(n) / n.w, b = glm::vec3(f) / f.w;
                bool meets = false;
                for (float t = 0.0f; t < 1.0f && !meets; t += 0.0005f)
                {
                    const glm::vec3 p = glm::mix(a, b, t);
                    meets = glm::all(glm::greaterThanEqual(p, box.min)) &&
                            glm::all(glm::lessThan(p, box.max));
                }
                const glm::ivec3 expected = meets ? rgb : glm::ivec3(0);
                const VeTest::RGBA8 got = pixels[size_t(y * kSize + x)];
                const int diff =
                    std::max({std::abs(got.r - expected.r), std::abs(got.g - expected.g),
                              std::abs(got.b - expected.b)});
                close += diff <= kTolerance ? 1 : 0;
                hit += meets ? 1 : 0;
            }
        return {close, hit};
    }

    uint32_t (*m_volume)(int, int, int, int, int) = SphereAndBar;
    VeTest::VolumeGLScene m_scene{kViewSize, kViewSize};
    VeTest::TempDir m_dir;
    DenseVoxelRenderer m_dvr;
    std::unique_ptr<RenderSchemes> m_schemes;
    Transfer m_transfer{};
    OctreeTest::Source m_source;
    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    OctreeDriver m_driver;
    Qe::Camera m_camera;
};

class PatchTest : public DrawTest
{
public:
    PatchTest() { m_volume = Ramp; }
};
} // namespace

TEST_F(DrawTest, StreamedVolumeMatchesTheCpuProjection)
{
    ASSERT_TRUE(DrawUntilComplete());
    // The view needs every leaf: the drawn blocks are the eight of level 1.
    const auto list = m_driver.GetDrawList();
    ASSERT_EQ(list.size(), 8u);
    for (const DrawBlock& b : list)
        EXPECT_EQ(m_driver.LevelOf(b.block), 1);
    const auto [close, lit] = Compare(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_GE(close, int(kShare * kViewSize * kViewSize));
    EXPECT_GT(lit, kViewSize * kViewSize / 10); // the volume shows
}

// A draw before the root has arrived already tells the driver the view, so the next update
// asks for the blocks that view needs beside the root instead of after it.
TEST_F(DrawTest, TheFirstDrawAsksForTheViewBesideTheRoot)
{
    m_driver.SetUseFakeHeadPosition(true);
    m_driver.SetFakeHeadPosition(m_camera.GetPosition());
    m_driver.Update(); // queues the root's read
    ASSERT_FALSE(m_driver.GetNodeByID(0)->texture.HasData());
    DrawFrame();
    m_driver.Update();
    std::set<int> asked;
    for (const BlockRequest& r : OctreeDriverTestAccess::Requests(m_driver))
        asked.insert(r.block);
    EXPECT_EQ(asked, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(DrawTest, ACutPlaneRemovesItsSide)
{
    const glm::vec4 cut(1.0f, 0.0f, 0.0f, -2.0f); // keeps x >= 2 (voxels right of the centre)
    m_driver.SetCutPlaneObject(cut);
    ASSERT_TRUE(DrawUntilComplete());
    const auto [close, lit] = Compare(cut);
    EXPECT_GE(close, int(kShare * kViewSize * kViewSize));
    EXPECT_GT(lit, kViewSize * kViewSize / 20);
}

TEST_F(DrawTest, NothingIsDrawnForAViewThatIsNotANumberOrWhilePatchesShow)
{
    ASSERT_TRUE(DrawUntilComplete());
    VeTest::LogCapture log;
    Qe::Camera broken = m_camera;
    glm::mat4 projection = broken.GetProjectionMatrix();
    projection[0][0] = std::nanf("");
    broken.SetProjectionMatrix(projection);
    std::swap(broken, m_camera);
    DrawFrame();
    DrawFrame();
    std::swap(broken, m_camera);
    for (const VeTest::RGBA8& p : m_scene.Scene().Pixels())
        ASSERT_EQ(p, (VeTest::RGBA8{0, 0, 0, 255}));
    const auto calls = log.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c)
                            { return c.find("is not drawn") != std::string::npos; }),
              1); // reported once
    m_driver.EnableOrthogonalPatches(true);
    DrawFrame();
    for (const VeTest::RGBA8& p : m_scene.Scene().Pixels())
        ASSERT_EQ(p, (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(DrawTest, ASliceShowsTheSectionThroughItsFrame)
{
    ASSERT_TRUE(DrawUntilComplete());
    // A slab 0.02 room units thick through the volume's centre, facing the viewer, as
    // wide and high as the volume: the image is the sphere's central section.
    const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
    glm::mat4 frame = glm::translate(glm::mat4(1.0f), centre) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.01f));
    Qe::FBO* image = m_driver.RenderSlice(glm::inverse(frame), glm::mat4(1.0f), false);
    ASSERT_NE(image, nullptr);
    int width = 0, height = 0;
    image->GetSize(width, height);
    ASSERT_EQ(width, 512);
    image->BindForRead();
    std::vector<VeTest::RGBA8> pixels(size_t(width * height));
    OpenGL::Get().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto brightness = [&](float x, float y)
    {
        const VeTest::RGBA8 p = pixels[size_t(int((y * 0.5f + 0.5f) * height) * width +
                                              int((x * 0.5f + 0.5f) * width))];
        return std::max({int(p.r), int(p.g), int(p.b)});
    };
    // Inside the section (radius 11 of 16 voxels) against outside it, on four sides.
    for (const glm::vec2& d :
         {glm::vec2(1, 0), glm::vec2(-1, 0), glm::vec2(0, 1), glm::vec2(0, -1)})
    {
        EXPECT_GT(brightness(0.4f * d.x, 0.4f * d.y), brightness(0.9f * d.x, 0.9f * d.y) + 20)
            << d.x << "," << d.y;
    }
    // The sphere's values rise along x: the section is brighter on the right.
    EXPECT_GT(brightness(0.5f, 0.0f), brightness(-0.5f, 0.0f));
}

// Three patches through a point inside a voxel, each 24 voxels wide with a slab of
// +-0.24 voxels (inside that voxel): every pixel of patch k is the voxel at its place on
// the plane of axis k through the slice render's transfer. Tolerance: 2/255 per pixel, at
// voxel centres only (the slice's samples meet the nearest voxel there, whatever the ray
// steps). Then the three planes in the scene, each seen face-on from its side.
TEST_F(PatchTest, EachPatchShowsTheSectionOfItsAxisPlane)
{
    ASSERT_TRUE(DrawUntilComplete());
    DataSliceRenderer slices;
    slices.Init();
    m_driver.RenderOrthogonalPatches(&slices);
    EXPECT_EQ(slices.GetSliceEntryCount(), 0u); // patches not enabled
    m_driver.EnableOrthogonalPatches(true);
    const glm::vec3 c(2.5f, -3.5f, 1.5f);
    const float s = 24.0f;
    m_driver.SetOrthogonalPatches(c, glm::mat4(1.0f), s);
    m_scene.Scene().Bind();
    m_driver.RenderOrthogonalPatches(&slices);
    ASSERT_EQ(slices.GetSliceEntryCount(), 9u);
    GLint drawBinding = 0;
    OpenGL::Get().GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    EXPECT_EQ(GLuint(drawBinding),
              m_scene.Scene().Target().GetFramebuffer()); // the caller's target

    RenderSchemes::Render* render = m_schemes->GetCurrentRender();
    const Transfer slice{1.0f, render->FindFloatSlider("Contrast")->GetNativeValue(),
                         render->FindVec2Slider("Threshold")->GetNativeValue(),
                         render->FindVec2Slider("Window")->GetNativeValue()};
    // Image x runs along u, image y along v; the slab's normal is n.
    struct Axes
    {
        glm::vec3 u, v, n;
    };
    const Axes axes[3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                          {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
                          {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int k = 0; k < 3; ++k)
    {
        Qe::FBO* patch = m_driver.GetPatchTarget(k);
        ASSERT_NE(patch, nullptr);
        patch->BindForRead();
        std::vector<VeTest::RGBA8> image(512 * 512);
        OpenGL::Get().ReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        int checked = 0, close = 0;
        // The patch's edges lie half a voxel off the voxel borders: the 23 voxels wholly
        // inside it along each axis, at their centres.
        for (int j = 1; j < 24; ++j)
            for (int i = 1; i < 24; ++i)
            {
                const float a = float(i) / 12.0f - 1.0f, b = float(j) / 12.0f - 1.0f;
                const glm::vec3 p = c + 0.5f * s * (a * axes[k].u + b * axes[k].v);
                const glm::ivec3 voxel(glm::floor(p + 16.0f));
                const glm::ivec3 e(int(std::lround(
                    std::min(slice(m_source.At(voxel.x, voxel.y, voxel.z, 0, 0)), 1.0f) * 255.0f)));
                const VeTest::RGBA8 got = image[size_t(int((b * 0.5f + 0.5f) * 512) * 512 +
                                                       int((a * 0.5f + 0.5f) * 512))];
                ++checked;
                close += std::max({std::abs(got.r - e.x), std::abs(got.g - e.y),
                                   std::abs(got.b - e.z)}) <= 2
                             ? 1
                             : 0;
            }
        EXPECT_EQ(close, checked) << "patch " << k;
    }

    // Seen face-on from the side its normal points to, a patch's quadrants keep the order
    // of the ramp; the other two patches are edge-on through the middle.
    const glm::mat4 m = m_placement.GetCorrectedTransform();
    auto world = [&m](const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); };
    for (int k = 0; k < 3; ++k)
    {
        Qe::Camera camera = OctreeTest::CameraAt(world(c + 30.0f * axes[k].n), world(c));
        if (k == 0)
        {
            camera.SetUp({0, 0, -1});
            camera.LookAt(world(c));
            camera.UpdateProjectionMatrix();
        }
        m_scene.Scene().Bind();
        m_scene.Scene().Clear(0.0f, 0.0f, 0.0f, 1.0f);
        slices.Render(&camera, nullptr);
        const std::vector<VeTest::RGBA8> pixels = m_scene.Scene().Pixels();
        auto brightnessAt = [&](const glm::vec3& local)
        {
            const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix() *
                                   glm::vec4(world(local), 1.0f);
            const glm::vec2 ndc = glm::vec2(clip) / clip.w;
            const glm::ivec2 px(glm::floor((ndc * 0.5f + 0.5f) * float(kViewSize)));
            if (glm::any(glm::lessThan(px, glm::ivec2(0))) ||
                glm::any(glm::greaterThanEqual(px, glm::ivec2(kViewSize))))
                return -1;
            return int(pixels[size_t(px.y * kViewSize + px.x)].r);
        };
        const glm::vec3 u = 0.25f * s * axes[k].u, v = 0.25f * s * axes[k].v;
        const int low = brightnessAt(c - u - v), high = brightnessAt(c + u + v);
        const int alongU = brightnessAt(c + u - v), alongV = brightnessAt(c - u + v);
        // Ramp slopes: x 1, y 2, z 4 per voxel.
        auto rise = [](const glm::vec3& d) { return d.x + 2.0f * d.y + 4.0f * d.z; };
        EXPECT_GT(low, 0) << "patch " << k;
        EXPECT_EQ(high > low, rise(axes[k].u + axes[k].v) > 0.0f) << "patch " << k;
        EXPECT_EQ(alongU > low, rise(axes[k].u) > 0.0f) << "patch " << k;
        EXPECT_EQ(alongV > low, rise(axes[k].v) > 0.0f) << "patch " << k;
        EXPECT_EQ(brightnessAt(c + 0.7f * s * (axes[k].u + axes[k].v)), 0) << "patch " << k;
    }
}

// Mask blocks of the mask octree hide or show voxels as the renderer's switches say; with
// both kinds hidden only the masks' shapes show. Ignoring the mask octree takes the
// renderer's single mask volume instead: empty, the plain volume is drawn.
TEST_F(DrawTest, MasksChangeWhatIsDrawn)
{
    ASSERT_TRUE(DrawUntilComplete());
    const glm::vec4 keepRight(1.0f, 0.0f, 0.0f, 0.0f), keepAll(0.0f, 0.0f, 0.0f, 1.0f);
    m_dvr.SetMaskPreviewEnabled(true);
    m_dvr.SetShowMaskLayer(false);
    // The leaves of the lower x half are masked with ID 3.
    for (int leaf : {1, 3, 5, 7})
        OctreeDriverTestAccess::SetMaskNode(m_driver, leaf, HalfMask(3, true));
    m_dvr.SetShowMaskedVoxels(false);
    DrawFrame();
    auto [close, lit] = Compare(keepRight);
    EXPECT_GE(close, int(kShare * kSize * kSize)) << "masked voxels hidden";
    EXPECT_GT(lit, kSize * kSize / 20);

    m_dvr.SetShowMaskedVoxels(true);
    m_dvr.SetShowUnmaskedVoxels(false);
    DrawFrame();
    std::tie(close, lit) = Compare(glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_GE(close, int(kShare * kSize * kSize)) << "unmasked voxels hidden";

    // Only the shapes: the masked half solid in the colour of its ID.
    m_dvr.SetShowMaskedVoxels(false);
    m_dvr.SetMaskColor(3, glm::ivec4(255, 0, 0, 255));
    DrawFrame();
    int hit = 0;
    std::tie(close, hit) =
        CompareShape({glm::vec3(-16.0f), glm::vec3(0.0f, 16.0f, 16.0f)}, glm::ivec3(255, 0, 0));
    EXPECT_GE(close, int(kShare * kSize * kSize)) << "mask shapes";
    EXPECT_GT(hit, kSize * kSize / 10);

    // The mask octree ignored: an empty mask volume draws the plain volume, one masking
    // the lower x half hides it.
    m_dvr.SetShowMaskedVoxels(false);
    m_dvr.SetShowUnmaskedVoxels(true);
    m_dvr.UploadMaskVolume(false);
    m_driver.SetIgnoreMaskOctree(true);
    DrawFrame();
    std::tie(close, lit) = Compare(keepAll);
    EXPECT_GE(close, int(kShare * kSize * kSize)) << "mask octree ignored";
    *m_dvr.GetMaskVolume() = HalfMask(3, false);
    m_dvr.UploadMaskVolume(true);
    DrawFrame();
    std::tie(close, lit) = Compare(keepRight);
    EXPECT_GE(close, int(kShare * kSize * kSize)) << "the mask volume in place of the octree";
}

// The full-resolution pass draws an outdated block with its part of the nearest ancestor
// that holds a current mask.
TEST_F(DrawTest, FullResolutionBlocksSampleTheirAncestorsMask)
{
    ASSERT_TRUE(DrawUntilComplete());
    // The root holds a current record (its mask on the GPU); the leaves are outdated.
    OctreeDriverTestAccess::SetMaskNode(m_driver, 0, HalfMask(4, false));
    OctreeDriverTestAccess::SetMaskEntry(m_driver, 0, 36);
    for (int leaf = 1; leaf <= 8; ++leaf)
        OctreeDriverTestAccess::SetMaskEntry(m_driver, leaf, 1); // no record, outdated
    m_dvr.SetShowMaskLayer(false);
    m_dvr.SetShowUnmaskedVoxels(false);
    OctreeDriverTestAccess::ForceHighRes(m_driver, true);
    m_driver.Update(); // chooses the blocks of the fixed level
    DrawFrame();
    OctreeDriverTestAccess::ForceHighRes(m_driver, false);
    const auto [close, lit] = Compare(glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_GE(close, int(kShare * kSize * kSize));
    EXPECT_GT(lit, kSize * kSize / 20);
}
