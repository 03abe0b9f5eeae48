// The controller models of the tool scene, loaded for each headset type and drawn on the
// software rasteriser.
#include "ToolchainFakes.h"
#include "capture/saveimage/SaveImage.h"
#include "materialmanager/MaterialFactory.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/gl/EngineScene.h"
#include "toolchain/Tool.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/toolfactory/ToolFactory.h"

#include <cstdlib>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
constexpr int kSide = 96;

// A camera 0.3 in front of the controller, looking along its pointing axis back at it.
Qe::Camera ControllerCamera()
{
    Qe::Camera camera;
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPosition(glm::vec3(0.09f, 0.1f, -0.17f));
    camera.LookAt(glm::vec3(0.0f, 0.0f, 0.03f));
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.01f, 10.0f);
    camera.UpdateProjectionMatrix();
    return camera;
}

int LitPixels(const std::vector<VeTest::RGBA8>& pixels)
{
    int lit = 0;
    for (const VeTest::RGBA8& p : pixels)
        lit += (p.r + p.g + p.b) > 30 ? 1 : 0;
    return lit;
}

// Written for a person to look at when VE_TOOLCHAIN_PICTURES names a folder.
void KeepPicture(const std::vector<VeTest::RGBA8>& pixels, const std::string& name)
{
    const char* folder = std::getenv("VE_TOOLCHAIN_PICTURES");
    if (!folder)
        return;
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(kSide, kSide, 1));
    for (int y = 0; y < kSide; ++y)
    {
        uint8_t* row = picture.GetScanLinePtr(kSide - 1 - y, 0, true);
        for (int x = 0; x < kSide; ++x)
        {
            const VeTest::RGBA8& p = pixels[size_t(y * kSide + x)];
            row[3 * x] = p.r;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.b;
        }
    }
    const std::vector<uint8_t> png = Raster2PNG(picture);
    std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}
} // namespace

TEST(ControllerModel, EachHeadsetTypeDrawsItsOwnModelForEachHand)
{
    VeTest::EngineScene scene(kSide, kSide);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    static const bool registered = []
    {
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        return true;
    }();
    (void)registered;
    MaterialFactory materials;
    materials.LoadMaterialList();
    VeTest::FakeToolchainHost host;
    host.materialFactory = &materials;
    ToolFactory factory(&host);
    factory.ReadToolsFromText(VeTest::ShippedToolDocument(), "Toolchain.xml", {});
    struct Case
    {
        int32_t type;
        bool primary;
        const char* name;
        const char* plane;
    };
    const Case cases[] = {
        {Qe::VR::HtcHeadset, true, "vive", "Plane001"},
        {Qe::VR::OculusHeadset, false, "oculusLeft", "Plane001"},
        {Qe::VR::OculusHeadset, true, "oculusRight", "Plane001"},
        {Qe::VR::WindowsMixedRealityHeadset, false, "windowsLeft", "Plane001"},
        {Qe::VR::WindowsMixedRealityReverb, true, "reverbRight", "cutplane_group1"},
        {Qe::VR::OtherOpenVRHeadset, true, "otherOpenVR", "Plane001"},
    };
    std::vector<std::vector<VeTest::RGBA8>> pictures;
    for (const Case& c : cases)
    {
        host.vr.type = c.type;
        std::shared_ptr<Tool> tool = c.primary ? factory.FindPrimaryTool("transformTool")
                                               : factory.FindSecondaryTool("transformTool");
        tool->SetScenePending(true);
        tool->PrepareScene();
        DefaultToolScene* toolScene = tool->GetScene();
        std::shared_ptr<SceneNode> root = toolScene->GetControllerModel();
        ASSERT_NE(root, nullptr) << c.name;
        SceneNode* plane = root->FindByName(c.plane);
        ASSERT_NE(plane, nullptr) << c.name;
        EXPECT_FALSE(plane->m_visible) << c.name;
        EXPECT_FALSE(root->FindByName("track_pip_group1")->m_visible);
        ASSERT_NE(root->FindByName("indicator"), nullptr);

        auto controller = std::make_shared<VeTest::ScriptedController>("hand");
        tool->SetController(controller);
        RenderQueue queue;
        scene.Bind();
        scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        const Qe::Camera camera = ControllerCamera();
        toolScene->Draw(queue, &camera);
        const std::vector<VeTest::RGBA8> pixels = scene.Pixels();
        KeepPicture(pixels, c.name);
        EXPECT_GT(LitPixels(pixels), kSide * kSide / 50) << c.name;
        pictures.push_back(pixels);

        // Highlighted, the body's shell is drawn over everything in the highlight colour.
        toolScene->SetHighlighted(true);
        scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        toolScene->Draw(queue, &camera);
        const std::vector<VeTest::RGBA8> lit = scene.Pixels();
        KeepPicture(lit, std::string(c.name) + "Highlighted");
        // Over everything: the shell shows around the body, which is drawn after it.
        auto orange = [](const std::vector<VeTest::RGBA8>& image)
        {
            int n = 0;
            for (const VeTest::RGBA8& p : image)
                n += p.r > 200 && p.g > 100 && p.g < 200 && p.b < 40 ? 1 : 0;
            return n;
        };
        EXPECT_EQ(orange(pixels), 0) << c.name;
        EXPECT_GT(orange(lit), 20) << c.name;
        toolScene->SetHighlighted(false);
    }
    // The headset types look different from one another.
    for (size_t a = 0; a + 1 < pictures.size(); ++a)
    {
        const bool sameShape = cases[a].name == std::string("oculusRight");
        EXPECT_TRUE(sameShape || pictures[a] != pictures[a + 1]) << cases[a].name;
    }
}

TEST(ControllerModel, MovingPartsFollowTheTriggerStickAndGrip)
{
    VeTest::EngineScene scene(kSide, kSide);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
    MaterialFactory materials;
    materials.LoadMaterialList();
    VeTest::FakeToolchainHost host;
    host.materialFactory = &materials;
    host.vr.type = Qe::VR::HtcHeadset;
    ToolFactory factory(&host);
    factory.ReadToolsFromText(VeTest::ShippedToolDocument(), "Toolchain.xml", {});
    std::shared_ptr<Tool> tool = factory.GetPrimaryTool("transformTool");
    DefaultToolScene* toolScene = tool->GetScene();
    ASSERT_NE(toolScene->GetControllerModel(), nullptr);
    auto controller = std::make_shared<VeTest::ScriptedController>("hand");
    tool->SetController(controller);
    const ControllerModel& model = toolScene->GetModel();
    const MovingPart& trigger = model.m_movingParts[0];
    const MovingPart& grip = model.m_movingParts[1];
    ASSERT_NE(trigger.m_node, nullptr);
    controller->axes[1] = {0.8f, 0.2f};
    controller->Press(Qe::VR::IController::Grip, true);
    RenderQueue queue;
    toolScene->UpdateControllerModel(const_cast<ControllerModel&>(model), queue, controller);
    const glm::mat4 expected =
        glm::rotate(trigger.m_restTransform, 0.8f * -0.35f, glm::vec3(1.0f, 0.0f, 0.0f));
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(glm::length(trigger.m_node->m_localMatrices[0][c] - expected[c]), 0.0f, 1e-5f);
    EXPECT_NEAR(grip.m_node->m_localMatrices[0][3].x - grip.m_restTransform[3].x, -0.003f, 1e-6f);
    controller->Press(Qe::VR::IController::Grip, false);
    toolScene->UpdateControllerModel(const_cast<ControllerModel&>(model), queue, controller);
    EXPECT_EQ(grip.m_node->m_localMatrices[0], grip.m_restTransform);
    // Touching the pad shows the marker.
    toolScene->OnButtonTouch(controller, nullptr, Qe::VR::IController::Touchpad);
    toolScene->UpdateControllerModel(const_cast<ControllerModel&>(model), queue, controller);
    EXPECT_TRUE(model.m_trackPip->m_visible);
    toolScene->OnButtonUntouch(controller, nullptr, Qe::VR::IController::Touchpad);
    toolScene->UpdateControllerModel(const_cast<ControllerModel&>(model), queue, controller);
    EXPECT_FALSE(model.m_trackPip->m_visible);
    queue.Clear();
}
