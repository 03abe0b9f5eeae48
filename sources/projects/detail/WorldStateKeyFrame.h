#pragma once
#include "keyframes/KeyFrameManager.h"

#include <memory>

// Records the current world state in the world-state track's current key frame, when key
// frames are active and one is current: what a shared edit does so that the key frame
// holds it.
inline void RefreshWorldStateKeyFrame(KeyFrameManager* keyFrames, bool keepCurrentHead)
{
    if (!keyFrames || !keyFrames->GetAreKeyFramesActive())
        return;
    const KeyFrameSpan span = keyFrames->GetKeyFrameTime(1);
    if (span.time < 0)
        return;
    if (const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(1))
        track->AddKeyFrame(span.time, span.hold, keepCurrentHead);
}
