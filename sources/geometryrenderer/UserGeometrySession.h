#pragma once
#include <cstdint>
#include <string>

// What the user-geometry sync needs of the session, implemented where the multiplayer
// client, the narration player and the world state are known (Core), so that
// the drawing service does not reach up to them.
class UserGeometrySession
{
public:
    virtual ~UserGeometrySession() = default;
    // The client's state: 0 none, 1 initialised, 2 connected, 3 recording, 4 paused.
    virtual int GetClientState() const = 0;
    // Connected or recording: what the local user draws is shared.
    virtual bool IsActiveState() const = 0;
    // The local user's slot (-1 outside a session) and one bit per occupied slot.
    virtual int GetUserId() const = 0;
    virtual uint32_t GetClientSlots() const = 0;
    // Sends the local user's text as its shared user geometry.
    virtual void UpdateUserGeometry(const std::string& text) = 0;
    // The narration player's state: 2 playing, 3 paused.
    virtual int GetNarrationState() const = 0;
    // The user-geometry text the world state holds for slot 0 to 31.
    virtual std::string GetUserGeometry(int slot) const = 0;
};
