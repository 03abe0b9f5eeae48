#include "menustates/WorldStateKeyFrame.h"

#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"

#include <memory>

namespace
{
// The world-state track's index among the key-frame manager's tracks.
constexpr int k_worldStateTrack = 1;
} // namespace

void UpdateWorldStateKeyFrame(KeyFrameManager* keyFrames)
{
    if (!keyFrames || !keyFrames->GetAreKeyFramesActive())
        return;
    const KeyFrameSpan span = keyFrames->GetKeyFrameTime(k_worldStateTrack);
    if (span.time == -1 && span.hold == -1)
        return;
    if (const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(k_worldStateTrack))
        track->AddKeyFrame(span.time, span.hold, false);
}
