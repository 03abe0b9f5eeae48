#pragma once
// The module calls the loopback functions of OpenAL Soft's extension header directly
// (libopenal exports them), so their declarations are asked for wherever it is included.
#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/alc.h>
#include <AL/alext.h>
#include <array>

namespace AudioDetail
{
// What a loopback device renders when asked: 16-bit stereo at `rate`, without HRTF.
inline std::array<ALCint, 9> LoopbackAttributes(ALCint rate = 48000)
{
    return {ALC_FORMAT_CHANNELS_SOFT,
            ALC_STEREO_SOFT,
            ALC_FORMAT_TYPE_SOFT,
            ALC_SHORT_SOFT,
            ALC_FREQUENCY,
            rate,
            ALC_HRTF_SOFT,
            ALC_FALSE,
            0};
}
} // namespace AudioDetail
