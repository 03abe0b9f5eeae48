#pragma once
#include <cstdint>

namespace StateSync
{
class WorldState;
}
namespace WebUtils
{
class Service;
}
namespace Qe
{
class Camera;
}

// What the avatar manager reads of the application: the shared world state with the
// participants' announced avatars, the session's slots, the narration player's state (a
// recorded presenter is slot 0 during playback), the HTTP service and the scene camera of
// the menu's mirror. Core implements it; tests hand their own.
class AvatarServices
{
public:
    virtual ~AvatarServices() = default;
    // Null before the application made one.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    // Bit s for each occupied slot s.
    virtual uint32_t GetClientSlots() const = 0;
    // The local user's slot, -1 outside a session.
    virtual int GetLocalSlot() const = 0;
    // 2 playing, 3 paused, anything else neither.
    virtual int GetNarrationState() const = 0;
    virtual WebUtils::Service& GetHttpService() = 0;
};
