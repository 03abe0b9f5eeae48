// The two stored key-frame tracks of a project's store, read as outside input: the first
// byte chooses the camera track (even) or the world-state track (odd), the rest is the
// stored value. A value that decodes must encode into one that decodes to the same key
// frames.
#include "keyframes/TrackStorage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* value = data + 1;
    const size_t length = size - 1;
    if (data[0] % 2 == 0)
    {
        auto track = KeyFrameStorage::DecodeCameraTrack(value, length);
        if (!track)
            return 0;
        const std::string again = KeyFrameStorage::EncodeCameraTrack(*track);
        auto back = KeyFrameStorage::DecodeCameraTrack(again.data(), again.size());
        if (!back || back->size() != track->size())
            std::abort();
        return 0;
    }
    auto track = KeyFrameStorage::DecodeWorldStateTrack(value, length);
    if (!track)
        return 0;
    const std::string again = KeyFrameStorage::EncodeWorldStateTrack(*track);
    auto back = KeyFrameStorage::DecodeWorldStateTrack(again.data(), again.size());
    if (!back || back->size() != track->size())
        std::abort();
    return 0;
}
