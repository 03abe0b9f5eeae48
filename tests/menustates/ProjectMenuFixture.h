#pragma once
// A Core over a small GL scene with the build's resources and the menus' documents, in which
// tests open converted projects of a few channels, as the project viewer opens them, and
// hand them to Core.
#include "core/Core.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "support/ConfigSandbox.h"
#include "support/FinishedProject.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace VeTest
{
// A converted project of 8^3 empty 8-bit voxels with the channels given, in one block.
inline std::filesystem::path MakeChannelsProject(const std::filesystem::path& folder,
                                                 const std::string& name, int channels)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    const auto count = ProjectIO::Channels(channels);
    project.Init(ProjectIO::UINT8, count, glm::ivec3(8), 1, 0);
    Raster block = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, count), glm::ivec3(8));
    EXPECT_TRUE(project.AddBlock(block, 0, 0, MemoryReservation(), false));
    return FinishProject(project);
}

class ProjectMenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
        GUILoader::Instance().SetGuiFolder("Menus/");
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_config = std::make_unique<ConfigSandbox>();
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_menus = m_core->GetMenuStateMachine();
        m_display = m_core->GetVirtualDisplay();
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
        m_config.reset();
    }
    // A project of the channels, opened but not yet Core's.
    VoxelProject* Open(const std::string& name, int channels)
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(MakeChannelsProject(m_dir.Path(), name, channels).string().c_str(),
                                 false, true);
        return project;
    }
    // Opens the project as Core's main project.
    VoxelProject& OpenMain(int channels)
    {
        VoxelProject* project = Open("main", channels);
        m_core->SetProject(project);
        return *project;
    }

    // Lays the document out as the virtual display lays out view 0.
    void LayoutOnMainView(GuiElement* root)
    {
        const ViewSurface surface = m_core->GetVirtualDisplay()->GetSurface(0);
        GuiViewport viewport;
        viewport.aspect = float(surface.width) / float(surface.height);
        viewport.widthPixels = surface.width;
        viewport.heightPixels = surface.height;
        viewport.pointScaleX = surface.pointScaleX;
        viewport.pointScaleY = surface.pointScaleY;
        root->Layout(viewport, 0.0f, true);
    }

    VolumeGLScene m_scene{32, 32};
    TempDir m_dir;
    std::unique_ptr<ConfigSandbox> m_config;
    std::unique_ptr<Core> m_core;
    MenuStateMachine* m_menus = nullptr;
    VirtualDisplay* m_display = nullptr;
};
} // namespace VeTest
