#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "statesync/WorldState.h"

#include <array>
#include <cstdint>
#include <vector>

// Recorded message streams, as the session client writes them while it records: records
// of an f64 time in seconds, an i32 byte count and that many bytes of state messages
// back to back. Every count is checked against the bytes left before anything is read
// into memory; a message that cannot be read drops the rest of its record only.
namespace StateSync
{
// One frame of a participant's voice as the audio block holds it: 1,354 samples of 16
// bits (zero beyond what the message carried), then its timestamp.
struct VE_API RecordedAudioFrame
{
    static constexpr size_t k_samples = 1354;
    std::array<int16_t, k_samples> samples{};
    double timestamp = 0.0;
};

// Applies every record of the stream, from its start, to target (nothing is dropped as
// room-wide). Ok when every record and message was read; otherwise the reason of the
// first fault, with the records that could be read applied. A record whose time is not a
// finite number is stepped over; a record count that runs past the stream's end stops the
// walk there.
VE_API Ve::Status ApplyRecordedStream(const Qe::FileHandle& stream, WorldState& target);

// What a recording's voice frames came to: every frame that could be read, in order, and
// the first fault met on the way (ok when there was none).
struct VE_API RecordedAudio
{
    std::vector<RecordedAudioFrame> frames;
    Ve::Status fault;
};

// The local participant's voice frames (slot 0 of the voice messages) of every stream of a
// recording, in order; every other message is stepped over by decoding it into a private
// world state. A frame longer than 1,354 samples is read past and left out; a message that
// cannot be read drops the rest of its record, a record that runs past its stream the rest
// of that stream.
VE_API RecordedAudio CollectRecordedAudio(const std::vector<Qe::FileHandle>& recording);
} // namespace StateSync
