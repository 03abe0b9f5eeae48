#pragma once
// For the tests of the handlers: a windowed Core over a small GL scene with the build's
// resources, in a home folder and settings store of the test's own, with volume projects
// made and opened as the project viewer opens them; sentences go to Core's grammar as the
// voice tool hands them over, and the answer is read from the HUD's text.
#include "core/Core.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "hud/HUD.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/FinishedProject.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace VoiceTest
{
// A converted project of 16^3 voxels of the type, channels and frames, one block each.
inline std::filesystem::path MakeProject(const std::filesystem::path& folder,
                                         const std::string& name, ProjectIO::DataType type,
                                         int channels, int frames)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    project.Init(type, ProjectIO::Channels(channels), glm::ivec3(16), frames, 0);
    project.SetVoxelSize(1.0f, 1.0f, 1.0f);
    const Raster block = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::Channels(channels)),
        glm::ivec3(16));
    for (int frame = 0; frame < frames; ++frame)
        EXPECT_TRUE(project.AddBlock(block, frame, 0, MemoryReservation(), false));
    return VeTest::FinishProject(project);
}

class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        GUILoader::Instance().SetGuiFolder("Menus/");
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_core->GetMenuStateMachine()->PushState<DefaultMenuState>();
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }

    // A project opened and handed to Core: the main one, or the attached one (bound to the
    // main one, or current).
    VoxelProject& Open(const std::string& name, ProjectIO::DataType type = ProjectIO::UINT8,
                       int channels = 1, int frames = 1)
    {
        const std::filesystem::path path = MakeProject(m_dir.Path(), name, type, channels, frames);
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, true);
        m_core->SetProject(project);
        return *project;
    }
    VoxelProject& Attach(const std::string& name, bool current)
    {
        const std::filesystem::path path = MakeProject(m_dir.Path(), name, ProjectIO::UINT8, 1, 1);
        auto* project = new VoxelProject(m_core.get(), true);
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, true);
        m_core->SetAttachedProject(project);
        project->SetIsCurrent(current);
        project->SetIsBound(!current);
        return *project;
    }

    Label* AnswerLabel() const
    {
        return dynamic_cast<Label*>(m_core->GetHUD()->GetDocument()->FindChild("HudText"));
    }
    // The sentence through the grammar; the HUD's answer to it ("" for none).
    std::string Say(const std::string& sentence)
    {
        Label* label = AnswerLabel();
        if (label)
            label->SetText("", false);
        m_core->GetVoiceCommandManager()->ProcessText(m_core->GetEventManager(), sentence);
        std::string text = label ? label->GetText() : std::string();
        // The wrap marks line ends after a line's blank; the answers compare as one line.
        for (size_t at = text.find("<n>"); at != std::string::npos; at = text.find("<n>"))
            text.erase(at, 3);
        return text;
    }
    // The current render of the current project.
    RenderSchemes::Render* Render() const
    {
        return m_core->GetCurrentProject()->GetRenderSchemes()->GetCurrentRender();
    }

    VeTest::EngineSandbox m_home{std::filesystem::path()};
    VeTest::ConfigSandbox m_config;
    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    std::unique_ptr<Core> m_core;
};
} // namespace VoiceTest
