#include "projects/detail/ProjectLabelServices.h"

#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/detail/WorldStateKeyFrame.h"
#include "projects/transformation/ITransformation.h"

#include <cmath>

bool ProjectLabelServices::IsActiveState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client && client->IsActiveState();
}

bool ProjectLabelServices::IsLearningModuleRunning() const
{
    LearningModuleState* state = m_core ? m_core->GetLearningModuleState() : nullptr;
    return state && state->IsRunning();
}

bool ProjectLabelServices::IsLearningModuleRecording() const
{
    LearningModuleRecorderState* state =
        m_core ? m_core->GetLearningModuleRecorderState() : nullptr;
    return state && state->IsRunning();
}

void ProjectLabelServices::UpdateLabels(
    const std::vector<AnnotationRecords::PlacedLabelInfo>& labels)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateLabels(labels);
}

void ProjectLabelServices::RefreshWorldStateKeyFrame()
{
    ::RefreshWorldStateKeyFrame(m_core ? m_core->GetKeyFrameManager() : nullptr, false);
}

const StateSync::WorldState* ProjectLabelServices::GetWorldState() const
{
    return m_core ? m_core->GetWorldState() : nullptr;
}

LabelTextureFactory* ProjectLabelServices::GetLabelTextureFactory() const
{
    return m_core ? m_core->GetLabelTextureFactory() : nullptr;
}

// The placement's scale relative to the one it was opened with (1 for a new project): the
// placement's own scale already holds the reset scale, which the label manager divides by
// once more to reach the project's units.
float ProjectLabelServices::GetScaleFactor() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    const float reset = placement ? placement->GetNormalisedScale() : 0.0f;
    return reset > 0.0f && std::isfinite(reset) ? placement->GetScale() / reset : 1.0f;
}

float ProjectLabelServices::GetUnitCubeScale() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetNormalisedScale() : 1.0f;
}
