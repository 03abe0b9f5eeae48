#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qetexture/TextureManager.h"
#include "support/gl/GLCallCounter.h"
#include "support/gl/VolumeGLScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

// One synthetic 32^3 block drawn through BeginDraw / DrawBlock / EndDraw, compared pixel
// by pixel with a ray march of the same block on the CPU that follows the volume shader
// step by step (same rays, steps, jitter, nearest voxels, transfer and compositing).
//
// Tolerance: every channel within 3/255 on at least 98% of the pixels, and within 48/255
// everywhere. The residue comes from float rounding deciding the last step of a ray or the
// voxel a sample falls in at a voxel border, and from the GPU's fixed-point filtering of
// the colour table.
namespace
{
constexpr int kSize = 64;
constexpr int kBlock = 32;
constexpr int kCloseTolerance = 3;
constexpr int kFarTolerance = 48;
constexpr double kCloseShare = 0.98;

struct DrawCase
{
    const char* name;
    int render = 0;
    std::vector<std::string> options;
    bool twoChannels = false;
    bool palette = false;
    bool cutPlane = false;
    bool twoBlocks = false;
    glm::vec2 threshold{0.05f, 0.95f};
    float opacity = 3.0f;
    float contrast = 1.2f;
    // The share of pixels the block lights at least.
    double litShare = 0.05;
    bool maskSampling = false;
    // Head clipping: the sphere's centre in world coordinates and its radius (0: off).
    glm::vec4 headSphere{0.0f};
    // The frame's passes limited to the first block's rectangle, over a volume target that
    // still holds the previous case's pixels outside it.
    bool frameVolume = false;
};

// The uniforms of the render as the shader receives them.
struct Parameters
{
    float brightness = 1, contrast = 1, opacity = 1, performance = 1;
    glm::vec2 threshold{0, 1}, window{0, 1};
    glm::vec4 channelBrightness{1}, channelContrast{1}, thresholdLow{0}, thresholdHigh{1},
        windowLow{0}, windowHigh{1};
};

Raster MakeBlock(bool twoChannels)
{
    Raster block =
        Raster::ConstructEmpty(twoChannels ? Raster::RG8 : Raster::R8, glm::ivec3(kBlock));
    for (int z = 0; z < kBlock; ++z)
        for (int y = 0; y < kBlock; ++y)
        {
            uint8_t* row = block.GetScanLinePtr(y, z, true);
            for (int x = 0; x < kBlock; ++x)
            {
                const float d = glm::length(glm::vec3(x, y, z) - glm::vec3(15.5f)) / 14.0f;
                const int texture = (x * 7 + y * 13 + z * 3) % 23 - 11;
                const int value = std::clamp(int(255.0f * (1.0f - d)) + texture, 0, 255);
                if (twoChannels)
                {
                    row[x * 2] = uint8_t(value);
                    row[x * 2 + 1] = uint8_t(x * 255 / 31);
                }
                else
                    row[x] = uint8_t(value);
            }
        }
    return block;
}

class Reference
{
public:
    Reference(const DrawCase& c, const Parameters& p, const Raster& block,
              const std::vector<uint8_t>& noise, const Raster& table)
        : m_case(c), m_p(p), m_block(block), m_noise(noise), m_table(table)
    {
    }

    // The composite of one block over what the target held (premultiplied RGBA).
    glm::vec4 March(const glm::vec2& uv, const glm::ivec2& pixel, const glm::mat4& IWVP,
                    const glm::vec3& origin, const glm::vec2& noiseShift, const glm::vec4& previous,
                    const glm::vec4& plane, int planes, const glm::vec4& headSphere) const
    {
        const glm::vec4 farPoint = IWVP * glm::vec4(uv, 1.0f, 1.0f);
        glm::vec3 dir = glm::normalize(glm::vec3(farPoint) / farPoint.w - origin);
        for (int k = 0; k < 3; ++k)
            if (std::abs(dir[k]) < 1e-7f)
                dir[k] = 1e-7f;
        const glm::vec3 map(0.5f);
        const glm::vec3 t0 = (-map - origin) / dir, t1 = (map - origin) / dir;
        const float tStart =
            std::max({std::min(t0.x, t1.x), std::min(t0.y, t1.y), std::min(t0.z, t1.z), 0.0f});
        const float tEnd =
            std::min({std::max(t0.x, t1.x), std::max(t0.y, t1.y), std::max(t0.z, t1.z), 1e30f});
        if (tEnd <= tStart || previous.a >= 0.99f)
            return previous;
        const float h = std::max(m_p.performance, 0.25f);
        const float step = (1.0f / kBlock) * h;
        const glm::ivec2 shift(noiseShift * 64.0f);
        const glm::ivec2 n = (pixel + shift) % 64;
        const float jitter = float(m_noise[size_t(n.y * 64 + n.x) * 4]) / 255.0f;
        glm::vec4 acc = previous, brightest(0.0f);
        for (int k = 0; k < 4096; ++k)
        {
            const float t = tStart + (float(k) + jitter) * step;
            if (t >= tEnd)
                break;
            const glm::vec3 p = origin + dir * t;
            const glm::vec3 tc = p / 1.0f + 0.5f;
            if (planes > 0 && glm::dot(glm::vec3(plane), p) + plane.w < 0.0f)
                continue;
            if (glm::distance(p, glm::vec3(headSphere)) < headSphere.w)
                continue;
            const glm::vec4 s = Classify(tc);
            const float i = s.a;
            const glm::vec3 chroma = i > 0.0f ? glm::vec3(s) / i : glm::vec3(0.0f);
            if (Has("MAXPROJECTION"))
            {
                brightest = glm::max(brightest, s);
                continue;
            }
            const float a = 1.0f - std::exp(-i * m_p.opacity * h);
            if (Has("EMISSION"))
                acc += glm::vec4((1.0f - acc.a) * glm::vec3(s) * m_p.opacity * h, 0.0f);
            else
                acc += glm::vec4((1.0f - acc.a) * chroma * a, 0.0f);
            acc.a += (1.0f - acc.a) * a;
            if (acc.a >= 0.99f)
                break;
        }
        if (Has("MAXPROJECTION"))
            acc = glm::max(acc, brightest);
        return glm::min(acc, glm::vec4(1.0f));
    }

private:
    bool Has(const char* option) const
    {
        return std::find(m_case.options.begin(), m_case.options.end(), option) !=
               m_case.options.end();
    }

    glm::vec4 Voxel(const glm::vec3& tc) const
    {
        const glm::ivec3 v = glm::clamp(glm::ivec3(glm::floor(tc * float(kBlock))), 0, kBlock - 1);
        const uint8_t* row = m_block.GetScanLinePtr(v.y, v.z, true);
        if (m_case.twoChannels)
            return {row[v.x * 2] / 255.0f, row[v.x * 2 + 1] / 255.0f, 0.0f, 0.0f};
        return glm::vec4(row[v.x] / 255.0f);
    }

    static glm::vec2 Transfer(float v, glm::vec2 threshold, glm::vec2 window, float b, float c)
    {
        if (v < threshold.x || v > threshold.y)
            return glm::vec2(0.0f);
        const float t =
            glm::clamp((v - window.x) / std::max(window.y - window.x, 1e-6f), 0.0f, 1.0f);
        return {t > 0.0f ? b * std::pow(t, c) : 0.0f, t};
    }

    // The colour table at x, with the linear filtering of a column of 255 rows.
    glm::vec4 Table(float x) const
    {
        const float row = (1.0f - glm::clamp(x, 0.0f, 1.0f)) * 255.0f - 0.5f;
        const int r0 = std::clamp(int(std::floor(row)), 0, 254);
        const int r1 = std::clamp(int(std::floor(row)) + 1, 0, 254);
        const float f = row - std::floor(row);
        const uint8_t* a = m_table.GetData() + r0 * 4;
        const uint8_t* b = m_table.GetData() + r1 * 4;
        glm::vec4 out;
        for (int k = 0; k < 4; ++k)
            out[k] = (a[k] * (1.0f - f) + b[k] * f) / 255.0f;
        return out;
    }

    glm::vec4 Classify(const glm::vec3& tc) const
    {
        const glm::vec4 v = Voxel(tc);
        if (Has("COLORRGB"))
        {
            const glm::vec4 b = m_p.brightness * m_p.channelBrightness;
            const glm::vec4 c = m_p.contrast * m_p.channelContrast;
            glm::vec4 lowT = glm::max(glm::vec4(m_p.threshold.x), m_p.thresholdLow);
            const glm::vec4 highT = glm::min(glm::vec4(m_p.threshold.y), m_p.thresholdHigh);
            lowT = glm::min(lowT, highT);
            glm::vec4 lowW = glm::max(glm::vec4(m_p.window.x), m_p.windowLow);
            const glm::vec4 highW = glm::min(glm::vec4(m_p.window.y), m_p.windowHigh);
            lowW = glm::min(lowW, highW);
            glm::vec4 i;
            for (int k = 0; k < 4; ++k)
                i[k] = Transfer(v[k], {lowT[k], highT[k]}, {lowW[k], highW[k]}, b[k], c[k]).x;
            // Channel 0 red, channel 1 green.
            return {i.x, i.y, 0.0f, std::max(std::max(i.x, i.y), std::max(i.z, i.w))};
        }
        glm::vec2 it = Transfer(v.x, m_p.threshold, m_p.window, m_p.brightness,
                                m_p.contrast * m_p.channelContrast.x);
        glm::vec3 chroma(1.0f);
        if (Has("COLORMAP"))
            chroma = glm::vec3(Table(it.y));
        if (m_case.render == 2)
        {
            const glm::vec4 entry = Table(it.y);
            chroma = glm::vec3(entry);
            it.x *= entry.a;
        }
        return glm::vec4(chroma * it.x, it.x);
    }

    const DrawCase& m_case;
    const Parameters& m_p;
    const Raster& m_block;
    const std::vector<uint8_t>& m_noise;
    const Raster m_table; // a copy: the caller hands a temporary
};

glm::vec4 Quantised(const glm::vec4& colour)
{
    return glm::round(glm::clamp(colour, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

float StoredUnit(float native)
{
    return std::log((1.0f - native) * std::exp(-4.0f) + native);
}
} // namespace

TEST(DenseVoxelRendererDraw, OneBlockMatchesTheCpuRayMarch)
{
    VeTest::VolumeGLScene scene(kSize, kSize);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    ConfigManager::SetBoolVariable("interpolateVoxels", false);
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    ASSERT_GE(RenderSchemes::GetRenders().size(), 4u);
    auto& gl = OpenGL::Get();

    DenseVoxelRenderer dvr;
    dvr.Init(100, 100);
    EXPECT_EQ(dvr.GetGridIndexCount(), 58806);
    dvr.SetFoveated(false);
    dvr.SetColorMatrix(glm::mat4(1.0f)); // channel k shows in colour k

    Qe::TexturePtr noiseTexture = TextureManager::Instance().GetTexture("noise.pvr", false);
    ASSERT_EQ(noiseTexture->m_width, 64u);
    std::vector<uint8_t> noise(64 * 64 * 4);
    noiseTexture->Bind(0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
    noiseTexture->Unbind();

    const Qe::Camera camera = VeTest::FrontCamera(100.0f);
    const std::vector<DrawCase> cases = {
        {"absorption", 0, {}},
        {"maximum projection", 0, {"MAXPROJECTION"}},
        {"emission", 0, {"EMISSION"}},
        {"value map", 0, {"COLORMAP"}, false, true},
        {"cut plane", 0, {"CUT_PLANE"}, false, false, true},
        {"two channels", 0, {"COLORRGB"}, true},
        {"transfer function render", 2, {}, false, true},
        {"two blocks front to back", 0, {}, false, false, false, true},
        // Rays whose largest value lies below the lower threshold show nothing.
        {.name = "maximum projection, narrow thresholds",
         .options = {"MAXPROJECTION"},
         .threshold = {0.3f, 0.7f},
         .litShare = 0.03},
        // A sphere around the first block's core, seen through thin material (with a linear
        // transfer), and one that holds the start of the rays.
        {.name = "head clipping",
         .options = {},
         .twoBlocks = true,
         .opacity = 0.3f,
         .contrast = 1.0f,
         .headSphere = {0.1f, 0.05f, -1.3f, 0.25f}},
        // The mask loop, with no mask bound: every sample counts as unmasked.
        {.name = "two blocks sampling masks",
         .options = {},
         .twoBlocks = true,
         .maskSampling = true},
        {.name = "maximum projection, head clipping",
         .options = {"MAXPROJECTION"},
         .headSphere = {0.1f, 0.05f, -1.1f, 0.35f}},
        {.name = "absorption in the frame volume's rectangle", .options = {}, .frameVolume = true},
        {.name = "maximum projection in the frame volume's rectangle",
         .options = {"MAXPROJECTION"},
         .frameVolume = true},
    };
    for (const DrawCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSchemes schemes;
        schemes.ActivateRender(c.render, true);
        RenderSchemes::Render* render = schemes.GetCurrentRender();
        for (const std::string& option : c.options)
        {
            render->EnableOption(option, true, false);
            ASSERT_TRUE(render->IsOptionEnabled(option)) << option;
        }
        render->FindFloatSlider("Brightness")->value = std::log(1.5f);
        render->FindFloatSlider("Contrast")->value = std::log(c.contrast);
        if (auto* opacity = render->FindFloatSlider("Opacity"))
            opacity->value = std::log(c.opacity);
        render->FindVec2Slider("Threshold")->value = {StoredUnit(c.threshold.x),
                                                      StoredUnit(c.threshold.y)};
        render->FindVec2Slider("Window")->value = {StoredUnit(0.1f), StoredUnit(0.9f)};
        render->FindVec4Slider("RGBA Window High")->value[1] = StoredUnit(0.6f);
        render->ActivateVariant();

        Parameters p;
        p.brightness = render->FindFloatSlider("Brightness")->GetNativeValue();
        p.contrast = render->FindFloatSlider("Contrast")->GetNativeValue();
        if (auto* opacity = render->FindFloatSlider("Opacity"))
            p.opacity = opacity->GetNativeValue();
        p.performance = render->FindFloatSlider("Performance")->GetNativeValue();
        p.threshold = render->FindVec2Slider("Threshold")->GetNativeValue();
        p.window = render->FindVec2Slider("Window")->GetNativeValue();
        if (auto* rgb = render->FindVec3Slider("Brightness"))
            p.channelBrightness =
                glm::vec4(rgb->GetNativeValue(),
                          render->FindFloatSlider("Brightness  Ch. 4")->GetNativeValue());
        p.channelContrast = render->FindVec4Slider("Contrast")->GetNativeValue();
        p.thresholdLow = render->FindVec4Slider("RGBA Threshold Low")->GetNativeValue();
        p.thresholdHigh = render->FindVec4Slider("RGBA Threshold High")->GetNativeValue();
        p.windowLow = render->FindVec4Slider("RGBA Window Low")->GetNativeValue();
        p.windowHigh = render->FindVec4Slider("RGBA Window High")->GetNativeValue();

        if (c.palette)
        {
            schemes.GetTransferFunction()->SetPoints(
                {{0.0f, {0, 0, 1}}, {0.5f, {0, 1, 0}}, {1.0f, {1, 0, 0}}},
                {{0.0f, 0.2f}, {1.0f, 1.0f}});
            schemes.SetCurrentPalette(std::string(RenderSchemes::k_transferFunctionPaletteID));
        }
        const Raster block = MakeBlock(c.twoChannels);
        VoxelTexture3D voxels;
        voxels.Upload(block);
        const glm::vec4 plane(1.0f, 0.0f, 0.0f, 0.1f);
        const bool headClipping = c.headSphere.w > 0.0f;
        const glm::vec3 head =
            headClipping ? glm::vec3(c.headSphere) : glm::vec3(0.0f, 0.0f, 100.0f);
        ConfigManager::SetFloatVariable("headClippingRadius", c.headSphere.w);
        dvr.ClearCutPlanes();
        if (c.cutPlane)
            dvr.SetCutPlane(0, plane);

        std::vector<glm::mat4> worlds = {glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, -1.3f})};
        if (c.twoBlocks)
            worlds.push_back(glm::translate(glm::mat4(1.0f), {0.35f, 0.1f, -2.1f}));

        scene.Scene().Bind();
        scene.Scene().Clear(0.0f, 0.0f, 0.0f, 1.0f);
        schemes.ApplyCurrentPalette();
        gl.ActiveTexture(GL_TEXTURE4);
        gl.BindTexture(GL_TEXTURE_2D, scene.Scene().Target().GetDepthTexture()->GetId());
        gl.ActiveTexture(GL_TEXTURE0);
        dvr.SetDrawBlendMode(0);
        dvr.SetBlitBlendMode(4);
        dvr.SetBlockTransforms(glm::inverse(worlds[0]), worlds[0]);
        if (c.frameVolume)
            dvr.SetFrameVolume({glm::vec3(-0.5f), glm::vec3(0.5f)});
        dvr.BeginDraw(camera, false, glm::ivec2(0));
        EXPECT_EQ(dvr.GetTargetSize(), glm::ivec2(kSize));
        glm::ivec4 rectangle(0);
        EXPECT_EQ(dvr.GetFrameRectangle(rectangle), c.frameVolume);
        if (c.frameVolume)
        {
            EXPECT_LT(rectangle.z * rectangle.w, kSize * kSize * 3 / 4);
        }
        std::vector<glm::vec2> shifts;
        VeTest::GLCallCounter calls;
        for (size_t b = 0; b < worlds.size(); ++b)
        {
            dvr.SetBlockTransforms(glm::inverse(worlds[b]), worlds[b]);
            dvr.SetBlockExtent(glm::vec3(1.0f));
            schemes.ApplyCurrentRender();
            Qe::Shader* program = render->GetShader();
            ASSERT_TRUE(program && program->IsValid());
            program->Use();
            gl.Uniform1i(program->GetUniform("u_useHeadClipping").location, headClipping ? 1 : 0);
            gl.Uniform1i(program->GetUniform("u_maskSampling").location, c.maskSampling ? 1 : 0);
            voxels.Bind(0);
            dvr.BindVolumeTarget();
            const unsigned seed = 17u + unsigned(b);
            std::srand(seed);
            const float x = float(std::rand() % 1024) / 1024.0f;
            shifts.emplace_back(x, float(std::rand() % 1024) / 1024.0f);
            std::srand(seed);
            dvr.DrawBlock(camera, program, head);
        }
        // Blocks that read their pixel by framebuffer fetch need a barrier only before the
        // first of them; fetching the target's texture or sampling masks, before each.
        const bool fetchesTarget = render->GetShader()->GetUniform("u_texture").location != -1;
        EXPECT_EQ(calls.Count("glTextureBarrier"),
                  fetchesTarget || c.maskSampling ? int(worlds.size()) : 1);
        if (CheckExtension("GL_EXT_shader_framebuffer_fetch"))
        {
            EXPECT_FALSE(fetchesTarget);
        }
        dvr.EndDraw();
        const std::vector<VeTest::RGBA8> pixels = scene.Scene().Pixels();

        Reference reference(c, p, block, noise, schemes.GetTransferFunction()->GetRaster());
        const glm::mat4 view = camera.GetViewProjectionMatrix();
        int close = 0, worst = 0, lit = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const glm::vec2 uv((x + 0.5f) * 2.0f / kSize - 1.0f,
                                   (y + 0.5f) * 2.0f / kSize - 1.0f);
                glm::vec4 acc(0.0f);
                for (size_t b = 0; b < worlds.size(); ++b)
                {
                    const glm::mat4 IW = glm::inverse(worlds[b]);
                    const glm::mat4 IWVP =
                        glm::inverse(camera.GetProjectionMatrix() * view * worlds[b]);
                    const glm::vec3 origin = glm::vec3((IW * camera.GetViewMatrix())[3]);
                    const glm::vec4 headSphere(glm::vec3(IW * glm::vec4(head, 1.0f)),
                                               c.headSphere.w);
                    acc = Quantised(reference.March(uv, {x, y}, IWVP, origin, shifts[b], acc, plane,
                                                    dvr.GetCutPlaneCount(), headSphere));
                }
                const VeTest::RGBA8 got = pixels[size_t(y * kSize + x)];
                const glm::ivec3 expected(glm::round(glm::vec3(acc) * 255.0f));
                const int diff =
                    std::max({std::abs(got.r - expected.r), std::abs(got.g - expected.g),
                              std::abs(got.b - expected.b)});
                close += diff <= kCloseTolerance ? 1 : 0;
                worst = std::max(worst, diff);
                lit += std::max({expected.r, expected.g, expected.b}) > 16 ? 1 : 0;
            }
        EXPECT_GE(close, int(kCloseShare * kSize * kSize)) << "worst " << worst;
        EXPECT_LE(worst, kFarTolerance);
        EXPECT_GT(lit, int(c.litShare * kSize * kSize)); // the block shows
        EXPECT_FALSE(CheckGLErrors(true));
    }
    ConfigManager::SetFloatVariable("headClippingRadius", 1.0f);
}

TEST(DenseVoxelRendererDraw, SliceDrawKeepsTheCallersState)
{
    VeTest::VolumeGLScene scene(32, 32);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    auto& gl = OpenGL::Get();
    DenseVoxelRenderer dvr;
    dvr.Init(10, 10);
    EXPECT_EQ(dvr.GetGridIndexCount(), 9 * 9 * 6);
    scene.Scene().Bind();
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.DepthFunc(GL_LEQUAL);
    const Qe::Camera camera = VeTest::FrontCamera();
    // Foveated with a coefficient other than 1: the target is 512 x 512 whatever is asked.
    dvr.BeginSliceDraw(camera, glm::ivec2(300, 200));
    EXPECT_EQ(dvr.GetTargetSize(), glm::ivec2(512, 512));
    dvr.EndSliceDraw();
    dvr.SetFoveated(false);
    dvr.BeginSliceDraw(camera, glm::ivec2(300, 200));
    EXPECT_EQ(dvr.GetTargetSize(), glm::ivec2(300, 200));
    GLint bound = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), dvr.GetVolumeTarget().GetFramebuffer());
    dvr.EndSliceDraw();
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), scene.Scene().Target().GetFramebuffer());
    GLint viewport[4] = {}, depthFunction = 0;
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    gl.GetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(depthFunction, GL_LEQUAL);
    EXPECT_TRUE(gl.IsEnabled(GL_FRAMEBUFFER_SRGB));
    EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    // With the distortion coefficient 1 the target follows the viewport even when foveated.
    ConfigManager::SetFloatVariable("voxelDistortionCoeff", 1.0f);
    dvr.SetFoveated(true);
    dvr.BeginDraw(camera, false, glm::ivec2(0));
    EXPECT_EQ(dvr.GetTargetSize(), glm::ivec2(32, 32));
    dvr.EndDraw();
    EXPECT_FALSE(CheckGLErrors(true));
}
