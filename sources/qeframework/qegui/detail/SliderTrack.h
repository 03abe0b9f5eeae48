#pragma once
#include <algorithm>

// The track of the sliders: a width W along which each handle's centre keeps its half
// width hw from either end, and the values min to max it stands for.

// Where a value lies between min and max, 0 to 1; 0 for an empty range.
inline float NormalisedOn(float value, float min, float max)
{
    return max != min ? (value - min) / (max - min) : 0.0f;
}

// A handle centre kept on the track (at hw on a track too short for the handle).
inline float ClampToTrack(float position, float hw, float W)
{
    return std::clamp(position, hw, std::max(hw, W - hw));
}

// t of a position between the handle's two extreme centres; 0 when there is no room.
inline float TrackFraction(float position, float hw, float W)
{
    const float room = W - 2.0f * hw;
    return room > 0.0f ? (position - hw) / room : 0.0f;
}
