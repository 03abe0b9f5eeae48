#pragma once
#include "common/VeApi.h"

class KeyFrameManager;

// A visual edit made while the key-frame time line stands on a world-state key frame is
// stored into that key frame: with key frames active and a current world-state key frame,
// the world-state track records the present world state at its time and hold. Nothing
// without a manager.
VE_API void UpdateWorldStateKeyFrame(KeyFrameManager* keyFrames);
