#pragma once

namespace StateSync
{
// Stand-in: the shared world state.
class WorldState
{
public:
    WorldState() = default;
    // Builds the initial snapshot.
    void Reset() {}

    // Set when a received or replayed state was applied this frame.
    bool m_updatedThisFrame = false;
};
} // namespace StateSync
