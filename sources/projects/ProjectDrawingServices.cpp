#include "projects/detail/ProjectDrawingServices.h"

#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"

namespace
{
MultiplayerClient* Client(ProjectServices* core)
{
    return core ? core->GetMultiplayerClient() : nullptr;
}
} // namespace

int ProjectDrawingServices::GetMultiplayerState() const
{
    MultiplayerClient* client = Client(m_core);
    return client ? client->GetState() : 0;
}

bool ProjectDrawingServices::IsActiveState() const
{
    MultiplayerClient* client = Client(m_core);
    return client && client->IsActiveState();
}

int ProjectDrawingServices::GetUserId() const
{
    MultiplayerClient* client = Client(m_core);
    return client ? client->GetUserId() : -1;
}

uint32_t ProjectDrawingServices::GetClientSlots() const
{
    MultiplayerClient* client = Client(m_core);
    return client ? client->GetClientSlots() : 0;
}

void ProjectDrawingServices::UpdateDrawingPoints(const AnnotationRecords::DrawingNode& node)
{
    if (MultiplayerClient* client = Client(m_core))
        client->UpdateDrawingPoints(node);
}

int ProjectDrawingServices::GetNarrationState() const
{
    NarrationPlayer* player = m_core ? m_core->GetNarrationPlayer() : nullptr;
    return player ? int(player->GetState()) : 0;
}

const StateSync::WorldState* ProjectDrawingServices::GetWorldState() const
{
    return m_core ? m_core->GetWorldState() : nullptr;
}

bool ProjectDrawingServices::HasCurrentProject() const
{
    return m_core && m_core->GetCurrentProject();
}

glm::mat4 ProjectDrawingServices::GetTransform() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetCorrectedTransform() : glm::mat4(1.0f);
}

float ProjectDrawingServices::GetScaleFactor() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetScale() : 1.0f;
}
