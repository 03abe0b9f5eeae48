#include "virtualdisplay/Wristwatch.h"

#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "materialmanager/MaterialFactory.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/SceneNode.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/gl/EngineScene.h"
#include "virtualdisplay/WristwatchServices.h"

#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class WristwatchTestAccess
{
public:
    static void SetClock(Wristwatch& watch, int hour, int minute)
    {
        watch.m_clock = [hour, minute] { return Wristwatch::LocalTime{hour, minute}; };
    }
    // Which digit each plate shows (-1: none of the ten), after marking every plate with
    // `mark` so that the next update's changes show.
    static std::vector<int> Shown(const Wristwatch& watch)
    {
        std::vector<int> shown;
        for (SceneNode* node : watch.m_digitNodes)
        {
            int digit = -1;
            if (node && !node->m_renderProxies.empty())
            {
                const auto& textures = node->m_renderProxies.front().GetMaterial()->m_textures;
                for (int d = 0; d < 10 && !textures.empty(); ++d)
                    if (textures[0] == watch.m_digits[size_t(d)])
                        digit = d;
            }
            shown.push_back(digit);
        }
        return shown;
    }
    static void MarkAll(Wristwatch& watch, const Qe::TexturePtr& mark)
    {
        for (SceneNode* node : watch.m_digitNodes)
            if (node)
                for (RenderProxy& proxy : node->m_renderProxies)
                    proxy.GetMaterial()->m_textures.assign(1, mark);
    }
};

namespace
{
class WatchServices : public WristwatchServices
{
public:
    Qe::Camera* GetCamera() const override { return camera; }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return factory; }
    Qe::Camera* camera = nullptr;
    Qe::IMaterialFactory* factory = nullptr;
};

class WristwatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(160, 120);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        m_config = std::make_unique<VeTest::ConfigSandbox>();
        m_factory = std::make_unique<MaterialFactory>();
        m_factory->LoadMaterialList();
        m_services.factory = m_factory.get();
        m_services.camera = &m_camera;
        m_mark = Qe::Texture::Create();
        watch = std::make_unique<Wristwatch>(&m_services);
        watch->Init();
    }
    void TearDown() override
    {
        watch.reset();
        m_mark.reset();
        m_factory.reset();
        m_config.reset();
        m_scene.reset();
    }
    // The digits an update at the time newly sets (-1 for those it leaves).
    std::vector<int> SetBy(int hour, int minute)
    {
        WristwatchTestAccess::MarkAll(*watch, m_mark);
        WristwatchTestAccess::SetClock(*watch, hour, minute);
        watch->Update();
        return WristwatchTestAccess::Shown(*watch);
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<VeTest::ConfigSandbox> m_config;
    std::unique_ptr<MaterialFactory> m_factory;
    Qe::Camera m_camera;
    WatchServices m_services;
    Qe::TexturePtr m_mark;
    std::unique_ptr<Wristwatch> watch;
};
} // namespace

TEST_F(WristwatchTest, OnlyChangedDigitsAreSet)
{
    using Digits = std::vector<int>;
    // The first time shown sets every digit, its zeros too.
    EXPECT_EQ(SetBy(9, 5), (Digits{0, 9, 0, 5}));
    EXPECT_EQ(SetBy(9, 59), (Digits{-1, -1, 5, 9}));
    EXPECT_EQ(SetBy(10, 0), (Digits{1, 0, 0, 0}));
    EXPECT_EQ(SetBy(10, 1), (Digits{-1, -1, -1, 1}));
    EXPECT_EQ(SetBy(10, 9), (Digits{-1, -1, -1, 9}));
    EXPECT_EQ(SetBy(10, 10), (Digits{-1, -1, 1, 0}));
    EXPECT_EQ(SetBy(10, 10), (Digits{-1, -1, -1, -1}));
    EXPECT_EQ(SetBy(23, 59), (Digits{2, 3, 5, 9}));
    EXPECT_EQ(SetBy(0, 0), (Digits{0, 0, 0, 0}));
}

TEST_F(WristwatchTest, TheWatchSitsAtTheWristOffsetOfTheController)
{
    struct Case
    {
        int type;
        bool primary;
        glm::vec3 offset;
    };
    for (const Case& c :
         {Case{0, true, {-0.03f, -0.02f, -0.01f}}, Case{0, false, {-0.03f, 0.02f, -0.01f}},
          Case{2, true, {-0.03f, -0.15f, 0.0f}}, Case{2, false, {-0.03f, 0.15f, -0.03f}},
          Case{3, false, {-0.03f, 0.05f, 0.0f}}, Case{1, true, {-0.02f, -0.06f, 0.0f}},
          Case{5, false, {-0.02f, 0.06f, 0.0f}}})
    {
        ConfigManager::SetBoolVariable("isPrimaryWristHand", c.primary);
        watch->SetControllerType(c.type);
        watch->UpdateTransform(glm::mat4(1.0f));
        EXPECT_EQ(glm::vec3(watch->GetTransform()[3]), c.offset) << c.type << " " << c.primary;
    }
    // Turned and moved: the offset goes along the pose's own axes; the turn is kept.
    ConfigManager::SetBoolVariable("isPrimaryWristHand", false);
    watch->SetControllerType(0);
    const glm::mat4 pose = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)),
                                       1.5707964f, glm::vec3(0, 0, 1));
    watch->UpdateTransform(pose);
    const glm::vec3 at(watch->GetTransform()[3]);
    EXPECT_NEAR(at.x, 1.0f - 0.02f, 1e-6f);
    EXPECT_NEAR(at.y, 2.0f - 0.03f, 1e-6f);
    EXPECT_NEAR(at.z, 3.0f - 0.01f, 1e-6f);
    EXPECT_EQ(glm::mat3(watch->GetTransform()), glm::mat3(pose));
}

TEST_F(WristwatchTest, DigitsInAnEyeLookAsStored)
{
    WristwatchTestAccess::SetClock(*watch, 10, 47);
    watch->Update();
    // An eye 6 cm in front of the face, looking at it.
    m_camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    m_camera.SetPosition(glm::vec3(0.0f, 0.0f, 0.06f));
    m_camera.LookAt(glm::vec3(0.0f));
    m_camera.SetPerspective(40.0f, 160.0f / 120.0f);
    m_camera.SetClipPlanes(0.01f, 1.0f);
    m_camera.UpdateProjectionMatrix();
    m_camera.UpdateViewMatrix();
    // A pose that puts the watch at the origin.
    const glm::vec3 offset = Wristwatch::WristOffset(
        watch->GetControllerType(), ConfigManager::GetBoolVariable("isPrimaryWristHand"));
    watch->UpdateTransform(glm::translate(glm::mat4(1.0f), -offset));
    ASSERT_NEAR(glm::length(glm::vec3(watch->GetTransform()[3])), 0.0f, 1e-7f);
    m_scene->Bind();
    m_scene->Clear(0.2f, 0.2f, 0.25f, 1.0f);
    auto& gl = OpenGL::Get();
    gl.Enable(GL_DEPTH_TEST);
    watch->Draw();
    gl.Disable(GL_DEPTH_TEST);
    const std::vector<VeTest::RGBA8> pixels = m_scene->Pixels();
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(160, 120, 1));
    std::memcpy(picture.GetData(), pixels.data(), pixels.size() * 4);

    const std::filesystem::path file =
        std::filesystem::path(VE_PROJECT_DIR) / VE_TEST_SUBDIR / "references/wristwatch_1047.png";
    if (std::getenv("VE_WRITE_REFERENCES"))
    {
        WritePngFile(picture, file.string(), Qe::Location::WorkingDir, false);
        return;
    }
    PNGReader reader;
    reader.OpenFiles({file.string()});
    ASSERT_EQ(reader.GetSize(), glm::ivec3(160, 120, 1));
    const Raster stored = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0).MirrorY();
    size_t off = 0;
    for (size_t i = 0; i < size_t(160 * 120); ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(stored.GetData()[i * 4 + c]) - int(picture.GetData()[i * 4 + c])) > 3)
            {
                ++off;
                break;
            }
    EXPECT_LE(double(off), 0.005 * 160 * 120) << off << " pixels differ";
}
