#pragma once
// For tests of what an open volume project does with its managers: a Core over a small GL
// scene with the build's resources, and projects opened in it as the project viewer opens
// them and handed to Core, which owns them.
#include "projects/voxelproject/VoxelProject.h"
#include "support/EmptyProject.h"

#include "core/Core.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace VeTest
{
class OpenedProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }
    // The project at m_path, opened and made Core's; `beforeInit` sees it first.
    VoxelProject& Open(const std::function<void(VoxelProject&)>& beforeInit = {})
    {
        auto* project = new VoxelProject(m_core.get());
        if (beforeInit)
            beforeInit(*project);
        project->Init();
        project->OpenProjectFile(m_path.string().c_str(), false, true);
        m_core->SetProject(project);
        return *project;
    }

    VolumeGLScene m_scene{32, 32};
    TempDir m_dir;
    std::unique_ptr<Core> m_core;
    std::filesystem::path m_path;
};
} // namespace VeTest
