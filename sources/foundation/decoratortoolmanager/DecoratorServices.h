#pragma once
#include "projectfileio/DBHelpers.h" // the annotation records

#include <vector>

namespace StateSync
{
class WorldState;
}

// What the decorations of one project need of the project and of the application around
// it, implemented by the project, so that the manager reaches neither the project classes
// nor Core. Members keep the names of what they stand for
// (MultiplayerClient::UpdateArrowDecorations, ITransformation::GetScaleFactor, ...).
class DecoratorServices
{
public:
    virtual ~DecoratorServices() = default;

    // The session: connected or recording (the store guard).
    virtual bool IsActiveState() const = 0;
    // Publishing the whole lists to the world state and the session.
    virtual void UpdateArrowDecorations(const std::vector<AnnotationRecords::Arrow>& arrows) = 0;
    virtual void UpdateBoxDecorations(const std::vector<AnnotationRecords::Box>& boxes) = 0;
    // The shared world state, null when there is none.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    // World units per project unit of the project's placement.
    virtual float GetScaleFactor() const = 0;
};
