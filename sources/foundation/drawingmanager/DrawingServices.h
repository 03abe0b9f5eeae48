#pragma once
#include "projectfileio/DBHelpers.h" // the annotation records

#include <cstdint>
#include <glm/mat4x4.hpp>

namespace StateSync
{
class WorldState;
}

// What the drawings of one project need of the project and of the application around it,
// implemented by the project, so that the manager reaches neither the project classes nor
// Core. Members keep the names of what they stand for (MultiplayerClient::GetUserId,
// ITransformation::GetTransform, ...). A manager without services keeps and stores its
// strokes as one local user outside any session and draws them unplaced.
class DrawingServices
{
public:
    virtual ~DrawingServices() = default;

    // 0 none, 1 initialised, 2 connected, 3 recording, 4 paused (MultiplayerClient::GetState).
    virtual int GetMultiplayerState() const = 0;
    // Connected or recording: the store guard.
    virtual bool IsActiveState() const = 0;
    // The local user slot, -1 outside a session.
    virtual int GetUserId() const = 0;
    // Bit i set: user slot i is taken in the session.
    virtual uint32_t GetClientSlots() const = 0;
    // Sends one point event to the session.
    virtual void UpdateDrawingPoints(const AnnotationRecords::DrawingNode& node) = 0;
    // 2 playing (NarrationPlayer::GetState).
    virtual int GetNarrationState() const = 0;
    // The shared world state, null when there is none.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    // Whether there is a current project to draw in.
    virtual bool HasCurrentProject() const = 0;
    // This project's placement: model space to world space, and its scale.
    virtual glm::mat4 GetTransform() const = 0;
    virtual float GetScaleFactor() const = 0;
};
