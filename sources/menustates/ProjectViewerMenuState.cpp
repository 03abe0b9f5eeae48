#include "menustates/ProjectViewerMenuState.h"

#include "inputmanager/InputCallback.h"
#include "inputmanager/InputManager.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "narration/NarrationPlayer.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "studio/CardManager.h"
#include "virtualdisplay/ScreenSaver.h"

#include <glm/gtc/matrix_transform.hpp>

namespace
{
// Application key codes and actions of the project viewer's keys.
constexpr int32_t kComma = 39;
constexpr int32_t kPeriod = 40;
constexpr int32_t kPress = 1;
constexpr int32_t kRelease = 2;
} // namespace

ProjectViewerMenuState::ProjectViewerMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
}

void ProjectViewerMenuState::Load()
{
    if (!m_machine || !m_machine->IsProjectViewerState())
        return;
    ProjectServices* core = GetCore();
    if (!core)
        return;
    auto* project = new VoxelProject(core, false);
    project->Init();
    core->SetProject(project);
    project->ResetFrameHz();
    const ScreenSaver* saver = core->GetScreenSaver();
    const NarrationPlayer* narration = core->GetNarrationPlayer();
    const int narrationState = narration ? narration->GetState() : 0;
    // A card restored without a pose has no place to put the user at: it asks the viewer
    // to leave the user, the world and the camera where they are for this opening.
    const CardManager* cards = core->GetCardManager();
    const bool keepsUserPlace = cards && cards->GetIsKeepingUserPlace();
    if (!keepsUserPlace && !(saver && saver->GetIsScreenSaverOn()) && narrationState != 2 &&
        narrationState != 1 && !(narration && narration->GetIsRestoringState()))
        if (KeyFrameManager* keyFrames = core->GetKeyFrameManager())
            keyFrames->ResetCameraTransformation();

    if (InputManager* input = GetInputManager())
    {
        input->BindKey(
            kComma, kRelease,
            InputCallback::Member(kRelease, this, &ProjectViewerMenuState::PreviousFrame));
        input->BindKey(kPeriod, kRelease,
                       InputCallback::Member(kRelease, this, &ProjectViewerMenuState::NextFrame));
    }
    BindAxisKeys(59, 61, m_axisFlags[0]);
    BindAxisKeys(57, 63, m_axisFlags[1]);
    BindAxisKeys(56, 62, m_axisFlags[2]);
}

void ProjectViewerMenuState::BindAxisKeys(int32_t negativeKey, int32_t positiveKey, int32_t& word)
{
    InputManager* input = GetInputManager();
    BindKeyFunction(input, negativeKey, kPress, this, [&word] { word |= 1; });
    BindKeyFunction(input, negativeKey, kRelease, this, [&word] { word &= ~1; });
    BindKeyFunction(input, positiveKey, kPress, this, [&word] { word |= 2; });
    BindKeyFunction(input, positiveKey, kRelease, this, [&word] { word &= ~2; });
}

void ProjectViewerMenuState::PreviousFrame()
{
    if (VoxelProject* project = GetCurrentProject())
        project->LoadPreviousFrame();
}

void ProjectViewerMenuState::NextFrame()
{
    if (VoxelProject* project = GetCurrentProject())
        project->LoadNextFrame();
}

void ProjectViewerMenuState::Tick(float dt)
{
    ProjectServices* core = GetCore();
    BaseProject* project = core ? core->GetProject() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!transformation || (m_axisFlags[0] == 0 && m_axisFlags[1] == 0 && m_axisFlags[2] == 0))
        return;
    // The turn acts on the project's own rotation, so that its place and scale stay.
    glm::mat4 rotation = transformation->GetRotation();
    const glm::vec3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
    {
        if (m_axisFlags[size_t(i)] & 1)
            rotation = rotation * glm::rotate(glm::mat4(1.0f), -dt, axes[i]);
        if (m_axisFlags[size_t(i)] & 2)
            rotation = rotation * glm::rotate(glm::mat4(1.0f), dt, axes[i]);
    }
    transformation->SetRotation(rotation);
}

void ProjectViewerMenuState::Exit()
{
    if (m_machine)
        m_machine->ReloadWristMenu(0, false);
    if (ProjectServices* core = GetCore())
        core->CloseProjects();
}
