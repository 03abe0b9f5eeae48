#pragma once
#include "projectfileio/DBHelpers.h" // the annotation records

#include <vector>

class LabelTextureFactory;
namespace StateSync
{
class WorldState;
}

// What the labels of one project need of the project and of the application around it,
// implemented by the project, so that the manager reaches neither the project classes nor
// Core. Members keep the names of what they stand for (MultiplayerClient::UpdateLabels,
// ITransformation::GetScaleFactor, ...). A manager without services (made by a host or an
// import to read and write the store) builds no textures and draws and shares nothing.
class LabelServices
{
public:
    virtual ~LabelServices() = default;

    // The session: connected or recording (MultiplayerClient::IsActiveState).
    virtual bool IsActiveState() const = 0;
    // An exercise of the learning modules runs, or one is being recorded.
    virtual bool IsLearningModuleRunning() const = 0;
    virtual bool IsLearningModuleRecording() const = 0;
    // Publishing the whole placed list to the world state and the session.
    virtual void UpdateLabels(const std::vector<AnnotationRecords::PlacedLabelInfo>& labels) = 0;
    // Records the new state in the current world-state key frame, when key frames are
    // active and one is current.
    virtual void RefreshWorldStateKeyFrame() = 0;
    // The shared world state, null when there is none.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    // The project's placement: its scale relative to the scale it was opened with (1 for a
    // new project), and that opening scale, which makes its box one unit. A label's texture
    // pixel measures the first divided by the second times the label's scale in the
    // project's units: at the opening scale, the label's scale in the world's.
    virtual float GetScaleFactor() const = 0;
    virtual float GetUnitCubeScale() const = 0;
};
