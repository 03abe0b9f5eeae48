#pragma once
// The narration player's services for the targets that play narrations: a world state of
// their own, reset when the player asks, and the neutral answers for the rest.
#include "narration/NeutralNarrationServices.h"
#include "statesync/WorldState.h"

namespace Fuzz
{
class WorldNarrationServices : public NeutralNarrationServices
{
public:
    WorldNarrationServices() { world.Reset(); }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    void ResetWorldState() override { world.Reset(); }
    mutable StateSync::WorldState world;
};
} // namespace Fuzz
