#pragma once
#include "common/VeApi.h"
#include "statesync/WorldState.h"

#include <cstdint>
#include <json/value.h>
#include <optional>

// The world state a key-frame movie shows between two world-state key frames: a copy of
// the earlier key frame p in which the viewer's head, the project placements (the
// project also turned about the later key frame's axis), the mesh placements, cut planes,
// region of interest, surface opacity, transfer function and shader uniforms move toward
// the later key frame n. p0 and n3 are the outer neighbours (p and n where there are
// none); tStart <= t < tEnd. The inputs are only read; the result is marked changed.
VE_API StateSync::WorldState BlendWorldStates(int32_t tStart, const StateSync::WorldState& p,
                                              int32_t tEnd, const StateSync::WorldState& n,
                                              int32_t t, const StateSync::WorldState& p0,
                                              const StateSync::WorldState& n3);

// Shader uniforms (a JSON object of texts of 1 to 4 numbers) eased from a to b: a's
// members, each text of one to four numbers mixed with b's member of that name (0 where b
// has none); other texts keep a's. Without a the result is b, without b it is a.
std::optional<Json::Value> BlendUniformJson(int32_t tStart, const std::optional<Json::Value>& a,
                                            int32_t tEnd, const std::optional<Json::Value>& b,
                                            int32_t t);
