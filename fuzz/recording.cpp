// A recorded message stream (records of a time, a byte count and state messages) as a
// narration file brings it: applied to a fresh world state, and searched for the local
// participant's voice frames.
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/RecordedStreams.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(const_cast<uint8_t*>(data), size), "");
    StateSync::WorldState state;
    state.Reset();
    (void)StateSync::ApplyRecordedStream(stream, state);
    (void)StateSync::CollectRecordedAudio({stream});
    return 0;
}
