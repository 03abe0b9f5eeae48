#pragma once
#include "avatarmanager/AvatarServices.h"

class Core;

// The avatar manager's view of Core: the world state, the session client's slots, the
// narration player's state and the process-wide HTTP service.
class CoreAvatarServices final : public AvatarServices
{
public:
    explicit CoreAvatarServices(Core* core) : m_core(core) {}

    const StateSync::WorldState* GetWorldState() const override;
    uint32_t GetClientSlots() const override;
    int GetLocalSlot() const override;
    int GetNarrationState() const override;
    WebUtils::Service& GetHttpService() override;

private:
    Core* m_core;
};
