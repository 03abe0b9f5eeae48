#include "projects/detail/ProjectDecoratorServices.h"

#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"

bool ProjectDecoratorServices::IsActiveState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client && client->IsActiveState();
}

void ProjectDecoratorServices::UpdateArrowDecorations(
    const std::vector<AnnotationRecords::Arrow>& arrows)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateArrowDecorations(arrows);
}

void ProjectDecoratorServices::UpdateBoxDecorations(
    const std::vector<AnnotationRecords::Box>& boxes)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateBoxDecorations(boxes);
}

const StateSync::WorldState* ProjectDecoratorServices::GetWorldState() const
{
    return m_core ? m_core->GetWorldState() : nullptr;
}

float ProjectDecoratorServices::GetScaleFactor() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetScale() : 1.0f;
}
