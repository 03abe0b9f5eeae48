#include "virtualdisplay/FlipMenu.h"

#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "materialmanager/MaterialFactory.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/Podium.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/gl/EngineScene.h"
#include "virtualdisplay/FlipMenuServices.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>

namespace
{
class HeadsetMode : public VRModeServices
{
public:
    std::shared_ptr<Qe::VR::IVR> GetVR() const override { return nullptr; }
    int32_t GetCurrentState() const override { return state; }
    bool ShouldUseVirtualDisplay() const override { return state == 2 || state == 3; }
    bool TrySetState(int32_t requested) override { return requested == state; }
    int32_t state = 3;
};

class MenuServices : public FlipMenuServices
{
public:
    MenuServices() : client(&world), podium(nullptr) { world.Reset(); }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return factory; }
    ObjectScene* GetObjectScene() const override { return &scene; }
    VRModeServices* GetVRSelector() const override { return &mode; }
    Qe::VRWorldTransform* GetVRWorldTransform() const override { return &head; }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    MultiplayerClient* GetMultiplayerClient() const override { return &client; }
    Podium* GetPodium() const override { return &podium; }
    Qe::Camera* GetCamera() const override { return nullptr; }
    GeometryRenderer* GetGeometryRenderer() const override { return nullptr; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return nullptr; }
    PrimativeMeshRenderer* GetInstancedMeshRenderer() const override { return nullptr; }

    Qe::IMaterialFactory* factory = nullptr;
    mutable ObjectScene scene;
    mutable HeadsetMode mode;
    mutable Qe::VRWorldTransform head;
    mutable StateSync::WorldState world;
    mutable MultiplayerClient client;
    mutable Podium podium;
};

// A wrist turned so that the menu's normal makes the cosine with the head's backward axis
// (+z while the room is untransformed).
glm::mat4 WristAt(float cos)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.2f, 1.0f)), std::asin(cos),
                       glm::vec3(0.0f, 1.0f, 0.0f));
}

float Scale(const FlipMenuItem& item)
{
    return glm::length(glm::vec3(item.GetModelMatrix()[0]));
}

class FlipMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(16, 16);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        m_config = std::make_unique<VeTest::ConfigSandbox>();
        m_factory = std::make_unique<MaterialFactory>();
        m_factory->LoadMaterialList();
        services.factory = m_factory.get();
        menu = std::make_unique<FlipMenu>(&services);
        menu->Init();
    }
    void TearDown() override
    {
        menu.reset();
        m_factory.reset();
        m_config.reset();
        m_scene.reset();
    }
    void Grab(const char* key)
    {
        const auto& sphere = menu->GetItem(key)->GetSphere();
        ASSERT_TRUE(sphere->onGrab);
        sphere->onGrab();
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<VeTest::ConfigSandbox> m_config;
    std::unique_ptr<MaterialFactory> m_factory;
    MenuServices services;
    std::unique_ptr<FlipMenu> menu;
};
} // namespace

TEST_F(FlipMenuTest, OpensAsTheWristTurnsToTheHead)
{
    FlipMenuItem& podium = *menu->GetItem("Podium");
    menu->SetTransform(WristAt(0.8f));
    menu->Update(0.01f);
    EXPECT_FALSE(menu->GetIsOpen());

    menu->SetTransform(WristAt(0.85f));
    menu->Update(0.01f);
    EXPECT_TRUE(menu->GetIsOpen());
    EXPECT_NEAR(Scale(podium), 0.5f, 1e-4f);
    // The grab targets follow one frame later.
    EXPECT_FALSE(podium.GetSphere()->GetEnabled());
    menu->SetTransform(WristAt(0.95f));
    menu->Update(0.01f);
    EXPECT_NEAR(Scale(podium), 1.0f, 1e-6f);
    EXPECT_TRUE(podium.GetSphere()->GetEnabled());

    // The buttons sit around the centre, 3.1 cm over the wrist along the menu's normal.
    const glm::mat4 wrist = WristAt(0.95f);
    const glm::vec3 normal = glm::vec3(wrist * glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f));
    const glm::vec3 centre = glm::vec3(wrist[3]) + 0.031f * normal;
    for (const char* key : {"GrabMove", "Podium", "CutSurfaces", "Mute"})
        EXPECT_NEAR(glm::length(menu->GetItem(key)->GetSphere()->GetPosition() - centre), 0.1f,
                    1e-5f)
            << key;

    // Hidden, or without a headset, it closes.
    menu->SetIsShown(false);
    menu->Update(0.01f);
    EXPECT_FALSE(menu->GetIsOpen());
    menu->SetIsShown(true);
    services.mode.state = 0;
    menu->Update(0.01f);
    EXPECT_FALSE(menu->GetIsOpen());
}

TEST_F(FlipMenuTest, CutSurfacesSwitchesTheSavedSettingAndSharesIt)
{
    const bool before = ConfigManager::GetBoolVariable("cutMesh");
    Grab("CutSurfaces");
    EXPECT_EQ(ConfigManager::GetBoolVariable("cutMesh"), !before);
    EXPECT_EQ(menu->GetItem("CutSurfaces")->GetState(), !before);
    const std::string saved = VeTest::ReadText(ConfigFiles::GetSettingsFolder() / "config.xml");
    EXPECT_NE(saved.find(std::string("name=\"cutMesh\" value=\"") + (before ? "False" : "True")),
              std::string::npos)
        << saved;
    EXPECT_EQ(services.world.Get<bool>(StateSync::WorldStateBlock::CutMeshes), !before);

    // Changed elsewhere: the button follows within a frame.
    ConfigManager::SetBoolVariable("cutMesh", before);
    menu->Update(0.01f);
    EXPECT_EQ(menu->GetItem("CutSurfaces")->GetState(), before);
}

TEST_F(FlipMenuTest, DemoModeKeepsTheMicrophoneAndMirrorModeTheGrab)
{
    ConfigManager::SetBoolVariable("demoMode", true);
    Grab("Mute");
    EXPECT_FALSE(services.client.GetIsMuted());
    Grab("Podium"); // still works
    EXPECT_TRUE(services.podium.GetIsEnabled());
    EXPECT_TRUE(menu->GetItem("Podium")->GetState());
    ConfigManager::SetBoolVariable("demoMode", false);
    Grab("Mute");
    EXPECT_TRUE(services.client.GetIsMuted());
    EXPECT_EQ(menu->GetItem("Mute")->GetColor(), glm::vec3(1.0f, 0.0f, 0.0f));

    SceneNode* hand = menu->GetItem("GrabMove")->GetModel();
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(hand->FindByName("Open")->m_visible);
    EXPECT_FALSE(hand->FindByName("Closed")->m_visible);
    Grab("GrabMove");
    EXPECT_TRUE(menu->GetIsGrabMoveEnabled());
    EXPECT_TRUE(hand->FindByName("Closed")->m_visible);
    services.world.Set(StateSync::WorldStateBlock::IsMirrorModeEnabled, true);
    Grab("GrabMove");
    EXPECT_TRUE(menu->GetIsGrabMoveEnabled());
    services.world.Set(StateSync::WorldStateBlock::IsMirrorModeEnabled, false);
    Grab("GrabMove");
    EXPECT_FALSE(menu->GetIsGrabMoveEnabled());
    EXPECT_FALSE(menu->GetItem("GrabMove")->GetState());
}
