#include "core/detail/CoreAvatarServices.h"

#include "core/Core.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "online/http/Service.h"

const StateSync::WorldState* CoreAvatarServices::GetWorldState() const
{
    return m_core->GetWorldState();
}

uint32_t CoreAvatarServices::GetClientSlots() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetClientSlots() : 0;
}

int CoreAvatarServices::GetLocalSlot() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetUserId() : -1;
}

int CoreAvatarServices::GetNarrationState() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

WebUtils::Service& CoreAvatarServices::GetHttpService()
{
    return WebUtils::Service::GetInstance();
}
