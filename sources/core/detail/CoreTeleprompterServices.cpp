#include "core/detail/CoreTeleprompterServices.h"

#include "core/Core.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qevr/VRWorldTransform.h"

TeleprompterScriptLibrary* CoreTeleprompterServices::GetScriptLibrary() const
{
    return m_core->GetTeleprompterScriptLibrary();
}

int CoreTeleprompterServices::GetNarrationState() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

glm::vec3 CoreTeleprompterServices::GetHeadWorldPosition() const
{
    const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    return world ? world->GetTrackedWorldPosition() : glm::vec3(0.0f);
}

GeometryRenderer* CoreTeleprompterServices::GetGeometryRenderer() const
{
    return m_core->GetGeometryRenderer();
}
