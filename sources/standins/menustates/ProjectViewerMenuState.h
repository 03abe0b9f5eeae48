#pragma once
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuState.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"

// Stand-in: the state of a project being viewed. Loading makes a volume project and
// hands it to Core; exiting closes the projects.
class ProjectViewerMenuState : public MenuState
{
public:
    static constexpr int kTypeId = 7;

    int GetTypeId() const override { return kTypeId; }
    void Load(ProjectServices* core) override
    {
        if (!core)
            return;
        auto* project = new VoxelProject(core);
        project->Init();
        core->SetProject(project);
        project->ResetFrameHz();
        if (KeyFrameManager* keyFrames = core->GetKeyFrameManager())
            keyFrames->ResetCameraTransformation();
    }
    void Exit(ProjectServices* core) override
    {
        if (core)
            core->CloseProjects();
    }
};
