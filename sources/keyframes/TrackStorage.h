#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "keyframes/KeyFrameInterpolation.h"
#include "statesync/WorldState.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// A camera key frame with its hold (ms).
struct VE_API CameraTrackKeyFrame
{
    CameraKeyFrame value;
    int32_t hold = 0;
};

// A world-state key frame: an independent copy of the whole world state and its hold.
struct VE_API WorldStateKeyFrame
{
    StateSync::WorldState state;
    int32_t hold = 0;
};

// The stored values of the two tracks in the project's store (little-endian): an int32
// count, then per key frame in time order its int32 time, its value (16 float32 for a
// camera key frame: primary position, rotation x y z w, scale, then the secondary pose;
// a world-state record for a world-state key frame) and its int32 hold.
//
// The decoders are the checking entries for these stored bytes: every count, time, hold,
// pose and record is checked against the bytes left before it is taken, and damaged input
// is refused with a reason (nothing throws). A time stored twice keeps the later record.
namespace KeyFrameStorage
{
VE_API std::string EncodeCameraTrack(const std::map<int32_t, CameraTrackKeyFrame>& track);
VE_API Ve::Result<std::map<int32_t, CameraTrackKeyFrame>> DecodeCameraTrack(const void* data,
                                                                            size_t size);

VE_API std::string EncodeWorldStateTrack(std::map<int32_t, WorldStateKeyFrame>& track);
VE_API Ve::Result<std::map<int32_t, WorldStateKeyFrame>> DecodeWorldStateTrack(const void* data,
                                                                               size_t size);
} // namespace KeyFrameStorage
