#pragma once
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <map>
#include <string>

namespace StateSync
{
class WorldState;
}

// What the onion tracking of a project needs of the project and of the application around
// it, implemented by the project, so that the manager reaches neither the project classes
// nor Core. Members keep the names of what they stand for (MultiplayerClient::IsActiveState,
// VoxelProject::GetCurrentFrameId, BaseProject::GetTransformation, ...). A manager without
// services (made by a host or an import to read and write the store) draws, shares and
// adopts nothing.
class OnionTrackingServices
{
public:
    virtual ~OnionTrackingServices() = default;

    // The session: connected or recording, when store writes wait (the store guard).
    virtual bool IsActiveState() const = 0;
    // Publishing the hash and the whole series map to the world state and the session.
    virtual void UpdateMultiTrackingHash(const std::string& hash) = 0;
    virtual void UpdateMultiTrackingSeries(
        const std::map<int32_t, OnionTrackingManager::OnionPointSeries>& series) = 0;
    // The shared world state, null when there is none.
    virtual const StateSync::WorldState* GetWorldState() const = 0;

    // Whether the project is a voxel project with a time axis, its current frame, and its
    // transformation (project space to the room).
    virtual bool IsVoxelProject() const = 0;
    virtual int GetCurrentFrameId() const = 0;
    virtual glm::mat4 GetTransformation() const = 0;
};
