#pragma once
// The selector as the application runs it: a real Core in a GL context, the headset
// runtimes simulated, the user's folders in a sandbox.
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "guiactors/GuiActors.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/SimulatedOpenVR.h"
#include "support/gl/EngineScene.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// The screen's elements, for the tests that find them by name.
class VRSelectorTestAccess
{
public:
    static GuiElement* Element(VRSelector* selector, const std::string& name)
    {
        return selector->m_root ? selector->m_root->FindChild(name) : nullptr;
    }
    static Label* Prompt(VRSelector* selector) { return selector->m_prompt; }
};

namespace VeTest
{
class VRSelectorRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox = std::make_unique<EngineSandbox>(std::filesystem::path());
        AddGeneratedResources();
        m_scene = std::make_unique<EngineScene>(m_sceneSize.x, m_sceneSize.y);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        GUILoader::Instance().SetGuiFolder("Menus/");
        RegisterGuiActors();
        m_config = std::make_unique<ConfigSandbox>();
        m_runtime = std::make_shared<SimulatedOpenVR>();
        m_previousRuntime = Platform::SetOpenVRRuntime(m_runtime);
        ConnectHeadset();
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_core->LoadFontStyles();
        TextEngine::Instance().SetShader(
            ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        selector = m_core->GetVRSelector();
        selector->Init(m_core->GetEventManager(), m_core->GetMenuStateMachine(), nullptr);
        // As the application registers it.
        m_core->GetEventManager()->AddListener<Qe::BasicEvents::GUIAction>(selector);
        Update(0.0f);
    }
    void TearDown() override
    {
        TextEngine::Instance().SetShader(nullptr);
        m_core.reset();
        if (m_runtime)
            Platform::SetOpenVRRuntime(m_previousRuntime);
        m_config.reset();
        m_scene.reset();
        m_sandbox.reset();
    }

    void ConnectHeadset()
    {
        m_runtime->Connect(0, Platform::OpenVRDeviceClass::Headset, "hmd", "Vive MV");
        m_runtime->Connect(3, Platform::OpenVRDeviceClass::Controller, "ctrl_left",
                           "Vive. Controller MV");
        m_runtime->Connect(4, Platform::OpenVRDeviceClass::Controller, "ctrl_right",
                           "Vive. Controller MV");
        m_runtime->leftHand = 3;
        m_runtime->rightHand = 4;
    }

    // One frame of the given window (frame buffer of the same size).
    void Update(float dt, int width = 1600, int height = 900)
    {
        sizes = Qe::ScreenBufferSizes{width, height, width, height};
        selector->Update(sizes, glm::vec2(72.0f / 96.0f), dt);
    }

    // The GL target; fixtures that take pictures set it in their constructor.
    glm::ivec2 m_sceneSize{64, 64};
    std::unique_ptr<EngineSandbox> m_sandbox;
    std::unique_ptr<EngineScene> m_scene;
    std::unique_ptr<ConfigSandbox> m_config;
    std::shared_ptr<SimulatedOpenVR> m_runtime;
    std::shared_ptr<Platform::OpenVRRuntime> m_previousRuntime;
    std::unique_ptr<Core> m_core;
    VRSelector* selector = nullptr;
    Qe::ScreenBufferSizes sizes{};
};
} // namespace VeTest
